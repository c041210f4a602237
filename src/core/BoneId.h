#pragma once

#include "core/HandSide.h"

#include <array>
#include <string_view>

namespace sonotouch {

/// One hand-bone collider: the bone id for the left hand, id + 24 for the right, -1 otherwise.
using ContactId = int;

/// Bone identifiers of the tracked hand skeleton.
enum BoneId : int {
    Invalid = -1,
    Hand_WristRoot = 0,
    Hand_Start = 0,
    Hand_ForearmStub = 1,
    Hand_Thumb0 = 2,
    Hand_Thumb1 = 3,
    Hand_Thumb2 = 4,
    Hand_Thumb3 = 5,
    Hand_Index1 = 6,
    Hand_Index2 = 7,
    Hand_Index3 = 8,
    Hand_Middle1 = 9,
    Hand_Middle2 = 10,
    Hand_Middle3 = 11,
    Hand_Ring1 = 12,
    Hand_Ring2 = 13,
    Hand_Ring3 = 14,
    Hand_Pinky0 = 15,
    Hand_Pinky1 = 16,
    Hand_Pinky2 = 17,
    Hand_Pinky3 = 18,
    Hand_ThumbTip = 19,
    Hand_MaxSkinnable = 19,
    Hand_IndexTip = 20,
    Hand_MiddleTip = 21,
    Hand_RingTip = 22,
    Hand_PinkyTip = 23,
    Hand_End = 24,
};

/// The hand of a bone contact (id >= 0) and the bone's id within that hand.
constexpr HandSide ContactSide(ContactId c) { return c < Hand_End ? kLeft : kRight; }
constexpr int ContactBone(ContactId c) { return c < Hand_End ? c : c - Hand_End; }

/// Parses an exact, case-sensitive bone name (aliases Hand_Start and Hand_MaxSkinnable
/// included) to its id; FormatError for any other text.
int ParseBoneName(std::string_view name);

/// Bone sets the explorers sample, in order.
inline constexpr std::array<int, 5> kFingertips = {19, 20, 21, 22, 23};
inline constexpr std::array<int, 6> kSurfaceProbes = {19, 20, 21, 22, 23, 0};
inline constexpr std::array<int, 5> kEdgeCornerSamples = {19, 20, 20, 22, 23};
inline constexpr int kDiagonalPointer = Hand_IndexTip;
inline constexpr int kIndexKnuckle = Hand_Index3;

/// Finger numbers of the pinch query.
inline constexpr int kThumbFinger = 0;
inline constexpr int kIndexFinger = 1;
inline constexpr int kMiddleFinger = 2;

} // namespace sonotouch
