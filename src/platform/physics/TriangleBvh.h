#pragma once

#include "platform/assets/Mesh.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace sonotouch {

/// A four-wide bounding volume hierarchy (binned SAH, then collapsed) over the triangles of one
/// mesh, in whatever frame the positions are given (mesh colliders give the mesh's own frame,
/// so that moving the collider costs no rebuild).
/// Triangles sit in leaf order, four to a packet, so a ray meets four boxes or four triangles
/// per step. Main thread only.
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
    /// Positions must be finite (std::logic_error otherwise): inf and NaN break every box test.
    void Build(const std::vector<glm::vec3>& positions, const std::vector<std::uint32_t>& indices);
    /// The built tree (its nodes with their boxes and the order of its triangles, not their
    /// corners), for a cached copy of the mesh; empty for an empty tree. Adopt takes it back.
    std::vector<std::uint32_t> Image() const;
    /// The tree Build made over the same positions and indices, from an Image() of it: the
    /// corners are taken from the positions, the boxes from the image (a copy's checksum vouches
    /// for them). False, and the tree left empty, when the image is of another version or does
    /// not hold each triangle exactly once in a well-formed tree. Finite positions only, as for
    /// Build.
    bool Adopt(const std::vector<std::uint32_t>& image, const std::vector<glm::vec3>& positions,
               const std::vector<std::uint32_t>& indices);
    /// Bumped whenever Build's result or Image()'s layout changes: older images are refused.
    static constexpr std::uint32_t kImageVersion = 1;

    /// Same triangles, moved vertices: recomputes the boxes without changing the tree.
    /// Finite positions only, as for Build.
    void Refit(const std::vector<glm::vec3>& positions);

    bool empty() const { return m_nodes.empty(); }
    Bounds bounds() const { return m_bounds; }
    static constexpr float kNoBound = std::numeric_limits<float>::infinity();
    std::size_t triangleCount() const { return m_indices.size() / 3; }

    /// Nearest hit with t in [0, tMax] on a triangle whose front (counter-clockwise) side faces
    /// the ray; triangles seen from behind are passed through. `direction` need not be unit.
    std::optional<RayHit> RaycastFront(glm::vec3 origin, glm::vec3 direction, float tMax) const;
    /// Number of triangles the ray (t > 0) crosses, front or back.
    int CountCrossings(glm::vec3 origin, glm::vec3 direction) const;
    /// Closest surface point to p; nothing when the tree is empty. With `below`, only a point
    /// nearer than that distance: nothing when there is none (the search skips what lies
    /// farther).
    std::optional<Closest> ClosestPoint(glm::vec3 p, float below = kNoBound) const;
    /// Closest point to `p` of the surface placed at linear · x + translation (any affine
    /// placement, non-uniform scale and shear included), measured and returned in the placed
    /// frame; nothing when the tree is empty, or nothing nearer than `below` is.
    std::optional<Closest> ClosestPointPlaced(glm::vec3 p, const glm::mat3& linear, glm::vec3 translation,
                                              float below = kNoBound) const;
    /// Calls fn(a, b, c) for each triangle whose box overlaps `box`; stops when fn returns true.
    /// Returns whether some call returned true.
    template <class Fn>
    bool AnyInBox(const Bounds& box, Fn&& fn) const;

private:
    /// Four child boxes side by side (min x, y, z then max x, y, z, four lanes each) and what
    /// each child is: count 0 an inner node `child`, count > 0 a leaf of `count` triangles from
    /// slot `child` (a multiple of four), child kNoChild an unused lane with an inverted box.
    struct alignas(16) Node {
        float box[24];
        std::uint32_t child[4];
        std::uint32_t count[4];
    };
    /// Four triangles as corner, two edges and e1 x e2, one lane each; unused lanes are
    /// degenerate (zero edges).
    struct alignas(16) Packet {
        float v0[3][4];
        float e1[3][4];
        float e2[3][4];
        float n[3][4];
    };
    static constexpr std::uint32_t kNoChild = 0xffffffffu;
    // Binary depth is capped at 56, so a wide node pushes at most 3 more entries per level.
    static constexpr int kStackSize = 256;

    /// The nearest-first search both closest-point queries share: `place(v)` puts a corner
    /// where it is measured, `boxDistanceSquared(box, lane)` bounds a child box from below.
    template <class Place, class BoxBound>
    std::optional<Closest> SearchClosest(glm::vec3 p, Place place, BoxBound boxDistanceSquared, float below) const;

    void FillPackets(const std::vector<glm::vec3>& positions);
    void RefitNodes();
    void Corners(std::uint32_t slot, glm::vec3& a, glm::vec3& b, glm::vec3& c) const;

    std::vector<Node> m_nodes;            // children after their parent; root first
    std::vector<Packet> m_packets;        // in leaf order
    std::vector<std::uint32_t> m_order;   // slot -> triangle index (unused lanes repeat a neighbour)
    std::vector<std::uint32_t> m_indices; // the mesh's indices
    Bounds m_bounds;
};

inline void TriangleBvh::Corners(std::uint32_t slot, glm::vec3& a, glm::vec3& b, glm::vec3& c) const {
    const Packet& p = m_packets[slot / 4];
    const std::uint32_t l = slot % 4;
    a = {p.v0[0][l], p.v0[1][l], p.v0[2][l]};
    b = a + glm::vec3(p.e1[0][l], p.e1[1][l], p.e1[2][l]);
    c = a + glm::vec3(p.e2[0][l], p.e2[1][l], p.e2[2][l]);
}

template <class Fn>
bool TriangleBvh::AnyInBox(const Bounds& box, Fn&& fn) const {
    if (m_nodes.empty()) return false;
    std::uint32_t stack[kStackSize];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& n = m_nodes[stack[--top]];
        for (int k = 0; k < 4; ++k) {
            if (n.child[k] == kNoChild) continue;
            if (n.box[k] > box.max.x || n.box[4 + k] > box.max.y || n.box[8 + k] > box.max.z ||
                n.box[12 + k] < box.min.x || n.box[16 + k] < box.min.y || n.box[20 + k] < box.min.z) {
                continue;
            }
            if (n.count[k] > 0) {
                for (std::uint32_t s = n.child[k]; s < n.child[k] + n.count[k]; ++s) {
                    glm::vec3 a, b, c;
                    Corners(s, a, b, c);
                    if (fn(a, b, c)) return true;
                }
            } else if (top < kStackSize) {
                stack[top++] = n.child[k];
            }
        }
    }
    return false;
}

} // namespace sonotouch
