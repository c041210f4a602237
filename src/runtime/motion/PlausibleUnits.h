#pragma once

#include "platform/hands/HandModel.h"

#include <glm/glm.hpp>

#include <array>
#include <map>
#include <optional>
#include <string>

namespace sonotouch {

/// Hands farther than this from the world origin (metres) are taken for a unit mistake: the
/// user stands at the origin, and millimetres put a hand hundreds of metres away.
inline constexpr float kMaxHandDistance = 10.0f;

/// Nothing when `p` (metres) lies within kMaxHandDistance of the origin; otherwise what a
/// message should say was expected, with the unit the numbers look like. `handSize` is the
/// largest distance of a bone from the wrist in the same units (negative when unknown): about
/// 0.2 in metres, 20 in centimetres, 200 in millimetres.
std::optional<std::string> ImplausiblePosition(glm::vec3 p, float handSize = -1.0f);

/// Hand lengths (metres, wrist to middle fingertip along the finger) taken for a real hand.
/// Adult hands measure about 0.16 to 0.22 m; the margin takes in children's hands, trackers'
/// skeletons and scripted poses, and still leaves a unit mistake (a factor of 10) outside.
inline constexpr float kMinHandLength = 0.08f;
inline constexpr float kMaxHandLength = 0.40f;

/// Which bones of a hand a source holds, index = bone identifier.
using GivenBones = std::array<bool, kBoneCount>;

/// A whole hand, as CSV motions and live tracking hold it.
inline constexpr GivenBones kAllBonesGiven = [] {
    GivenBones all{};
    all.fill(true);
    return all;
}();

/// The hand's length from wrist to middle fingertip (metres) as its given bones say: the
/// summed lengths of the given segments of the index, middle, ring and pinky chains (wrist to
/// tip; a segment counts when both its ends are given) over the hand model's same segments,
/// times the model's length. Curl does not change it. Nothing when no segment is given.
std::optional<float> MeasuredHandLength(const BonePositions& bones, const GivenBones& given);

/// Nothing when the hand `bones` (metres; `given` marks those the source holds) has the size
/// of a real hand, or when nothing of it can be measured; otherwise what a message should say
/// was expected, with what was measured and, for numbers in units of `metresPerUnit` metres,
/// the unit they look like: MeasuredHandLength outside kMinHandLength…kMaxHandLength. Pure:
/// for live hand data as for files.
std::optional<std::string> ImplausibleHandSize(const BonePositions& bones, const GivenBones& given, double metresPerUnit = 1.0);

/// The same for a hand known by its wrist and some bones (bone id → position; a given
/// Hand_WristRoot stands for the wrist), as a motion keyframe's overrides give them.
std::optional<std::string> ImplausibleHandSize(glm::vec3 wrist, const std::map<int, glm::vec3>& bones);

} // namespace sonotouch
