#include "import/RecordingFormats.h"

#include "import/CsvInput.h"
#include "platform/base/Errors.h"
#include "runtime/output/DecimalText.h"

#include <cmath>

namespace sonotouch {

namespace {

constexpr double kMaxTime = 1e6;
constexpr double kMaxSourceCoordinate = 1e7; // file units; the unit check comes later
constexpr const char* kEveryJoint = "a number (a tracked hand gives every joint; only the palm and metacarpals may be empty)";
constexpr const char* kWholeHand = "a number (a row gives all 24 bones, or none for a hand out of view)";

/// XrHandJointEXT index → our bone; -1 where we have no such bone (palm and the four finger
/// metacarpals; the little finger's metacarpal base is our Hand_Pinky0).
constexpr int kOpenXrToBone[kOpenXrJointCount] = {
    -1, 0,              // palm, wrist → Hand_WristRoot
    3, 4, 5, 19,        // thumb metacarpal, proximal, distal, tip → Hand_Thumb1, Thumb2, Thumb3, ThumbTip
    -1, 6, 7, 8, 20,    // index metacarpal, proximal … tip → Hand_Index1, Index2, Index3, IndexTip
    -1, 9, 10, 11, 21,  // middle
    -1, 12, 13, 14, 22, // ring
    15, 16, 17, 18, 23, // little metacarpal → Hand_Pinky0; proximal … tip → Hand_Pinky1, Pinky2, Pinky3, PinkyTip
};

std::vector<std::string> PointColumns(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names) {
        for (const char* axis : {".x", ".y", ".z"}) out.push_back(n + axis);
    }
    return out;
}

/// Rows of one time form a frame; a hand with no row in it is absent. A frame goes to the
/// sink once a later time starts the next, the last at Finish.
class FrameGatherer {
public:
    explicit FrameGatherer(const FrameSink& sink) : m_sink(sink) {}
    RecordedFrame& At(double t, const CsvInput& in) {
        if (m_open && t < m_frame.t) {
            in.FailRow("a time of at least " + FormatDecimal(m_frame.t, 6) + " (rows in time order)");
        }
        if (!m_open || t > m_frame.t) {
            Emit();
            if (!m_open) m_first = t;
            m_open = true;
            m_frame = RecordedFrame{};
            m_frame.t = t;
        }
        return m_frame;
    }
    void Finish() { Emit(); }

private:
    void Emit() {
        if (!m_open) return;
        // Times count from the first frame, as the motion's do.
        RecordedFrame out = m_frame;
        out.t -= m_first;
        m_sink(out);
    }

    const FrameSink& m_sink;
    RecordedFrame m_frame;
    bool m_open = false;
    double m_first = 0.0;
};

int Side(const CsvInput& in, std::size_t column) {
    const std::string_view hand = in.Field(column);
    if (hand == "left") return 0;
    if (hand == "right") return 1;
    in.Fail(column, "\"left\" or \"right\"");
}

} // namespace

const std::array<const char*, kOpenXrJointCount>& OpenXrJointNames() {
    static const std::array<const char*, kOpenXrJointCount> names = {
        "palm", "wrist",
        "thumb_metacarpal", "thumb_proximal", "thumb_distal", "thumb_tip",
        "index_metacarpal", "index_proximal", "index_intermediate", "index_distal", "index_tip",
        "middle_metacarpal", "middle_proximal", "middle_intermediate", "middle_distal", "middle_tip",
        "ring_metacarpal", "ring_proximal", "ring_intermediate", "ring_distal", "ring_tip",
        "little_metacarpal", "little_proximal", "little_intermediate", "little_distal", "little_tip",
    };
    return names;
}

void AddOpenXrJoint(RecordedHand& hand, std::size_t joint, glm::vec3 world) {
    if (joint >= std::size(kOpenXrToBone)) throw std::logic_error("AddOpenXrJoint(): joint " + std::to_string(joint) + " of 26");
    const int bone = kOpenXrToBone[joint];
    if (bone < 0) return;
    hand.bones[static_cast<std::size_t>(bone)] = world;
    hand.given[static_cast<std::size_t>(bone)] = true;
}

