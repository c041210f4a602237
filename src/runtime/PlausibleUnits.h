#pragma once

#include <glm/glm.hpp>

#include <optional>
#include <string>

namespace sonotouch {

/// Hands farther than this from the world origin (metres) are taken for a unit mistake: the
/// user stands at the origin, and millimetres put a hand hundreds of metres away.
inline constexpr float kMaxHandDistance = 10.0f;

/// Nothing when `p` (metres) lies within kMaxHandDistance of the origin; otherwise what a
/// message should say was expected, with the unit the numbers look like. `handSize` is the
/// largest distance of a bone from the wrist in the same units (negative when unknown): about
/// 0.2 in metres, 20 in centimetres, 200 in millimetres.
std::optional<std::string> ImplausiblePosition(glm::vec3 p, float handSize = -1.0f);

} // namespace sonotouch
