#pragma once

#include "platform/hands/Bones.h"

#include <glm/glm.hpp>

#include <array>

namespace sonotouch {

/// World positions of the 24 bones, index = bone identifier.
using BonePositions = std::array<glm::vec3, kBoneCount>;

/// World positions of all bones of a hand (side 0 left, 1 right) from the wrist position
/// (metres), the hand rotation (Euler degrees, z then x then y) and the finger curl
/// (0 open … 1 fist, clamped; NaN counts as 0). At rotation 0 the fingers point to +z, the
/// palm faces −y and the thumb lies on the inner side (+x left, −x right). Layout and angles:
/// docs/hand-model.md. Any side other than 1 is placed as a left hand.
BonePositions PlaceHand(int side, glm::vec3 wrist, glm::vec3 eulerDegrees, float curl);

/// Core segment of a bone's capsule, world metres; start == end when the bones coincide.
struct BoneSegment {
    glm::vec3 start{0.0f};
    glm::vec3 end{0.0f};
};

/// The capsule core of `bone` in a posed hand: from the bone to its child, the wrist root
/// toward the middle knuckle, the forearm stub to the wrist, a tip over its last centimetre.
/// IndexError outside 0…23.
BoneSegment CapsuleSegment(const BonePositions& bones, int bone);

/// CapsuleSegment of every bone, index = bone identifier (one call for a whole hand: the
/// segments land in place instead of coming back one by one).
std::array<BoneSegment, kBoneCount> CapsuleSegments(const BonePositions& bones);

/// Capsule radius of a bone, metres. IndexError outside 0…23.
float BoneCapsuleRadius(int bone);

} // namespace sonotouch