namespace {

/// The OpenXR joints a recording may leave out (their columns missing, or empty in a row): the
/// palm and the metacarpals, which 25-joint WebXR and 21-landmark layouts lack. The thumb's
/// and little finger's are made up when missing; the others we have no bone for.
bool OptionalOpenXrJoint(std::size_t joint) {
    return joint == 0 || joint == 2 || joint == 6 || joint == 11 || joint == 16 || joint == 21;
}

/// The joints of an active row from column `first` on, `count` of them, each `optional` may be
/// left empty (all three fields): `add` takes the others, in world axes and metres.
template <typename Optional, typename Add>
void ReadJoints(const CsvInput& in, std::size_t first, std::size_t count, const SourceAxes& axes, std::string_view whenEmpty,
                Optional optional, Add add) {
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t column = first + 3 * j;
        if (optional(j) && in.Field(column).empty() && in.Field(column + 1).empty() && in.Field(column + 2).empty()) continue;
        add(j, axes.Point(in.Point(column, kMaxSourceCoordinate, whenEmpty)));
    }
}

std::vector<std::string> JointPointColumns(const char* const* names, std::size_t count, bool (*optional)(std::size_t),
                                           std::vector<std::string>& optionalColumns) {
    std::vector<std::string> out;
    for (std::size_t j = 0; j < count; ++j) {
        for (const char* axis : {".x", ".y", ".z"}) {
            out.push_back(std::string(names[j]) + axis);
            if (optional(j)) optionalColumns.push_back(out.back());
        }
    }
    return out;
}

/// The hand a row is about, from its time and side (columns 0 and 1): one row per hand and time.
RecordedHand& RowHand(CsvInput& in, FrameGatherer& frames) {
    const double t = in.Number(0, 0.0, kMaxTime, "a time in seconds from 0 to 1000000");
    const int side = Side(in, 1);
    RecordedHand& hand = frames.At(t, in).hands[static_cast<std::size_t>(side)];
    if (hand.present) in.FailRow("one row per hand and time (a second " + std::string(side == 0 ? "left" : "right") + " row at this time)");
    return hand;
}

/// Whether the fields `first` to `end` are all empty.
bool EmptyFrom(const CsvInput& in, std::size_t first, std::size_t end) {
    for (std::size_t c = first; c < end; ++c) {
        if (!in.Field(c).empty()) return false;
    }
    return true;
}

} // namespace

void ReadOpenXrRecording(const std::string& path, float unitScale, const FrameSink& sink) {
    std::vector<std::string> columns = {"t", "hand", "active", "confidence"};
    std::vector<std::string> optional;
    const std::vector<std::string> points = JointPointColumns(OpenXrJointNames().data(), kOpenXrJointCount, OptionalOpenXrJoint, optional);
    columns.insert(columns.end(), points.begin(), points.end());
    CsvInput in(path, "an OpenXR hand-joint CSV", columns, optional);
    const SourceAxes axes{unitScale, -1.0f};
    FrameGatherer frames(sink);
    while (in.Next()) {
        RecordedHand& hand = RowHand(in, frames);
        const std::string_view active = in.Field(2);
        if (active != "0" && active != "1") in.Fail(2, "0 or 1 (XrHandJointLocationsEXT::isActive)");
        if (active == "0") continue;
        hand.present = true;
        hand.where = in.Where();
        hand.confidence = static_cast<float>(in.Number(3, 0.0, 1.0, "a number from 0 to 1"));
        ReadJoints(in, 4, kOpenXrJointCount, axes, kEveryJoint, OptionalOpenXrJoint,
                   [&](std::size_t j, glm::vec3 p) { AddOpenXrJoint(hand, j, p); });
    }
    frames.Finish();
}

