#pragma once

#include "platform/Mesh.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace sonotouch {

/// A bounding volume hierarchy (binned SAH) over the triangles of one mesh, in whatever frame
/// the positions are given (mesh colliders give world positions). Main thread only.
class TriangleBvh {
public:
    struct RayHit {
        float t = 0.0f;
        std::uint32_t triangle = 0; // index into the mesh's triangle list
        glm::vec3 normal{0.0f};     // unit, facing against the ray
    };
    struct Closest {
        glm::vec3 point{0.0f};
        float distanceSquared = 0.0f;
        std::uint32_t triangle = 0;
    };

    /// Builds over `indices` (three per triangle, each < positions.size(): checked by the caller).
    void Build(const std::vector<glm::vec3>& positions, const std::vector<std::uint32_t>& indices);
    /// Same triangles, moved vertices: recomputes the boxes without changing the tree.
    void Refit(const std::vector<glm::vec3>& positions);

    bool empty() const { return m_nodes.empty(); }
    Bounds bounds() const;
    std::size_t triangleCount() const { return m_order.size(); }

    /// Nearest hit with t in [0, tMax] on a triangle whose front (counter-clockwise) side faces
    /// the ray; triangles seen from behind are passed through. `direction` need not be unit.
    std::optional<RayHit> RaycastFront(glm::vec3 origin, glm::vec3 direction, float tMax) const;
    /// Number of triangles the ray (t > 0) crosses, front or back.
    int CountCrossings(glm::vec3 origin, glm::vec3 direction) const;
    /// Closest surface point to p; nothing when the tree is empty.
    std::optional<Closest> ClosestPoint(glm::vec3 p) const;
    /// Calls fn(a, b, c) for each triangle whose box overlaps `box`; stops when fn returns true.
    /// Returns whether some call returned true.
    template <class Fn>
    bool AnyInBox(const Bounds& box, Fn&& fn) const;

private:
    struct Node {
        glm::vec3 min;
        std::uint32_t first; // leaf: first triangle slot; inner: left child (right = first + 1)
        glm::vec3 max;
        std::uint32_t count; // leaf: triangle count; inner: 0
    };
    struct Tri {
        glm::vec3 v0, e1, e2;
    };

    void Rebuild(std::uint32_t node, std::uint32_t begin, std::uint32_t end, std::vector<glm::vec3>& centroids,
                 std::vector<Bounds>& boxes);
    void FillTriangles(const std::vector<glm::vec3>& positions);
    void RefitNodes();

    std::vector<Node> m_nodes;
    std::vector<Tri> m_tris;               // in leaf order
    std::vector<std::uint32_t> m_order;    // leaf slot -> triangle index
    std::vector<std::uint32_t> m_indices;  // the mesh's indices
};

template <class Fn>
bool TriangleBvh::AnyInBox(const Bounds& box, Fn&& fn) const {
    if (m_nodes.empty()) return false;
    std::uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& n = m_nodes[stack[--top]];
        if (n.min.x > box.max.x || n.min.y > box.max.y || n.min.z > box.max.z || n.max.x < box.min.x ||
            n.max.y < box.min.y || n.max.z < box.min.z) {
            continue;
        }
        if (n.count > 0) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                const Tri& t = m_tris[i];
                if (fn(t.v0, t.v0 + t.e1, t.v0 + t.e2)) return true;
            }
        } else if (top + 2 <= 64) {
            stack[top++] = n.first;
            stack[top++] = n.first + 1;
        }
    }
    return false;
}

} // namespace sonotouch
