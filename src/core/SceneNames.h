/*
 * Holds the object names that scene look-ups search for, so that components share one spelling.
 * The scene must use the same spelling, since FindSource throws when no object answers to the
 * name. FindPair takes a left and a right name in that order and stores the results at index 0 and
 * 1.
 */
#pragma once

namespace sonotouch::names {

// Scene objects the components look up by name.
inline constexpr const char* kLeftHand = "OVRCameraRig/TrackingSpace/LeftHandAnchor/OVRHandPrefab";
// Both hand paths end in the same object name, so the anchor segment is what tells right from
// left.
inline constexpr const char* kRightHand = "OVRCameraRig/TrackingSpace/RightHandAnchor/OVRHandPrefab";

inline constexpr const char* kDiagCheck = "Audio_diagcheck";
inline constexpr const char* kTriggerLeft = "Audio_trigger_left";
inline constexpr const char* kTriggerRight = "Audio_trigger_right";
inline constexpr const char* kGuideLeft = "Audio_guide_left";
inline constexpr const char* kGuideRight = "Audio_guide_right";
inline constexpr const char* kEnter = "Audio_enter";
inline constexpr const char* kExit = "Audio_exit";
inline constexpr const char* kTouchLeft0529 = "Audio_touch_left_0529";
inline constexpr const char* kTouchRight0529 = "Audio_touch_right_0529";
// RandomShapes binds this pair as its guidance sources.
inline constexpr const char* kDistanceLeft0529 = "Audio_distance_left_0529";
inline constexpr const char* kDistanceRight0529 = "Audio_distance_right_0529";
inline constexpr const char* kEdgeLeft0529 = "Audio_edge_left_0529";
inline constexpr const char* kEdgeRight0529 = "Audio_edge_right_0529";
inline constexpr const char* kCornerLeft0529 = "Audio_corner_left_0529";
inline constexpr const char* kCornerRight0529 = "Audio_corner_right_0529";
// The edge and corner names ending in _1 are different objects from those ending in _0529.
inline constexpr const char* kEdgeLeft1 = "Audio_edge_left_1";
inline constexpr const char* kEdgeRight1 = "Audio_edge_right_1";
inline constexpr const char* kCornerLeft1 = "Audio_corner_left_1";
inline constexpr const char* kCornerRight1 = "Audio_corner_right_1";
inline constexpr const char* kNohandLeft = "Audio_nohand_left";
inline constexpr const char* kNohandRight = "Audio_nohand_right";
inline constexpr const char* kHandLeft = "Audio_hand_left";
inline constexpr const char* kHandRight = "Audio_hand_right";
// These four mark the side with a final L or R, not with _left or _right.
inline constexpr const char* kWoodTapLeft = "woodTapL";
inline constexpr const char* kWoodTapRight = "woodTapR";
inline constexpr const char* kWoodRubLeft = "woodRubL";
inline constexpr const char* kWoodRubRight = "woodRubR";

} // namespace sonotouch::names
