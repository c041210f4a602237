#pragma once

#include "live/Osc.h"
#include "live/UdpSocket.h"
#include "platform/hands/HandPose.h"

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

/// One tracker frame as the live OSC input takes it (docs/live.md): a bundle with each hand's
/// message (active, confidence 1 or 0 as it is confident, then the 26 OpenXR joints in the
/// tracker's axes: z toward the user) and a message per key. The joints we have no bone for
/// (palm, four metacarpals) lie halfway between the wrist and the finger's first bone; the
/// orientations are the identity.
void WriteTrackerFrame(OscWriter& out, std::uint64_t timeTag, const std::array<HandPose, 2>& hands, const std::vector<std::string>& keys);

struct SendOscOptions {
    std::string motion;
    UdpEndpoint to{"127.0.0.1", 9000};
    int rate = 90;                  // tracker frames per second
    std::optional<double> duration; // default: the motion's length
    const std::atomic<int>* stop = nullptr;
};

/// `sonotouch send-osc`: plays a motion as a tracker bridge would, frame i at i / rate on the
/// clock; the bundles sent. InputError as `run --motion`, or for a host that does not resolve.
long long SendMotionAsOsc(const SendOscOptions& options);

} // namespace sonotouch
