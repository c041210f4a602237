#include "explorers/common/PerHandTouch.h"

#include "core/Colors.h"

#include <stdexcept>
#include <string>

namespace sonotouch {

glm::vec4 PerHandColour(HandSide s) {
    if (s != kLeft && s != kRight) throw std::logic_error("PerHandColour(): hand side " + std::to_string(s));
    return s == kLeft ? colors::kBlue : colors::kGreen;
}

glm::vec4 PerHandFlagColour(PerHand<bool> flags) {
    if (*flags[kLeft]) return colors::kBlue;
    if (*flags[kRight]) return colors::kGreen;
    return colors::kWhite;
}

void PerHandTouch::Enter(HandSide s) const {
    if (s == -1) return;
    const glm::vec4 colour = PerHandColour(s);
    if (repeatGuard && *flags[s]) return;
    SetColor(*renderer, colour);
    *flags[s] = true;
    (*sources[s])->Play();
}

void PerHandTouch::Leave(HandSide s) const {
    if (s == -1) return;
    PerHandColour(s); // checks the side
    *flags[s] = false;
    (*sources[s])->Stop();
    SetColor(*renderer, PerHandFlagColour(flags));
}

} // namespace sonotouch
