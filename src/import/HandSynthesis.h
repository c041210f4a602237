#pragma once

#include "platform/hands/HandModel.h"

#include <glm/glm.hpp>

#include <array>
#include <optional>

namespace sonotouch {

/// The hand's frame in the world: columns x (the left hand's thumb side; for a right hand the
/// side away from its thumb, as the model mirrors x), y (back of the hand), z (wrist toward
/// fingers), a proper rotation.
using HandAxes = glm::mat3;

/// The frame from a palm direction (toward the fingers) and palm normal (out of the palm);
/// nothing when they are zero or parallel.
std::optional<HandAxes> AxesFromPalm(glm::vec3 direction, glm::vec3 palmNormal);

/// The frame from the joints: the turn that takes the model's wrist, middle knuckle and
/// index-to-little knuckle line at rest onto the given ones. Nothing when the wrist or those
/// knuckles are missing or degenerate.
std::optional<HandAxes> AxesFromJoints(int side, const BonePositions& bones, const std::array<bool, kBoneCount>& given);

/// Ratio of the recorded hand to the hand model: the lengths of the index, middle and ring
/// finger bones that are given, over the model's. 1 when none are given.
float HandScale(int side, const BonePositions& bones, const std::array<bool, kBoneCount>& given);

/// Fills the bones not `given` from the hand model at rest, turned by `axes`, scaled by
/// `scale` and placed so that the given knuckles (or the given wrist) fit: the forearm stub,
/// the thumb and pinky metacarpal bases, the wrist when missing.
BonePositions SynthesiseBones(int side, const BonePositions& bones, const std::array<bool, kBoneCount>& given,
                              const HandAxes& axes, float scale);

} // namespace sonotouch
