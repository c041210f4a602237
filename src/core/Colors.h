#pragma once

#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

namespace sonotouch {

class Renderer;

namespace colors {
inline constexpr glm::vec4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr glm::vec4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr glm::vec4 kBlue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// (255, 235, 4) / 255, not (1, 1, 0).
inline constexpr glm::vec4 kYellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
inline constexpr glm::vec4 kCyan{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr glm::vec4 kMagenta{1.0f, 0.0f, 1.0f, 1.0f};
} // namespace colors

/// Colours are equal when the squared component differences sum below 1e-10.
bool ColorEquals(glm::vec4 a, glm::vec4 b);

/// Sets the colour of the renderer's material (shared with every renderer using it).
void SetColor(const Ref<Renderer>& renderer, glm::vec4 color);
glm::vec4 GetColor(const Ref<Renderer>& renderer);

} // namespace sonotouch
