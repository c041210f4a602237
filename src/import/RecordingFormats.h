#pragma once

#include "import/Recording.h"

#include <string>

namespace sonotouch {

// Each reader hands its frames to `sink` in time order, times counted from the first frame.

/// LeapJS frame JSON (`frames`, each with `timestamp` µs, `hands` and `pointables`),
/// millimetres, y up, z toward the user; joint table in docs/import.md. `unitScale` turns the
/// file's numbers into metres (0.001 for its millimetres). Read as a stream: one frame is held
/// at a time. InputError with the JSON pointer, or the line and column of a syntax error.
void ReadLeapRecording(const std::string& path, float unitScale, const FrameSink& sink);

/// OpenXR hand joints as CSV: t, hand, active, confidence and x, y, z of the 26 joints of
/// XR_EXT_hand_tracking ("palm.x" … "little_tip.z"), in an OpenXR reference space (y up, z
/// toward the user); `unitScale` to metres. InputError with the line and column.
void ReadOpenXrRecording(const std::string& path, float unitScale, const FrameSink& sink);

/// A plain CSV of the 24 bones per frame and hand in world axes: t, hand, confidence,
/// "Hand_WristRoot.x" … "Hand_PinkyTip.z"; `unitScale` to metres. A row whose bone fields are
/// all empty is a hand out of view; any other empty bone field is an input error.
void ReadBoneCsvRecording(const std::string& path, float unitScale, const FrameSink& sink);

/// Sets the bone of OpenXR joint `joint` (XrHandJointEXT order, 0 … 25) to `world` (already
/// in world axes and metres); the joints we have no bone for (palm, four metacarpals) are
/// passed over. For one live frame as for a file's rows.
void AddOpenXrJoint(RecordedHand& hand, std::size_t joint, glm::vec3 world);

/// The OpenXR joint names of the CSV columns, in XrHandJointEXT order.
const std::array<const char*, 26>& OpenXrJointNames();

} // namespace sonotouch
