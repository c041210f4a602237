/*
 * Replays a motion source to note key presses and the frames with poor tracking, then pairs the
 * space presses into timer trials. TrialsOf relies on the frame order in which SampleInputs lists
 * the keys.
 */
#include "report/InputTimeline.h"

namespace sonotouch {

InputTimeline SampleInputs(MotionSource& motion, long long frames, int fps) {
    InputTimeline t;
    for (long long k = 0; k < frames; ++k) {
        // As the run asks: both hands at frame k's time, then that frame's keys.
        for (int side = 0; side < 2; ++side) {
            const HandPose pose = motion.Sample(side, static_cast<double>(k) / fps);
            if (pose.initialised && pose.confident) continue;
            auto& spans = t.tracking[static_cast<std::size_t>(side)];
            const auto state = pose.initialised ? InputTimeline::Tracking::NotConfident : InputTimeline::Tracking::NotInitialised;
            // A span grows only if it ended at this very frame in the same state; a well tracked
            // frame or another state in between starts a new one.
            if (!spans.empty() && spans.back().end == k && spans.back().state == state) {
                spans.back().end = k + 1;
            } else {
                spans.push_back({k, k + 1, state});
            }
        }
        for (const std::string& key : motion.KeysDown(static_cast<int>(k), fps)) t.keys.push_back({k, key});
    }
    return t;
}

std::vector<Trial> TrialsOf(const std::vector<InputTimeline::KeyPress>& keys, long long frames, int fps) {
    std::vector<Trial> trials;
    for (const InputTimeline::KeyPress& p : keys) {
        if (p.key != "space") continue;
        if (trials.empty() || trials.back().stopFrame >= 0) {
            trials.push_back({p.frame, -1, 0.0});
        } else {
            Trial& t = trials.back();
            t.stopFrame = p.frame;
            // Started at frame 60 and stopped at 120 with 60 fps, this gives 119 / 60 - 1 = 0.983
            // s, not 1 s.
            t.duration = static_cast<double>(p.frame - 1) / fps - static_cast<double>(t.startFrame) / fps;
        }
    }
    if (!trials.empty() && trials.back().stopFrame < 0 && frames > 0) {
        trials.back().duration = static_cast<double>(frames - 1) / fps - static_cast<double>(trials.back().startFrame) / fps;
    }
    return trials;
}

} // namespace sonotouch
