#include "report/InputTimeline.h"

namespace sonotouch {

InputTimeline SampleInputs(const MotionFile& motion, long long frames, int fps) {
    InputTimeline t;
    for (int side = 0; side < 2; ++side) {
        auto& spans = t.tracking[static_cast<std::size_t>(side)];
        for (long long k = 0; k < frames; ++k) {
            const HandPose pose = SampleHand(motion, side, static_cast<double>(k) / fps);
            if (pose.initialised && pose.confident) continue;
            const auto state = pose.initialised ? InputTimeline::Tracking::NotConfident : InputTimeline::Tracking::NotInitialised;
            if (!spans.empty() && spans.back().end == k && spans.back().state == state) {
                spans.back().end = k + 1;
            } else {
                spans.push_back({k, k + 1, state});
            }
        }
    }
    for (long long k = 0; k < frames; ++k) {
        for (const std::string& key : KeysDown(motion, static_cast<int>(k), fps)) t.keys.push_back({k, key});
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
            t.duration = static_cast<double>(p.frame - 1) / fps - static_cast<double>(t.startFrame) / fps;
        }
    }
    if (!trials.empty() && trials.back().stopFrame < 0 && frames > 0) {
        trials.back().duration = static_cast<double>(frames - 1) / fps - static_cast<double>(trials.back().startFrame) / fps;
    }
    return trials;
}

} // namespace sonotouch
