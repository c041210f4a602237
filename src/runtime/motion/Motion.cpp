/*
 * Loads a motion from JSON into keyframes for each hand and a list of key events, then answers
 * what hands and keys do at a given moment. ReadMotion builds the keyframes in file order, handing
 * Keyframe the one before, because placement left out is carried over. It then settles the
 * duration and stores each keyframe's placed bones. SampleHand finds the keyframes around a time
 * and blends those bones, and KeysDown picks the events that fall within a frame. Faults in the
 * input are reported at the JSON value concerned, while a NaN time or a bad frame rate from a
 * caller throws std::invalid_argument.
 */
#include "runtime/motion/Motion.h"

#include "platform/base/Errors.h"
#include "platform/hands/HandModel.h"
#include "platform/scene/Keyboard.h"
#include "runtime/motion/PlausibleUnits.h"
#include "runtime/output/DecimalText.h"
#include "runtime/scene/JsonSource.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace sonotouch {

namespace {

// Bounds keep every value well inside float range and every frame count inside int range.
constexpr double kMaxTime = 1e6;       // seconds
constexpr double kMaxCoordinate = 1e4; // metres, and degrees for rotations

// The order is the side index used throughout: 0 for left and 1 for right, as in
// MotionFile::hands.
constexpr std::string_view kHandKeys[2] = {"left", "right"};
constexpr std::string_view kFingerNames[kFingerCount] = {"thumb", "index", "middle", "ring", "pinky"};
constexpr const char* kTimeExpected = "a time in seconds from 0 to 1000000";
constexpr const char* kDurationExpected = "a number of seconds above 0, at most 1000000";

// Built on first use and kept until the program ends, so the returned span stays valid.
std::span<const std::string_view> BoneWords() {
    static const std::vector<std::string_view> words(BoneNames().begin(), BoneNames().end());
    return words;
}

double Time(const JsonNode& parent) {
    if (!parent.Has("t")) parent.FailMember("t", "a time in seconds (missing)");
    return parent["t"].Number(0.0, kMaxTime, kTimeExpected);
}

void Bones(const JsonNode& j, MotionKeyframe& k) {
    if (!j.IsObject()) j.Fail("an object of bone names and positions");
    for (const auto& [name, value] : j.Members()) {
        const auto names = BoneWords();
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end()) value.Fail("a bone name (" + QuotedWords(names) + "), spelt exactly (unknown bone)");
        // The name's place in BoneNames is the key in k.bones. Assigning replaces an override
        // carried over from the previous keyframe, while carried bones that are not named here
        // stay.
        k.bones[static_cast<int>(found - names.begin())] = value.Vec3(kMaxCoordinate);
    }
}

void Pinch(const JsonNode& j, MotionKeyframe& k) {
    j.ExpectArray("a list of finger names");
    for (std::size_t i = 0; i < j.size(); ++i) k.pinch[j[i].OneOf(kFingerNames, "a finger name")] = true;
}

constexpr const char* kConvertAdvice = " (motions are in metres; sonotouch import --units converts)";

/// Millimetres or centimetres put a hand far from the user: say so rather than run silence.
void CheckUnits(const JsonNode& j, const MotionKeyframe& k) {
    // Becomes the largest distance from the wrist to an overridden bone, carried ones included:
    // 0.18 for a hand in metres, 180 for the same hand in millimetres. It stays at -1 when there
    // are no overrides to measure.
    float handSize = -1.0f;
    for (const auto& [bone, position] : k.bones) handSize = std::max(handSize, glm::length(position - k.wrist));
    if (j.Has("wrist")) {
        if (auto wrong = ImplausiblePosition(k.wrist, handSize)) j["wrist"].Fail(*wrong + kConvertAdvice);
    }
    for (const auto& [bone, position] : k.bones) {
        // A carried override has no value in this keyframe's JSON to point at, and it was checked
        // in the keyframe that named it.
        if (!j.Has("bones") || !j["bones"].Has(BoneNames()[static_cast<std::size_t>(bone)])) continue;
        if (auto wrong = ImplausiblePosition(position, handSize)) j["bones"][BoneNames()[static_cast<std::size_t>(bone)]].Fail(*wrong + kConvertAdvice);
    }
    if (j.Has("bones")) {
        if (auto wrong = ImplausibleHandSize(k.wrist, k.bones)) j["bones"].Fail(*wrong + kConvertAdvice);
    }
}

