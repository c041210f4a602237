#include "explorers/common/EnterExitSounds.h"

#include "core/Colors.h"
#include "explorers/common/PerHandTouch.h"

namespace sonotouch {

void EnterExitSounds::Enter(HandSide s) const {
    if (s == -1) return;
    SetColor(*renderer, PerHandColour(s));
    *flags[s] = true;
    (*enter)->Play();
}

void EnterExitSounds::Leave(HandSide s) const {
    if (s == -1) return;
    PerHandColour(s); // checks the side
    *flags[s] = false;
    (*exit)->Play();
    SetColor(*renderer, PerHandFlagColour(flags));
}

} // namespace sonotouch
