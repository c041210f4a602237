#pragma once

#include "import/Recording.h"

#include <array>
#include <cstddef>
#include <string>

namespace sonotouch {

// Each reader hands its frames to `sink` in time order, times counted from the first frame.

/// LeapJS frame JSON (`frames`, each with `timestamp` µs, `hands` and `pointables`),
/// millimetres, y up, z toward the user; joint table in docs/import.md. `unitScale` turns the
/// file's numbers into metres (0.001 for its millimetres). Read as a stream: one frame is held
/// at a time. InputError with the JSON pointer, or the line and column of a syntax error.
void ReadLeapRecording(const std::string& path, float unitScale, const FrameSink& sink);

inline constexpr std::size_t kOpenXrJointCount = 26;
inline constexpr std::size_t kWebXrJointCount = 25;

/// OpenXR hand joints as CSV: t, hand, active, confidence and x, y, z of the 26 joints of
/// XR_EXT_hand_tracking ("palm.x" … "little_tip.z"), in an OpenXR reference space (y up, z
/// toward the user); `unitScale` to metres. The palm and metacarpals may be missing or empty
/// (25-joint and 21-landmark layouts). InputError with the line and column.
void ReadOpenXrRecording(const std::string& path, float unitScale, const FrameSink& sink);

/// WebXR hand joints as CSV, as the live page records them: t, hand and x, y, z of the 25
/// XRHand joints ("wrist.x" … "pinky-finger-tip.z"), in a WebXR reference space (y up, z
/// toward the user); a row with every joint empty is a hand out of view. The metacarpals may
/// be missing or empty, as in the OpenXR CSV. InputError with the line and column.
void ReadWebXrRecording(const std::string& path, float unitScale, const FrameSink& sink);

/// A plain CSV of the 24 bones per frame and hand in world axes: t, hand, confidence,
/// "Hand_WristRoot.x" … "Hand_PinkyTip.z"; `unitScale` to metres. A row whose bone fields are
/// all empty is a hand out of view; any other empty bone field is an input error.
void ReadBoneCsvRecording(const std::string& path, float unitScale, const FrameSink& sink);

/// Sets the bone of OpenXR joint `joint` (XrHandJointEXT order, 0 … 25) to `world` (already
/// in world axes and metres); the joints we have no bone for (palm, four metacarpals) are
/// passed over. For one live frame as for a file's rows.
void AddOpenXrJoint(RecordedHand& hand, std::size_t joint, glm::vec3 world);

/// The OpenXR joint names of the CSV columns, in XrHandJointEXT order.
const std::array<const char*, kOpenXrJointCount>& OpenXrJointNames();

/// Sets the bone of WebXR joint `joint` (XRHand order, 0 wrist … 24 pinky-finger-tip), as
/// AddOpenXrJoint does: WebXR's joints are OpenXR's without the palm.
void AddWebXrJoint(RecordedHand& hand, std::size_t joint, glm::vec3 world);

/// The WebXR joint names (XRHandJoint), in XRHand order.
const std::array<const char*, kWebXrJointCount>& WebXrJointNames();

} // namespace sonotouch
