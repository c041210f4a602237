#pragma once

#include "live/HandFeed.h"
#include "runtime/motion/MotionSource.h"

#include <memory>
#include <string>

namespace sonotouch {

/// A motion file as a live hand source: frame k takes the motion's hands and keys at k / fps,
/// exactly as `run` samples them; the live loop plays the frames on the clock. For trying a
/// condition without a tracker. Main thread only.
class MotionFeed final : public HandFeed {
public:
    /// InputError as `run --motion` (`namedBy` "--hands").
    explicit MotionFeed(std::string path);

    void Take(int frame, double time, int fps, FrameInput& out) override;
    std::string name() const override { return "motion:" + m_path; }
    std::string RecordJson() const override;
    double duration() const { return m_motion->duration(); }

private:
    std::string m_path;
    std::unique_ptr<MotionSource> m_motion;
};

} // namespace sonotouch
