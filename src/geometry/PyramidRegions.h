#pragma once

#include <glm/glm.hpp>

#include <array>
#include <functional>
#include <map>
#include <span>
#include <string>

namespace sonotouch {

class DebugLog;
class HandSkeleton;

/// World position (metres) of bone `boneId` of hand `hand` (0 left, 1 right); throws
/// IndexError for a bone outside that hand's bone list.
using BoneReader = std::function<glm::vec3(int hand, int boneId)>;

/// Reads bones from the two skeletons (left, right) through their bone lists: IndexError for
/// a bone outside a list, NullReferenceError for a missing skeleton or bone transform.
BoneReader SkeletonBoneReader(const HandSkeleton* left, const HandSkeleton* right);

/// What the region operations read from the calling explorer at the moment of the call.
struct PyramidInputs {
    BoneReader bone;
    std::span<const int> bones_exploring; // bone identifiers sampled on each hand, in order
    glm::vec3 top_point{0.0f};            // apex, world metres
    std::span<const glm::vec3> bottle_points; // base corners b0..b3, world metres
    /// The hands measured (left, right); a hand left out takes no part in the minimum and its
    /// table row keeps its values (a skeleton not yet initialised has no bones to read).
    std::array<bool, 2> hands{true, true};
};

/// The hands the region operations can measure: a skeleton without bones is left out, so a
/// one-handed session still gets the other hand's distances. A missing skeleton stays in, for
/// the reader to report.
std::array<bool, 2> HandsWithBones(const HandSkeleton* left, const HandSkeleton* right);

/// Fingertips per hand in the pyramid member's tables.
inline constexpr int kPyramidTableColumns = 5;
/// The pyramid member's per-fingertip distances in centimetres: [hand][position in bones_exploring].
using PyramidTipTable = std::array<std::array<float, kPyramidTableColumns>, 2>;

/// Best distance of the region operations before any bone is measured (metres).
inline constexpr float kNoRegionDistance = 10000.0f;

/// Smallest distance from p to the base corners b0..b3; IndexError with fewer than 4 corners.
float BottomCornerDistance(glm::vec3 p, std::span<const glm::vec3> base);

/// Distance from p to the base rectangle at height b0.y spanning x in [b2.x, b1.x] and z in
/// [b2.z, b3.z] (world axes, whatever the pyramid's turn); below the plane counts as above.
/// IndexError with fewer than 4 corners.
float BottomFaceDistance(glm::vec3 p, std::span<const glm::vec3> base);

/// One entry: "Distance to Top Corner: " + "Left"/"Right" (the nearer hand, left on ties) or
/// "NO" when no bone was measured, mapped to the smallest fingertip distance to the apex.
std::map<std::string, float> pyramid_distance_top(const PyramidInputs& in);
/// As pyramid_distance_top, for the nearest base corner: "Distance to Any Bottom Corner: ".
std::map<std::string, float> pyramid_distance_bottom_corner(const PyramidInputs& in);
/// As pyramid_distance_top, for the base face: "Distance to Bottom Face: ".
std::map<std::string, float> pyramid_distance_bottom_face(const PyramidInputs& in);

/// The pyramid member's forms: each also stores every measured distance × 100 in its table
/// and, when print_debug_log is set, writes the whole table to `log` as one line. A list of
/// more than kPyramidTableColumns bones is an IndexError at the first bone that has no column.
std::map<std::string, float> pyramid_distance_top(const PyramidInputs& in, PyramidTipTable& tips_dis_top,
                                                  bool print_debug_log, const DebugLog& log);
std::map<std::string, float> pyramid_distance_bottom_corner(const PyramidInputs& in, PyramidTipTable& tips_dis_bottom_c,
                                                            bool print_debug_log, const DebugLog& log);
std::map<std::string, float> pyramid_distance_bottom_face(const PyramidInputs& in,
                                                          PyramidTipTable& tips_dis_bottom_face, bool print_debug_log,
                                                          const DebugLog& log);

} // namespace sonotouch
