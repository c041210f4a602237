#pragma once

#include "runtime/motion/MotionSource.h"

#include <array>
#include <string>
#include <vector>

namespace sonotouch {

/// What the run's hands and keyboard did, frame by frame, as the run sampled its motion:
/// keys down per frame (KeysDown) and the spans of lost or uninitialised tracking
/// (SampleHand at frame k / fps).
struct InputTimeline {
    struct KeyPress {
        long long frame = 0;
        std::string key;
    };
    enum class Tracking { NotInitialised, NotConfident };
    /// Frames [begin, end) in which a hand's tracking was in `state`.
    struct Span {
        long long begin = 0;
        long long end = 0;
        Tracking state = Tracking::NotConfident;
    };
    std::vector<KeyPress> keys;
    std::array<std::vector<Span>, 2> tracking; // index HandSide
};

/// The timeline of `frames` frames at `fps`, read frame by frame in the run's order (a CSV
/// motion streams, so memory grows only with the spans and presses). InputError as the
/// source's Sample.
InputTimeline SampleInputs(MotionSource& motion, long long frames, int fps);

/// A trial of the space-bar timer: started by one press, stopped by the next. `duration` is
/// what the timer holds after the stop: the time of the frame before the stop press minus
/// the start press's frame time; a trial still running at the end runs to the last frame.
struct Trial {
    long long startFrame = 0;
    long long stopFrame = -1; // -1: still running when the run ended
    double duration = 0.0;
};

/// The trials of the space presses among `keys` in a run of `frames` frames at `fps`.
std::vector<Trial> TrialsOf(const std::vector<InputTimeline::KeyPress>& keys, long long frames, int fps);

} // namespace sonotouch
