#pragma once

#include <glm/glm.hpp>

#include <array>
#include <vector>

namespace sonotouch {

class BoxCollider;

/// Sign pattern of corner k in the diagonal corner order: corners k and k + 4 are the ends
/// of one space diagonal (they differ in all three signs).
inline constexpr std::array<glm::vec3, 8> kDiagonalCornerSigns = {{
    {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1},
}};

/// The box collider's eight corners in diagonal corner order, transformed once to world
/// coordinates with the full pose of the collider's object.
std::vector<glm::vec3> DiagonalCorners(const BoxCollider& box);

} // namespace sonotouch
