/*
 * Toggles a trial on each space press and keeps its elapsed time by one of two rules.
 */
#include "explorers/common/TrialTimer.h"

#include "platform/scene/FrameClock.h"
#include "platform/scene/Keyboard.h"

namespace sonotouch {

void TrialTimer::Step(bool spaceDown, float now) const {
    if (spaceDown) {
        if (*record_time) {
            *record_time = false;
            // A trial started at 10 and stopped at 12.5 leaves 2.5 here.
            if (rule == TrialTimerRule::MeasureOnStop) *deltatime = now - *starttime;
        } else {
            *record_time = true;
            *starttime = now;
            // This writes zero at once, replacing the previous trial's time.
            if (rule == TrialTimerRule::FollowWhileRunning) *deltatime = now - *starttime;
        }
    } else if (*record_time && rule == TrialTimerRule::FollowWhileRunning) {
        *deltatime = now - *starttime;
    }
}

void TrialTimer::Step(const Keyboard& input, const FrameClock& time) const {
    Step(input.GetKeyDown(kTrialKey), time.time);
}

} // namespace sonotouch