const std::array<const char*, kWebXrJointCount>& WebXrJointNames() {
    static const std::array<const char*, kWebXrJointCount> names = {
        "wrist",
        "thumb-metacarpal", "thumb-phalanx-proximal", "thumb-phalanx-distal", "thumb-tip",
        "index-finger-metacarpal", "index-finger-phalanx-proximal", "index-finger-phalanx-intermediate",
        "index-finger-phalanx-distal", "index-finger-tip",
        "middle-finger-metacarpal", "middle-finger-phalanx-proximal", "middle-finger-phalanx-intermediate",
        "middle-finger-phalanx-distal", "middle-finger-tip",
        "ring-finger-metacarpal", "ring-finger-phalanx-proximal", "ring-finger-phalanx-intermediate",
        "ring-finger-phalanx-distal", "ring-finger-tip",
        "pinky-finger-metacarpal", "pinky-finger-phalanx-proximal", "pinky-finger-phalanx-intermediate",
        "pinky-finger-phalanx-distal", "pinky-finger-tip",
    };
    return names;
}

void AddWebXrJoint(RecordedHand& hand, std::size_t joint, glm::vec3 world) {
    if (joint >= kWebXrJointCount) throw std::logic_error("AddWebXrJoint(): joint " + std::to_string(joint) + " of 25");
    // WebXR's joints are OpenXR's without the palm, in the same order.
    AddOpenXrJoint(hand, joint + 1, world);
}

void ReadWebXrRecording(const std::string& path, float unitScale, const FrameSink& sink) {
    std::vector<std::string> columns = {"t", "hand"};
    std::vector<std::string> optional;
    auto optionalJoint = [](std::size_t j) { return OptionalOpenXrJoint(j + 1); };
    const std::vector<std::string> points = JointPointColumns(WebXrJointNames().data(), kWebXrJointCount, optionalJoint, optional);
    columns.insert(columns.end(), points.begin(), points.end());
    CsvInput in(path, "a WebXR hand-joint CSV", columns, optional);
    const SourceAxes axes{unitScale, -1.0f};
    FrameGatherer frames(sink);
    while (in.Next()) {
        RecordedHand& hand = RowHand(in, frames);
        // A hand out of view leaves every joint empty.
        if (EmptyFrom(in, 2, columns.size())) continue;
        hand.present = true;
        hand.where = in.Where();
        hand.confidence = 1.0f; // WebXR gives a hand's joints only while it tracks them
        ReadJoints(in, 2, kWebXrJointCount, axes, kEveryJoint, optionalJoint,
                   [&](std::size_t j, glm::vec3 p) { AddWebXrJoint(hand, j, p); });
    }
    frames.Finish();
}

void ReadBoneCsvRecording(const std::string& path, float unitScale, const FrameSink& sink) {
    std::vector<std::string> columns = {"t", "hand", "confidence"};
    const std::vector<std::string> bones(BoneNames().begin(), BoneNames().end());
    const std::vector<std::string> points = PointColumns(bones);
    columns.insert(columns.end(), points.begin(), points.end());
    CsvInput in(path, "a CSV of 24 bones per frame and hand", columns);
    const SourceAxes axes{unitScale, 1.0f};
    FrameGatherer frames(sink);
    while (in.Next()) {
        RecordedHand& hand = RowHand(in, frames);
        // A hand out of view leaves every bone empty; a row with some bones is a whole hand.
        if (EmptyFrom(in, 3, columns.size())) continue;
        hand.present = true;
        hand.where = in.Where();
        hand.confidence = static_cast<float>(in.Number(2, 0.0, 1.0, "a number from 0 to 1"));
        for (std::size_t b = 0; b < bones.size(); ++b) {
            hand.bones[b] = axes.Point(in.Point(3 + 3 * b, kMaxSourceCoordinate, kWholeHand));
            hand.given[b] = true;
        }
    }
    frames.Finish();
}

} // namespace sonotouch
