/*
 * Answers nearest-vertex distance queries by walking a tree of boxes instead of testing every
 * vertex. Build copies the finite vertices and BuildNode reorders them in place, so each node
 * covers one contiguous run. Distance moves the query point into the unscaled mesh frame, visits
 * the nearer child first and skips boxes that cannot beat the best squared distance so far; leaves
 * go to the shared distance kernel. MeshVertexIndex keeps one such tree for a mesh and rebuilds it
 * when the mesh differs from the recorded one.
 */
#include "geometry/VertexIndex.h"

#include "geometry/VertexDistance.h"
#include "platform/base/Errors.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace sonotouch {
namespace {

constexpr std::uint32_t kLeafSize = 16;
constexpr int kMaxDepth = 48;
// Inner nodes lie at depths 0 to 47 and the walk leaves at most one sibling waiting per level, so
// 48 entries suffice. Raise this together with kMaxDepth.
constexpr int kStackSize = kMaxDepth + 2;
// A box is skipped only when its bound, shrunk by far more than the few roundings that could
// separate it from a vertex's own distance, still cannot beat the best so far.
constexpr float kBoundShrink = 1.0f - 1.0f / 262144.0f;

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// Gap along one axis between q and the scaled slab [lo, hi]. Rounding is monotone, so every
/// vertex's v·s − q lies at least this far from 0.
float Gap(float lo, float hi, float s, float q) {
    // A negative scale swaps the ends: lo 1, hi 3 and s -2 give the slab [-6, -2], so q = 0 has a
    // gap of 2.
    const float a = lo * s, b = hi * s;
    const float mn = a < b ? a : b, mx = a < b ? b : a;
    if (q < mn) return mn - q;
    if (q > mx) return q - mx;
    return 0.0f;
}

} // namespace

void VertexIndex::Build(std::span<const glm::vec3> vertices) {
    m_points.clear();
    m_nodes.clear();
    m_points.reserve(vertices.size());
    for (glm::vec3 v : vertices) {
        if (Finite(v)) m_points.push_back(v);
    }
    if (m_points.empty()) return;
    // Only an estimate: 40 vertices reserve 5 nodes but split into four leaves of 10, which makes
    // 7, so the vector may still grow during the build.
    m_nodes.reserve(2 * (m_points.size() / kLeafSize) + 1);
    BuildNode(0, static_cast<std::uint32_t>(m_points.size()), 0);
}

std::uint32_t VertexIndex::BuildNode(std::uint32_t first, std::uint32_t count, int depth) {
    const auto at = static_cast<std::uint32_t>(m_nodes.size());
    // The slot is taken before the children are built, which puts the first child at at + 1. The
    // node is filled in a local because the recursion can reallocate m_nodes and would leave a
    // reference dangling.
    m_nodes.emplace_back();
    Node node;
    node.first = first;
    node.count = count;
    node.lo = node.hi = m_points[first];
    for (std::uint32_t i = first + 1; i < first + count; ++i) {
        node.lo = glm::min(node.lo, m_points[i]);
        node.hi = glm::max(node.hi, m_points[i]);
    }
    const glm::vec3 extent = node.hi - node.lo;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
    // When all vertices of a run coincide, no axis can separate them, so they stay one leaf
    // however many there are.
    if (count > kLeafSize && depth < kMaxDepth && extent[axis] > 0.0f) {
        const std::uint32_t half = count / 2;
        auto begin = m_points.begin() + static_cast<std::ptrdiff_t>(first);
        // Vertices equal on the axis may land on both sides of the median; that is harmless
        // because each child computes its own tight box.
        std::nth_element(begin, begin + static_cast<std::ptrdiff_t>(half), begin + static_cast<std::ptrdiff_t>(count),
                         [axis](glm::vec3 a, glm::vec3 b) { return a[axis] < b[axis]; });
        BuildNode(first, half, depth + 1);
        node.right = BuildNode(first + half, count - half, depth + 1);
    }
    m_nodes[at] = node;
    return at;
}

