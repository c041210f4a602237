#pragma once

#include "platform/hands/HandPose.h"

#include <array>
#include <string>
#include <vector>

namespace sonotouch {

/// What one live frame takes from its hand source: both hands' poses as the source last knew
/// them and the keys pressed since the last frame.
struct FrameInput {
    std::array<HandPose, 2> hands;
    std::vector<std::string> keys;
};

/// A live hand source (OSC from a tracker bridge, a motion file on the clock). Main thread:
/// Take, once per frame, never blocking; a source may gather on a thread of its own.
class HandFeed {
public:
    virtual ~HandFeed() = default;
    /// The input of frame `frame` at `time` seconds (k / fps).
    virtual void Take(int frame, double time, int fps, FrameInput& out) = 0;
    /// How run.json and the status line name the source: "osc:127.0.0.1:9000", "motion:FILE".
    virtual std::string name() const = 0;
    /// run.json's record of the source: one JSON object (what it dropped and why, ...).
    virtual std::string RecordJson() const = 0;
    /// One line of what was dropped since the last call, empty when nothing was: the live loop
    /// prints it at most once a second.
    virtual std::string DropsSince() { return {}; }
};

} // namespace sonotouch
