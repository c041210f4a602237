/*
 * Measures how close the sampled finger bones of both hands come to three parts of a pyramid: its
 * apex, its base corners and its base rectangle. Each public operation picks a distance function
 * and a key prefix and hands them to Measure, which reads bone positions through the caller's
 * BoneReader and returns one map entry naming the nearer hand. The overloads that take a table
 * also pass a TableOutput, so the same loop fills the table and can log it. Nothing is kept
 * between calls except what the caller's table holds.
 */
#include "geometry/PyramidRegions.h"

#include "platform/assets/Text.h"
#include "platform/base/Errors.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/scene/DebugLog.h"
#include "platform/scene/GameObject.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace sonotouch {
namespace {

constexpr int kBaseCorners = 4;
// The pyramid member takes each fingertip's nearest corner starting from this, not from the
// overall best, so a tip farther than 1000 m reads 1000.
constexpr float kTipCornerStart = 1000.0f;
constexpr float kCentimetresPerMetre = 100.0f;

const glm::vec3& BaseCorner(std::span<const glm::vec3> base, int k) { return At(base, k, "bottle_points"); }

// Reading the last corner makes a list that is too short fail before any distance is computed;
// extra corners are ignored.
void RequireBase(std::span<const glm::vec3> base) { BaseCorner(base, kBaseCorners - 1); }

const char* SideText(int hand) { return hand == 0 ? "Left" : "Right"; }

struct Region {
    const char* prefix;   // key of the result entry, before the side
    const char* logLabel; // start of the pyramid member's table line
};

constexpr Region kTop{"Distance to Top Corner: ", "[Top] Left: "};
constexpr Region kBottomCorner{"Distance to Any Bottom Corner: ", "[Bottom Corner] Left: "};
constexpr Region kBottomFace{"Distance to Bottom Face: ", "[Bottom Face] Left: "};

// Holds references, so it must not outlive the call that builds it. Measure takes it by pointer,
// and null means no table and no log line.
struct TableOutput {
    PyramidTipTable& table;
    bool print;
    const DebugLog& log;
};

// Prints all ten cells, including those the current call did not write, so a hand left out shows
// its earlier values.
std::string TableLine(const char* label, const PyramidTipTable& table) {
    std::string line = label;
    for (int h = 0; h < 2; ++h) {
        if (h == 1) line += " Right: ";
        for (int j = 0; j < kPyramidTableColumns; ++j) {
            if (j > 0) line += ' ';
            line += FormatGeneral(table[static_cast<std::size_t>(h)][static_cast<std::size_t>(j)]);
        }
    }
    return line;
}

// Both hands, left first, bones in list order; a strictly smaller distance takes the side,
// so of equal candidates the earlier one wins.
template <class Distance>
std::map<std::string, float> Measure(const PyramidInputs& in, const Region& region, const Distance& distance,
                                     const TableOutput* out) {
    std::map<std::string, float> result;
    float best = kNoRegionDistance;
    const char* side = "NO";
    // A reader is needed only when there are bones to read; an empty list passes and ends in the
    // "NO" entry.
    if (!in.bones_exploring.empty() && !in.bone) throw std::logic_error("pyramid regions: no bone reader given");
    for (int h = 0; h < 2; ++h) {
        if (!in.hands[static_cast<std::size_t>(h)]) continue;
        for (std::size_t j = 0; j < in.bones_exploring.size(); ++j) {
            const glm::vec3 p = in.bone(h, in.bones_exploring[j]);
            const float e = distance(p);
            if (out != nullptr) {
                auto& row = At(out->table, h, "pyramid fingertip table");
                // Stored before the comparison, so the table gets every measured distance and not
                // just the best: 0.25 m is kept as 25. With a sixth bone, j = 5 throws here after
                // the first five cells of the row were written.
                At(row, static_cast<long long>(j), "pyramid fingertip table row") = e * kCentimetresPerMetre;
            }
            // A NaN, or a distance of kNoRegionDistance or more, fails this test and leaves both
            // best and side unchanged.
            if (e < best) {
                best = e;
                side = SideText(h);
            }
        }
    }
    if (out != nullptr && out->print) out->log.Log(TableLine(region.logLabel, out->table));
    // With the left hand's best at 0.5 m and the right's at 0.25 m, the top operation returns
    // "Distance to Top Corner: Right" mapped to 0.25, in metres even when the table holds
    // centimetres.
    result.emplace(std::string(region.prefix) + side, best);
    return result;
}

auto TopDistance(const PyramidInputs& in) {
    return [top = in.top_point](glm::vec3 p) { return glm::distance(p, top); };
}

// The capture copies the span, not the corners, so the caller's corner list must stay alive while
// the returned function is used.
auto FaceDistance(const PyramidInputs& in) {
    return [base = in.bottle_points](glm::vec3 p) { return BottomFaceDistance(p, base); };
}

} // namespace

