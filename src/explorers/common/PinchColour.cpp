/*
 * Picks the shape's colour from two middle-finger pinches; the holding hand is tested first, so it
 * freezes the colour even when both hands pinch.
 */
#include "explorers/common/PinchColour.h"

#include "core/Colors.h"

namespace sonotouch {

void PinchColour::Run(const HandArray& m_hands, const Ref<Renderer>& renderer) const {
    if (IsPinching(m_hands.at(static_cast<std::size_t>(holding)), kMiddleFinger)) return;
    if (IsPinching(m_hands.at(static_cast<std::size_t>(painting)), kMiddleFinger)) {
        SetColor(renderer, colors::kYellow);
        return;
    }
    const glm::vec4 now = GetColor(renderer);
    if (ColorEquals(now, colors::kRed) || ColorEquals(now, colors::kYellow)) SetColor(renderer, colors::kWhite);
}

} // namespace sonotouch
