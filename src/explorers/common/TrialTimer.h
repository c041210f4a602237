#pragma once

namespace sonotouch {

class Keyboard;
struct FrameClock;

/// What the elapsed time does while a trial runs.
enum class TrialTimerRule {
    /// The explorers: `deltatime` is set once, when the press that ends the trial comes.
    MeasureOnStop,
    /// The readouts: `deltatime` follows the clock every frame while running and keeps the
    /// value of the frame before the stopping press.
    FollowWhileRunning,
};

/// The trial timer on the space bar: each press toggles between idle and running. The views
/// point at the component's own fields (`record_time`, `starttime`, `deltatime`), built for
/// each call. Main thread.
struct TrialTimer {
    bool* record_time = nullptr;
    float* starttime = nullptr;
    float* deltatime = nullptr;
    TrialTimerRule rule = TrialTimerRule::MeasureOnStop;

    /// One frame: `spaceDown` is this frame's key-down of the space bar, `now` the frame clock.
    void Step(bool spaceDown, float now) const;
    /// Step with the scene's keyboard and clock.
    void Step(const Keyboard& input, const FrameClock& time) const;
};

/// The key that starts and stops a trial.
inline constexpr const char* kTrialKey = "space";

} // namespace sonotouch
