#pragma once

#include "import/Recording.h"

#include <string>

namespace sonotouch {

/// LeapJS frame JSON (`frames`, each with `timestamp` µs, `hands` and `pointables`),
/// millimetres, y up, z toward the user; joint table in docs/import.md. `unitScale` turns the
/// file's numbers into metres (0.001 for its millimetres). InputError with the JSON pointer.
Recording ReadLeapRecording(const std::string& path, float unitScale);

/// OpenXR hand joints as CSV: t, hand, active, confidence and x, y, z of the 26 joints of
/// XR_EXT_hand_tracking ("palm.x" … "little_tip.z"), in an OpenXR reference space (y up, z
/// toward the user); `unitScale` to metres. InputError with the line and column.
Recording ReadOpenXrRecording(const std::string& path, float unitScale);

/// A plain CSV of the 24 bones per frame and hand in world axes: t, hand, confidence,
/// "Hand_WristRoot.x" … "Hand_PinkyTip.z"; `unitScale` to metres.
Recording ReadBoneCsvRecording(const std::string& path, float unitScale);

/// The OpenXR joint names of the CSV columns, in XrHandJointEXT order.
const std::array<const char*, 26>& OpenXrJointNames();

} // namespace sonotouch
