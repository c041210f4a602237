#pragma once

#include <array>

namespace sonotouch {

inline constexpr int kBoneCount = 24;
inline constexpr int kFingerCount = 5;

/// Bone names of the tracked hand skeleton, index = bone identifier.
const std::array<const char*, kBoneCount>& BoneNames();

/// Parent bone of each bone (-1 for the wrist root); the capsule of a bone runs to its child.
int BoneParent(int bone);

} // namespace sonotouch