MotionKeyframe Keyframe(const JsonNode& j, const MotionKeyframe* previous) {
    j.ExpectObject("a keyframe object", {"t", "wrist", "rotation", "curl", "bones", "confident", "initialised", "pinch"});
    // Placement carries over from the previous keyframe; flags and pinch do not.
    MotionKeyframe k;
    if (previous != nullptr) {
        k.wrist = previous->wrist;
        k.rotation = previous->rotation;
        k.curl = previous->curl;
    }
    k.t = Time(j);
    // Equal times pass: after 1.5, another 1.5 is accepted and 1.4 is not. Two keyframes at one
    // time make a jump, since SampleHand goes on from the later one. The binary search there
    // relies on this order.
    if (previous != nullptr && k.t < previous->t) {
        j["t"].Fail("a time of at least " + FormatDecimal(previous->t, 6) + " (keyframes in time order)");
    }
    if (j.Has("wrist")) {
        k.wrist = j["wrist"].Vec3(kMaxCoordinate);
    } else if (previous == nullptr) {
        j.FailMember("wrist", "3 numbers (the first keyframe of a hand needs a wrist)");
    }
    if (j.Has("rotation")) k.rotation = j["rotation"].Vec3(kMaxCoordinate);
    if (j.Has("curl")) k.curl = static_cast<float>(j["curl"].Number(0.0, 1.0));
    // A keyframe that leaves the hand's placement alone holds the whole previous pose, its
    // overrides included; one that moves the hand places it afresh by the hand model.
    const bool placed = j.Has("wrist") || j.Has("rotation") || j.Has("curl");
    if (previous != nullptr && !placed) k.bones = previous->bones;
    if (j.Has("bones")) Bones(j["bones"], k);
    // Needs the wrist and the overrides in their final state, so it follows both.
    CheckUnits(j, k);
    if (j.Has("confident")) {
        k.confident = j["confident"].Bool();
        // Tells a value from the file apart from the default, which SampleHand treats differently
        // for a hand that is not initialised.
        k.confidentGiven = true;
    }
    if (j.Has("initialised")) k.initialised = j["initialised"].Bool();
    if (j.Has("pinch")) Pinch(j["pinch"], k);
    return k;
}

// Events may come in any time order, as KeysDown looks through the whole list and ReadMotion takes
// the maximum of their times.
KeyEvent Event(const JsonNode& j) {
    j.ExpectObject("an event object with \"t\" and \"key\"", {"t", "key"});
    KeyEvent e;
    e.t = Time(j);
    if (!j.Has("key")) j.FailMember("key", "a key name such as \"space\" (missing)");
    const JsonNode key = j["key"];
    constexpr const char* kKeys = "a key name (\"space\", \"a\" to \"z\", \"0\" to \"9\", \"return\", \"escape\", \"tab\", "
                                  "\"backspace\", \"up\", \"down\", \"left\" or \"right\"), spelt exactly";
    e.key = key.String(kKeys);
    const auto names = Keyboard::KeyNames();
    if (std::find(names.begin(), names.end(), e.key) == names.end()) key.Fail(std::string(kKeys) + ", not \"" + e.key + "\"");
    return e;
}

MotionFile ReadMotion(const std::string& path) {
    std::string sha256;
    const nlohmann::ordered_json document = ReadJsonFile(path, "a motion file", &sha256);
    const JsonNode root(document, path);
    root.ExpectObject("an object with \"left\", \"right\", \"events\" and \"duration\"", {"duration", "left", "right", "events"});

    MotionFile motion;
    motion.sha256 = std::move(sha256);
    double last = 0.0;
    for (int side = 0; side < 2; ++side) {
        if (!root.Has(kHandKeys[side])) continue;
        const JsonNode list = root[kHandKeys[side]];
        list.ExpectArray("a list of keyframes");
        auto& keys = motion.hands[static_cast<std::size_t>(side)];
        // The pointer to the previous keyframe is used only inside Keyframe, which has returned
        // before push_back can reallocate the vector.
        for (std::size_t i = 0; i < list.size(); ++i) keys.push_back(Keyframe(list[i], keys.empty() ? nullptr : &keys.back()));
        // Keyframes are in time order, so the last one has the greatest time; events are not, and
        // are compared one by one below.
        if (!keys.empty()) last = std::max(last, keys.back().t);
    }
    if (root.Has("events")) {
        const JsonNode list = root["events"];
        list.ExpectArray("a list of events");
        for (std::size_t i = 0; i < list.size(); ++i) {
            motion.events.push_back(Event(list[i]));
            last = std::max(last, motion.events.back().t);
        }
    }
    if (root.Has("duration")) {
        const JsonNode d = root["duration"];
        motion.duration = d.Number(0.0, kMaxTime, kDurationExpected);
        // The range given to Number starts at 0, so 0 itself is turned away here.
        if (!(motion.duration > 0.0)) d.Fail(kDurationExpected);
    } else {
        if (!(last > 0.0)) {
            root.FailMember("duration", "a number of seconds above 0 (no keyframe or event after 0 s to take it from)");
        }
        // With keyframes up to 2.5 s and an event at 3 s, the motion lasts 3 s.
        motion.duration = last;
    }
    for (int side = 0; side < 2; ++side) {
        // Placing the hand once at load spares SampleHand that work on every frame. SampleHand
        // prefers this stored result, so code that later changes a keyframe's wrist, rotation,
        // curl or bones must renew or clear placed.
        for (MotionKeyframe& key : motion.hands[static_cast<std::size_t>(side)]) key.placed = KeyframeBones(key, side);
    }
    return motion;
}

} // namespace