BoneReader SkeletonBoneReader(const HandSkeleton* left, const HandSkeleton* right) {
    // Captures plain pointers, so both skeletons must outlive the reader. Null is tested when a
    // bone is read, so a missing skeleton does no harm until its hand is asked for.
    return [left, right](int hand, int boneId) -> glm::vec3 {
        // Without this check, the choice below would treat every hand other than 0 as the right
        // one.
        if (hand != 0 && hand != 1) throw IndexError("m_skeletons: index " + std::to_string(hand) + " outside a list of 2");
        const HandSkeleton* skeleton = hand == 0 ? left : right;
        if (skeleton == nullptr) throw NullReferenceError(std::string("m_skeletons[") + SideText(hand) + "] is not set");
        // boneId is used as a position in the bone list, while the position query below takes the
        // id stored in that entry.
        const HandBone& bone = At(skeleton->bones(), boneId, "skeleton bones");
        if (bone.transform == nullptr) {
            throw NullReferenceError("skeleton bone " + std::to_string(boneId) + " has no transform");
        }
        // The position the skeleton took once this pose, shared with the frame's other queries.
        return skeleton->BonePosition(bone.id);
    };
}

// The null test comes first: it avoids the dereference and keeps a missing hand in, so that
// reading it raises the reader's error.
std::array<bool, 2> HandsWithBones(const HandSkeleton* left, const HandSkeleton* right) {
    return {left == nullptr || !left->bones().empty(), right == nullptr || !right->bones().empty()};
}

float BottomCornerDistance(glm::vec3 p, std::span<const glm::vec3> base) {
    RequireBase(base);
    // Starting at infinity leaves this distance uncapped; the table form applies its own cap on
    // top.
    float best = std::numeric_limits<float>::infinity();
    for (int k = 0; k < kBaseCorners; ++k) {
        const float e = glm::distance(p, BaseCorner(base, k));
        if (e < best) best = e;
    }
    return best;
}

float BottomFaceDistance(glm::vec3 p, std::span<const glm::vec3> base) {
    RequireBase(base);
    const glm::vec3& b0 = BaseCorner(base, 0);
    const glm::vec3& b1 = BaseCorner(base, 1);
    const glm::vec3& b2 = BaseCorner(base, 2);
    const glm::vec3& b3 = BaseCorner(base, 3);
    // b2 holds the smallest x and z, b1 the largest x, b3 the largest z.
    const float dx = p.x <= b2.x ? b2.x - p.x : p.x >= b1.x ? p.x - b1.x : 0.0f;
    // May be negative below the base plane; squaring removes the sign.
    const float dy = p.y - b0.y;
    const float dz = p.z <= b2.z ? b2.z - p.z : p.z >= b3.z ? p.z - b3.z : 0.0f;
    // An axis on which p lies within the rectangle adds nothing. For a base at height 0 spanning 0
    // to 2 in x and z, p = (5, 4, 1) gives dx = 3, dy = 4, dz = 0 and a distance of 5.
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::map<std::string, float> pyramid_distance_top(const PyramidInputs& in) {
    return Measure(in, kTop, TopDistance(in), nullptr);
}

std::map<std::string, float> pyramid_distance_bottom_corner(const PyramidInputs& in) {
    return Measure(
        in, kBottomCorner, [base = in.bottle_points](glm::vec3 p) { return BottomCornerDistance(p, base); }, nullptr);
}

std::map<std::string, float> pyramid_distance_bottom_face(const PyramidInputs& in) {
    return Measure(in, kBottomFace, FaceDistance(in), nullptr);
}

std::map<std::string, float> pyramid_distance_top(const PyramidInputs& in, PyramidTipTable& tips_dis_top,
                                                  bool print_debug_log, const DebugLog& log) {
    const TableOutput out{tips_dis_top, print_debug_log, log};
    return Measure(in, kTop, TopDistance(in), &out);
}

std::map<std::string, float> pyramid_distance_bottom_corner(const PyramidInputs& in, PyramidTipTable& tips_dis_bottom_c,
                                                            bool print_debug_log, const DebugLog& log) {
    const TableOutput out{tips_dis_bottom_c, print_debug_log, log};
    // The cap applies to the returned minimum as well as the table. If the only tip is 12000 m
    // away, this form reports its hand with 1000, while the form without a table stays at "NO"
    // with 10000.
    const auto tipNearest = [base = in.bottle_points](glm::vec3 p) {
        const float e = BottomCornerDistance(p, base);
        return e < kTipCornerStart ? e : kTipCornerStart;
    };
    return Measure(in, kBottomCorner, tipNearest, &out);
}

std::map<std::string, float> pyramid_distance_bottom_face(const PyramidInputs& in,
                                                          PyramidTipTable& tips_dis_bottom_face, bool print_debug_log,
                                                          const DebugLog& log) {
    const TableOutput out{tips_dis_bottom_face, print_debug_log, log};
    return Measure(in, kBottomFace, FaceDistance(in), &out);
}

} // namespace sonotouch