float VertexIndex::Distance(glm::vec3 position, glm::quat rotation, glm::vec3 scale, glm::vec3 point) const {
    if (m_nodes.empty()) return kNoVertexDistance;
    const glm::vec3 q = UnscaledModelPoint(position, rotation, point);
    // Then every distance is infinite or NaN, and none wins.
    if (!Finite(q) || !Finite(scale)) return kNoVertexDistance;

    // Summed in the kernel's order, so rounding keeps bound <= every vertex's distance.
    auto bound = [&](const Node& n) {
        const float gx = Gap(n.lo.x, n.hi.x, scale.x, q.x);
        const float gy = Gap(n.lo.y, n.hi.y, scale.y, q.y);
        const float gz = Gap(n.lo.z, n.hi.z, scale.z, q.z);
        return gx * gx + gy * gy + gz * gz;
    };
    float best = kNoVertexDistanceSquared;
    // With best at 4, a box whose bound is also 4 is still visited, since the shrunk bound is
    // about 3.99998. The negated comparison also lets a NaN bound through rather than skipping the
    // box.
    auto mayBeat = [&best](float b) { return !(b * kBoundShrink >= best); };

    struct Entry {
        std::uint32_t node;
        float bound;
    };
    Entry stack[kStackSize];
    int top = 0;
    std::uint32_t cur = 0;
    if (!mayBeat(bound(m_nodes[0]))) return kNoVertexDistance;
    for (;;) {
        const Node& n = m_nodes[cur];
        if (n.right == 0) {
            best = MinScaledDistanceSquared(std::span<const glm::vec3>(m_points.data() + n.first, n.count), scale, q,
                                            best);
        } else {
            Entry nearer{cur + 1, bound(m_nodes[cur + 1])};
            Entry farther{n.right, bound(m_nodes[n.right])};
            // Descending into the nearer box first tends to lower best early, so more of the
            // waiting boxes can be dropped.
            if (farther.bound < nearer.bound) std::swap(nearer, farther);
            if (mayBeat(farther.bound) && top < kStackSize) stack[top++] = farther;
            if (mayBeat(nearer.bound)) {
                cur = nearer.node;
                continue;
            }
        }
        while (top > 0 && !mayBeat(stack[top - 1].bound)) --top;
        if (top == 0) break;
        // The entry was pushed under an older best, but the loop above has just retested its bound
        // against the current one.
        cur = stack[--top].node;
    }
    return CappedVertexDistance(best);
}

float MeshVertexIndex::Distance(const GameObject& shape, glm::vec3 point) {
    const auto* filter = shape.GetComponent<MeshFilter>();
    if (filter == nullptr) {
        throw NullReferenceError("Mesh_distance_vertices(): object '" + shape.name() + "' has no MeshFilter");
    }
    if (!filter->sharedMesh) {
        throw NullReferenceError("Mesh_distance_vertices(): the MeshFilter of '" + shape.name() + "' has no mesh");
    }
    const Mesh& mesh = *filter->sharedMesh;
    // Holding the shared pointer keeps the indexed mesh alive, so a new mesh cannot reappear at
    // the same address and be mistaken for it.
    if (m_mesh != filter->sharedMesh || m_version != mesh.version || m_count != mesh.vertices.size() ||
        m_data != mesh.vertices.data()) {
        // Built before the keys are recorded: if this throws, the old keys still mismatch and the
        // next call builds again.
        m_index.Build(mesh.vertices);
        m_mesh = filter->sharedMesh;
        m_version = mesh.version;
        m_count = mesh.vertices.size();
        m_data = mesh.vertices.data();
        ++m_builds;
    }
    const Transform& t = shape.transform();
    return m_index.Distance(t.position(), t.rotation(), t.localScale(), point);
}

} // namespace sonotouch
