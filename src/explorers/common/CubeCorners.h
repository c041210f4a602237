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

/// Sign pattern of corner k in the ring corner order: 0-3 go around the face at -y, 4-7
/// around the face at +y, and corner k + 4 lies straight above corner k.
inline constexpr std::array<glm::vec3, 8> kRingCornerSigns = {{
    {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1},
}};

/// The twelve edges of a cube in ring corner order: the lower ring, the upper ring, then the
/// four vertical edges.
inline constexpr std::array<std::array<int, 2>, 12> kRingCubeEdges = {{
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
}};

/// The box collider's eight corners in diagonal corner order, transformed once to world
/// coordinates with the full pose of the collider's object.
std::vector<glm::vec3> DiagonalCorners(const BoxCollider& box);
/// The same corners in ring corner order.
std::vector<glm::vec3> RingCorners(const BoxCollider& box);

} // namespace sonotouch
