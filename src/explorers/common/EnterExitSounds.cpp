/*
 * Turns index-knuckle answers into changes of flag, colour and sound for one hand.
 */
#include "explorers/common/EnterExitSounds.h"

#include "core/Colors.h"
#include "explorers/common/PerHandTouch.h"

namespace sonotouch {

void EnterExitSounds::Enter(int s) const {
    if (s == -1) return;
    const HandSide h = HandSideOf(s);
    SetColor(*renderer, PerHandColour(h));
    *flags[h] = true;
    (*enter)->Play();
}

void EnterExitSounds::Leave(int s) const {
    if (s == -1) return;
    const HandSide h = HandSideOf(s);
    *flags[h] = false;
    (*exit)->Play();
    // Must follow the clearing of the flag, or the leaving hand would still count in the colour.
    SetColor(*renderer, PerHandFlagColour(flags));
}

} // namespace sonotouch
