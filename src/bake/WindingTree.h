#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace sonotouch {

class Mesh;

/// Bounding-volume hierarchy over a mesh's triangles for offline baking: closest-surface
/// distance and the generalised winding number (Barill et al. 2018, "Fast Winding Numbers
/// for Soups and Clouds"). Built once, then read-only: any number of threads may query it.
class WindingTree {
public:
    /// Copies the mesh's triangles (model frame); std::logic_error on an index past the vertices.
    explicit WindingTree(const Mesh& mesh);

    /// Unsigned distance from p to the nearest triangle, model units; +inf without triangles.
    double Distance(glm::dvec3 p) const;

    /// Winding number at p: about 1 inside a closed outward-wound surface, 0 outside, 1/2 on it;
    /// overlapping closed parts add up, small holes only blur it near the hole.
    double WindingNumber(glm::dvec3 p) const;

    std::size_t TriangleCount() const { return m_a.size(); }

private:
    struct Node {
        glm::dvec3 min{0.0}, max{0.0};
        glm::dvec3 areaNormal{0.0}; // sum of the triangles' area vectors (outward)
        glm::dvec3 centre{0.0};     // area-weighted centroid
        double radius = 0.0;        // of the ball about centre holding every corner
        std::uint32_t first = 0;    // leaf: first triangle; inner: index of the right child
        std::uint32_t count = 0;    // triangles in a leaf, 0 for an inner node
    };

    std::uint32_t Build(std::uint32_t first, std::uint32_t count);
    double WindingNumber(std::uint32_t node, glm::dvec3 p) const;

    std::vector<glm::dvec3> m_a, m_b, m_c;
    std::vector<Node> m_nodes;
};

/// Closest point to p on triangle (a, b, c); a degenerate triangle gives a point of its hull.
glm::dvec3 ClosestOnTriangle(glm::dvec3 p, glm::dvec3 a, glm::dvec3 b, glm::dvec3 c);

/// Signed solid angle of triangle (a, b, c) seen from p, over 4π: positive when p lies on the
/// side the counter-clockwise normal points away from; 0 when p lies in the triangle's plane.
double TriangleWinding(glm::dvec3 p, glm::dvec3 a, glm::dvec3 b, glm::dvec3 c);

} // namespace sonotouch
