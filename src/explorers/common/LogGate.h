#pragma once

namespace sonotouch {

/// Seconds between two frames whose region tables reach the debug log.
inline constexpr float kLogGatePeriod = 1.0f;

/// The log gate: once per frame, before the hands, it opens (`print_debug_log` set,
/// `last_time` = now) when at least `period` (one second unless the condition says otherwise)
/// passed since it last opened, and is shut otherwise. The views point at the component's own
/// fields. Main thread.
struct LogGate {
    bool* print_debug_log = nullptr;
    float* last_time = nullptr;
    float period = kLogGatePeriod; // seconds

    void Step(float now) const;
};

} // namespace sonotouch
