/*
 * Rate-limits logging through a flag: with period 1, opened at 2, time 2.5 shuts it.
 */
#include "explorers/common/LogGate.h"

namespace sonotouch {

void LogGate::Step(float now) const {
    if (now - *last_time >= period) {
        *print_debug_log = true;
        *last_time = now;
    } else {
        *print_debug_log = false;
    }
}

} // namespace sonotouch
