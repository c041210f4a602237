#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sonotouch {

class GameObject;
class Mesh;

/// A kd-tree over vertices in their mesh's frame, for the nearest-vertex distance of the mesh
/// placed at any pose: the query point goes into the mesh's frame and the per-axis scale stays
/// in the metric, so one tree serves every position, rotation and (non-uniform, mirroring)
/// scale. Answers bit for bit what NearestVertexDistance answers over the same vertices: each
/// distance comes from the same kernel, and a box is skipped only when a bound that float
/// rounding cannot undercut shows none of its vertices can be nearer. Main thread only.
class VertexIndex {
public:
    /// Indexes the vertices (copied; vertices that are not finite never win, so are left out).
    void Build(std::span<const glm::vec3> vertices);
    /// As NearestVertexDistance(the indexed vertices, position, rotation, scale, point).
    float Distance(glm::vec3 position, glm::quat rotation, glm::vec3 scale, glm::vec3 point) const;
    std::size_t size() const { return m_points.size(); }

private:
    struct Node {
        glm::vec3 lo{0.0f}, hi{0.0f};  // tight box of the node's vertices, mesh frame
        std::uint32_t first = 0, count = 0; // vertices in m_points
        std::uint32_t right = 0;       // inner node: second child (the first follows the node); 0 for a leaf
    };
    std::uint32_t BuildNode(std::uint32_t first, std::uint32_t count, int depth);

    std::vector<glm::vec3> m_points; // finite vertices in leaf order
    std::vector<Node> m_nodes;       // root first, depth first
};

/// Mesh_distance_vertices through a VertexIndex of the shape's mesh, rebuilt only when the
/// mesh changes: another mesh, or the same one with another version, vertex count or vertex
/// storage (replace the vertices, or bump Mesh::version after changing them in place). The
/// pose is read on every call. A copy starts without an index. Main thread only.
class MeshVertexIndex {
public:
    MeshVertexIndex() = default;
    MeshVertexIndex(const MeshVertexIndex&) {}
    MeshVertexIndex& operator=(const MeshVertexIndex&) {
        m_mesh.reset();
        return *this;
    }

    /// Same result and errors as Mesh_distance_vertices(shape, point).
    float Distance(const GameObject& shape, glm::vec3 point);
    /// How often the index was built (a rebuild is the slow step).
    int builds() const { return m_builds; }

private:
    std::shared_ptr<const Mesh> m_mesh;
    unsigned m_version = 0;
    std::size_t m_count = 0;
    const glm::vec3* m_data = nullptr;
    VertexIndex m_index;
    int m_builds = 0;
};

} // namespace sonotouch
