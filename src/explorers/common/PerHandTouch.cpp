/*
 * Keeps one touch flag per hand and derives the shape's colour and touch sound from enter and
 * leave events.
 */
#include "explorers/common/PerHandTouch.h"

#include "core/Colors.h"


namespace sonotouch {

glm::vec4 PerHandColour(HandSide s) {
    return s == kLeft ? colors::kBlue : colors::kGreen;
}

glm::vec4 PerHandFlagColour(PerHand<bool> flags) {
    if (*flags[kLeft]) return colors::kBlue;
    if (*flags[kRight]) return colors::kGreen;
    return colors::kWhite;
}

void PerHandTouch::Enter(int s) const {
    if (s == -1) return;
    const HandSide h = HandSideOf(s);
    const glm::vec4 colour = PerHandColour(h);
    if (repeatGuard && *flags[h]) return;
    SetColor(*renderer, colour);
    *flags[h] = true;
    (*sources[h])->Play();
}

void PerHandTouch::Leave(int s) const {
    if (s == -1) return;
    const HandSide h = HandSideOf(s);
    *flags[h] = false;
    (*sources[h])->Stop();
    // The flag must already be cleared here, or a leaving left hand would keep the shape blue even
    // with the right one inside.
    SetColor(*renderer, PerHandFlagColour(flags));
}

} // namespace sonotouch
