#include "import/RecordingFormats.h"

#include "core/BoneId.h"
#include "platform/Errors.h"
#include "runtime/JsonSource.h"

#include <nlohmann/json.hpp>

namespace sonotouch {

namespace {

constexpr double kMaxLeapCoordinate = 1e7; // file units; the unit check comes later
constexpr double kMaxTimestamp = 9e15;     // µs, exact in a double

/// Leap finger type (0 thumb … 4 pinky) → our bones at its mcp, pip, dip and tip joints.
/// Leap's thumb has no metacarpal, so its "mcp" is the thumb's base joint.
constexpr int kLeapJoints[5][4] = {
    {3, 4, 5, 19},     // thumb: Hand_Thumb1, Thumb2, Thumb3, ThumbTip
    {6, 7, 8, 20},     // index: Hand_Index1, Index2, Index3, IndexTip
    {9, 10, 11, 21},   // middle
    {12, 13, 14, 22},  // ring
    {16, 17, 18, 23},  // pinky: Hand_Pinky1, Pinky2, Pinky3, PinkyTip
};
constexpr const char* kLeapJointKeys[4] = {"mcpPosition", "pipPosition", "dipPosition", "tipPosition"};

JsonNode Member(const JsonNode& parent, const char* key, const char* expected) {
    if (!parent.Has(key)) parent.FailMember(key, std::string(expected) + " (missing)");
    return parent[key];
}

} // namespace

Recording ReadLeapRecording(const std::string& path, float unitScale) {
    const nlohmann::ordered_json document = ReadJsonFile(path, "a LeapJS recording");
    const JsonNode root(document, path);
    if (!root.IsObject()) root.Fail("an object with \"frames\" (a LeapJS recording)");
    const JsonNode frames = Member(root, "frames", "a list of frames");
    frames.ExpectArray("a list of frames");
    const SourceAxes axes{unitScale, -1.0f};

    Recording r;
    double first = 0.0;
    double previous = 0.0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const JsonNode frame = frames[f];
        if (!frame.IsObject()) frame.Fail("a frame object");
        const double stamp = Member(frame, "timestamp", "a timestamp in microseconds").Number(0.0, kMaxTimestamp);
        if (f == 0) first = stamp;
        if (f > 0 && stamp < previous) frame["timestamp"].Fail("a timestamp of at least " + std::to_string(static_cast<long long>(previous)) + " (frames in time order)");
        previous = stamp;
        RecordedFrame out;
        out.t = (stamp - first) * 1e-6;

        const JsonNode hands = Member(frame, "hands", "a list of hands");
        hands.ExpectArray("a list of hands");
        std::array<double, 2> ids{};
        for (std::size_t h = 0; h < hands.size(); ++h) {
            const JsonNode hand = hands[h];
            if (!hand.IsObject()) hand.Fail("a hand object");
            static constexpr std::string_view kTypes[] = {"left", "right"};
            const auto side = Member(hand, "type", "\"left\" or \"right\"").OneOf(kTypes, "a hand type");
            RecordedHand& rh = out.hands[side];
            // Two hands of one type in a frame: the first is the hand, as Leap lists the
            // longer-tracked one first.
            if (rh.present) continue;
            rh.present = true;
            rh.where = hand.Where();
            ids[side] = Member(hand, "id", "a hand id").Number(-1e15, 1e15);
            rh.confidence = static_cast<float>(Member(hand, "confidence", "a number from 0 to 1").Number(0.0, 1.0));
            rh.direction = axes.Direction(Member(hand, "direction", "3 numbers").Vec3(1e3));
            rh.palmNormal = axes.Direction(Member(hand, "palmNormal", "3 numbers").Vec3(1e3));
        }
        const JsonNode pointables = Member(frame, "pointables", "a list of fingers");
        pointables.ExpectArray("a list of fingers");
        std::array<std::array<bool, 5>, 2> seen{};
        for (std::size_t p = 0; p < pointables.size(); ++p) {
            const JsonNode finger = pointables[p];
            if (!finger.IsObject()) finger.Fail("a pointable object");
            if (finger.Has("tool") && finger["tool"].Bool()) continue;
            const double handId = Member(finger, "handId", "the id of its hand").Number(-1e15, 1e15);
            int side = -1;
            for (int s = 0; s < 2; ++s) {
                if (out.hands[static_cast<std::size_t>(s)].present && ids[static_cast<std::size_t>(s)] == handId) side = s;
            }
            if (side < 0) continue; // a finger of a second hand of one type
            const int type = Member(finger, "type", "a finger type from 0 (thumb) to 4 (pinky)").Whole(0, 4);
            RecordedHand& rh = out.hands[static_cast<std::size_t>(side)];
            if (seen[static_cast<std::size_t>(side)][static_cast<std::size_t>(type)]) finger["type"].Fail("each finger type once per hand");
            seen[static_cast<std::size_t>(side)][static_cast<std::size_t>(type)] = true;
            for (int j = 0; j < 4; ++j) {
                const int bone = kLeapJoints[type][j];
                rh.bones[static_cast<std::size_t>(bone)] = axes.Point(Member(finger, kLeapJointKeys[j], "3 numbers").Vec3(kMaxLeapCoordinate));
                rh.given[static_cast<std::size_t>(bone)] = true;
            }
        }
        for (std::size_t s = 0; s < 2; ++s) {
            if (!out.hands[s].present) continue;
            for (std::size_t type = 0; type < 5; ++type) {
                if (!seen[s][type]) pointables.Fail("5 fingers (types 0 to 4) of the " + std::string(s == 0 ? "left" : "right") + " hand " + out.hands[s].where + ", finger type " + std::to_string(type) + " missing");
            }
        }
        r.frames.push_back(std::move(out));
    }
    return r;
}

} // namespace sonotouch