MotionFile LoadMotion(const std::string& path) { return ReadMotion(path); }

MotionFile LoadMotion(const std::string& path, std::string_view namedBy) {
    try {
        return ReadMotion(path);
    } catch (const InputError& e) {
        // Only InputError gains the suffix; other exceptions pass through unchanged.
        throw InputError(std::string(e.what()) + " (the motion named by " + std::string(namedBy) + ")");
    }
}

// Each axis is treated on its own, so a hand that moves only along x keeps its exact y and z.
glm::vec3 LerpPosition(glm::vec3 a, glm::vec3 b, float u) {
    // a(1 - u) + bu is off by an ulp between equal ends; a moving axis keeps that form, so
    // recorded runs of moving hands keep their bytes.
    const auto axis = [u](float from, float to) { return from == to ? from : glm::mix(from, to, u); };
    return {axis(a.x, b.x), axis(a.y, b.y), axis(a.z, b.z)};
}

std::array<glm::vec3, kBoneCount> KeyframeBones(const MotionKeyframe& key, int side) {
    auto bones = PlaceHand(side, key.wrist, key.rotation, key.curl);
    // Overrides are positions in the same space as the wrist, not offsets from the model, so they
    // replace the model's result whatever the rotation and curl.
    for (const auto& [bone, position] : key.bones) At(bones, bone, "bone overrides of a keyframe") = position;
    return bones;
}

HandPose SampleHand(const MotionFile& motion, int side, double t) {
    const auto& keys = At(motion.hands, side, "hands of the motion");
    // A NaN compares false with every keyframe time, so the search would end at 0 and quietly
    // return the first keyframe.
    if (std::isnan(t)) throw std::invalid_argument("SampleHand(): time is not a number");
    HandPose pose;
    if (keys.empty()) {
        pose.initialised = false;
        pose.confident = false;
        return pose;
    }
    // next = first keyframe after t (binary search; keyframes are in time order).
    std::size_t lo = 0;
    std::size_t hi = keys.size();
    // Keyframes before lo have t at or below the time sought, those from hi on lie after it. For
    // times 0, 1, 2 and t = 1, mid 1 moves lo to 2, then mid 2 moves hi to 2, so next is 2 and the
    // blend starts at keyframe 1 with u = 0.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (keys[mid].t <= t) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    const std::size_t next = lo;
    // Flags and pinch are not blended: they hold from one keyframe until the next takes over, and
    // before the first keyframe its own flags apply.
    const MotionKeyframe& flags = keys[next == 0 ? 0 : next - 1];
    pose.initialised = flags.initialised;
    // On a hand that is not initialised, confident counts only if the file set it.
    pose.confident = flags.confident && (flags.initialised || flags.confidentGiven);
    pose.pinch = flags.pinch;

    // Kept placements are read where they lie: sampling runs for both hands every frame.
    if (next == 0 || next == keys.size()) {
        // Outside the keyframes' time range the hand rests at the nearest end.
        const MotionKeyframe& k = next == 0 ? keys.front() : keys.back();
        pose.bones = k.placed ? *k.placed : KeyframeBones(k, side);
    } else {
        const MotionKeyframe& a = keys[next - 1];
        const MotionKeyframe& b = keys[next];
        // a.t <= t < b.t, so the span is positive.
        const auto u = static_cast<float>((t - a.t) / (b.t - a.t));
        // Declared out here so that from and to can refer to them through the loop; they are
        // filled only when a keyframe has no stored placement.
        std::array<glm::vec3, kBoneCount> fromPlaced, toPlaced;
        const auto& from = a.placed ? *a.placed : (fromPlaced = KeyframeBones(a, side));
        const auto& to = b.placed ? *b.placed : (toPlaced = KeyframeBones(b, side));
        for (std::size_t i = 0; i < from.size(); ++i) pose.bones[i] = LerpPosition(from[i], to[i], u);
    }
    return pose;
}

std::set<std::string> KeysDown(const MotionFile& motion, int frame, double fps) {
    if (!(fps > 0.0) || !std::isfinite(fps)) throw std::invalid_argument("KeysDown(): fps must be a positive number");
    std::set<std::string> down;
    // Also keeps frame - 1 below from overflowing for the smallest int.
    if (frame < 0) return down;
    const double hi = static_cast<double>(frame) / fps;
    const double lo = static_cast<double>(frame - 1) / fps;
    for (const KeyEvent& e : motion.events) {
        // The window is open at lo and closed at hi. At 60 fps frame 3 covers (0.0333, 0.05], so
        // an event at 0.04 s falls there. One frame's lo is computed exactly as the previous
        // frame's hi, which leaves neither gap nor overlap. Frame 0 takes events at 0.
        const bool inside = frame == 0 ? e.t <= 0.0 : (e.t > lo && e.t <= hi);
        if (inside) down.insert(e.key);
    }
    return down;
}

} // namespace sonotouch
