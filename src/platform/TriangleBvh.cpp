/*
 * Builds a bounding volume hierarchy over a triangle mesh and uses it for ray hits, crossing
 * counts and closest points. Build sorts triangle numbers into m_order so that a leaf covers one
 * unbroken run, copies the triangles to m_tris in that order, then computes the boxes from the
 * leaves up. Refit repeats the last two steps for moved positions and keeps the tree. Slot i means
 * the same triangle in m_order and m_tris, which is how queries get back to the caller's triangle
 * numbers.
 */
#include "platform/TriangleBvh.h"

#include "platform/ShapeMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sonotouch {

namespace {

constexpr int kBins = 16;
// Ranges this small become leaves without a cost test. Larger leaves occur too, where splitting
// does not pay, the centroids coincide or the depth limit is reached.
constexpr std::uint32_t kMaxLeaf = 4;
// A traversal pops one node and pushes at most two, so the stack grows by at most one per level:
// 57 entries at depth 56.
constexpr int kMaxDepth = 56; // keeps traversal stacks of 64 entries sufficient
constexpr float kInf = std::numeric_limits<float>::infinity();
// Barycentric slack so that rays through a shared edge do not slip between its two triangles.
constexpr float kEdgeSlack = 1e-6f;

// An inside-out box: the first Grow sets both corners to the point or box it is given, with no
// special case for the first one.
Bounds Empty() { return {glm::vec3(kInf), glm::vec3(-kInf)}; }

void Grow(Bounds& b, glm::vec3 p) {
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
}

void Grow(Bounds& b, const Bounds& o) {
    b.min = glm::min(b.min, o.min);
    b.max = glm::max(b.max, o.max);
}

// Half the surface area is enough, as costs are only compared: a 1 by 2 by 3 box gives 2 + 6 + 3 =
// 11. The negated test returns 0 for an inside-out box and for NaN.
float HalfArea(const Bounds& b) {
    glm::vec3 e = b.max - b.min;
    if (!(e.x >= 0.0f && e.y >= 0.0f && e.z >= 0.0f)) return 0.0f;
    return e.x * e.y + e.y * e.z + e.z * e.x;
}

// Entry distance of a ray into a box, +inf when it misses or the box lies beyond tMax.
inline float RayBox(glm::vec3 min, glm::vec3 max, glm::vec3 origin, glm::vec3 invDir, float tMax) {
    float tx0 = (min.x - origin.x) * invDir.x, tx1 = (max.x - origin.x) * invDir.x;
    float ty0 = (min.y - origin.y) * invDir.y, ty1 = (max.y - origin.y) * invDir.y;
    float tz0 = (min.z - origin.z) * invDir.z, tz1 = (max.z - origin.z) * invDir.z;
    // The latest entry over the three axes, but at least 0, so an origin inside the box enters at
    // 0. For a box from x = 2 to 4, an origin at x = 0 within its y and z range and direction +x,
    // enter is 2 and exit is 4.
    float enter = std::max(std::max(std::min(tx0, tx1), std::min(ty0, ty1)), std::max(std::min(tz0, tz1), 0.0f));
    float exit = std::min(std::min(std::max(tx0, tx1), std::max(ty0, ty1)), std::min(std::max(tz0, tz1), tMax));
    return enter <= exit ? enter : kInf;
}

inline float BoxDistanceSquared(glm::vec3 min, glm::vec3 max, glm::vec3 p) {
    // On each axis at most one difference is positive, and a point inside gets 0. A point 3 beyond
    // in x and 4 beyond in y gives 25.
    glm::vec3 d = glm::max(glm::max(min - p, p - max), glm::vec3(0.0f));
    return glm::dot(d, d);
}

glm::vec3 SafeInverse(glm::vec3 d) {
    // A zero component becomes a huge finite value: slabs then compare to +-inf without 0 * inf.
    auto inv = [](float x) { return x != 0.0f ? 1.0f / x : std::copysign(1e30f, x); };
    return {inv(d.x), inv(d.y), inv(d.z)};
}

} // namespace

// Keeps a copy of the indices, since Refit needs them again, but not of the positions. Indices are
// used unchecked, so each must lie within positions.
void TriangleBvh::Build(const std::vector<glm::vec3>& positions, const std::vector<std::uint32_t>& indices) {
    m_indices = indices;
    std::uint32_t count = static_cast<std::uint32_t>(indices.size() / 3);
    m_nodes.clear();
    m_order.resize(count);
    m_tris.clear();
    // An empty mesh leaves m_nodes empty, and the queries test for that before they touch the
    // root.
    if (count == 0) return;
    std::vector<glm::vec3> centroids(count);
    std::vector<Bounds> boxes(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        m_order[i] = i;
        Bounds b = Empty();
        for (int k = 0; k < 3; ++k) Grow(b, positions[indices[3 * i + k]]);
        boxes[i] = b;
        centroids[i] = b.center();
    }
    m_nodes.reserve(2 * count / kMaxLeaf + 1);
    m_nodes.push_back({});
    // The order is fixed: Rebuild settles m_order, FillTriangles reads it, and RefitNodes reads
    // the triangles. Until the last step the nodes hold no valid boxes.
    Rebuild(0, 0, count, centroids, boxes);
    FillTriangles(positions);
    RefitNodes();
}

// Works through a list of tasks instead of recursing. Each task owns the range from begin up to
// end of m_order and rearranges only that, so the ranges of two children never overlap. Nodes are
// reached by index throughout, because push_back may move the array.
void TriangleBvh::Rebuild(std::uint32_t root, std::uint32_t rootBegin, std::uint32_t rootEnd,
                          std::vector<glm::vec3>& centroids, std::vector<Bounds>& boxes) {
    struct Task {
        std::uint32_t node, begin, end;
        int depth;
    };
    std::vector<Task> tasks{{root, rootBegin, rootEnd, 0}};
    while (!tasks.empty()) {
        Task task = tasks.back();
        tasks.pop_back();
        std::uint32_t n = task.end - task.begin;
        auto makeLeaf = [&] {
            // In a leaf, first is a slot in m_order and count is above 0. In an inner node count
            // is 0 and first is the left child, with the right child next to it.
            m_nodes[task.node].first = task.begin;
            m_nodes[task.node].count = n;
        };
        if (n <= kMaxLeaf || task.depth >= kMaxDepth) {
            makeLeaf();
            continue;
        }
        Bounds box = Empty(), cbox = Empty();
        for (std::uint32_t i = task.begin; i < task.end; ++i) {
            Grow(box, boxes[m_order[i]]);
            Grow(cbox, centroids[m_order[i]]);
        }
        // Binned surface area heuristic, every axis tried.
        glm::vec3 extent = cbox.max - cbox.min;
        // Written as negations so that NaN extents land here too and never reach the binning.
        if (!(extent.x > 0.0f) && !(extent.y > 0.0f) && !(extent.z > 0.0f)) {
            // No plane can part equal centroids, so up to 16 such triangles share a leaf; 20 are
            // halved into 10 and 10, which then become leaves.
            if (n <= 4 * kMaxLeaf) {
                makeLeaf();
                continue;
            }
            // All centroids coincide: split by position in the list.
            std::uint32_t mid = task.begin + n / 2;
            std::uint32_t left = static_cast<std::uint32_t>(m_nodes.size());
            m_nodes.push_back({});
            m_nodes.push_back({});
            m_nodes[task.node].first = left;
            m_nodes[task.node].count = 0;
            tasks.push_back({left, task.begin, mid, task.depth + 1});
            tasks.push_back({left + 1, mid, task.end, task.depth + 1});
            continue;
        }
        float bestCost = kInf;
        int bestSplit = -1, axis = 0;
        for (int a = 0; a < 3; ++a) {
            if (!(extent[a] > 0.0f)) continue;
            // Maps the centroid range onto the 16 bins. With lo 0 and extent 8 the scale is 2, so
            // a centroid at 3 falls in bin 6; one at 8 would give 16 and is clamped to 15.
            float lo = cbox.min[a], scale = static_cast<float>(kBins) / extent[a];
            Bounds binBox[kBins];
            std::uint32_t binCount[kBins] = {};
            for (auto& b : binBox) b = Empty();
            for (std::uint32_t i = task.begin; i < task.end; ++i) {
                std::uint32_t tri = m_order[i];
                int b = std::clamp(static_cast<int>((centroids[tri][a] - lo) * scale), 0, kBins - 1);
                ++binCount[b];
                Grow(binBox[b], boxes[tri]);
            }
            float rightArea[kBins];
            std::uint32_t rightCount[kBins];
            Bounds acc = Empty();
            std::uint32_t accCount = 0;
            // Sweeps from the right and stores the area and count of bins b to 15. The second
            // sweep grows the left side, so each of the 15 splits is priced without going over the
            // triangles again.
            for (int b = kBins - 1; b > 0; --b) {
                Grow(acc, binBox[b]);
                accCount += binCount[b];
                rightArea[b] = HalfArea(acc);
                rightCount[b] = accCount;
            }
            acc = Empty();
            accCount = 0;
            for (int b = 1; b < kBins; ++b) {
                Grow(acc, binBox[b - 1]);
                accCount += binCount[b - 1];
                // A split with an empty side would make a child without triangles, whose count of
                // 0 would read as an inner node.
                if (accCount == 0 || rightCount[b] == 0) continue;
                float cost = HalfArea(acc) * static_cast<float>(accCount) +
                             rightArea[b] * static_cast<float>(rightCount[b]);
                if (cost < bestCost) {
                    bestCost = cost;
                    bestSplit = b;
                    axis = a;
                }
            }
        }
        // Must place triangles exactly as the counting loop did; otherwise the partition could
        // differ from the counts that were priced and leave one side empty.
        float lo = cbox.min[axis], scale = extent[axis] > 0.0f ? static_cast<float>(kBins) / extent[axis] : 0.0f;
        auto binOf = [&](std::uint32_t tri) {
            return std::clamp(static_cast<int>((centroids[tri][axis] - lo) * scale), 0, kBins - 1);
        };
        float leafCost = HalfArea(box) * static_cast<float>(n);
        // Up to 8 triangles stay together when no split is cheaper: 6 in a box of half area 11
        // cost 66, so a split at 60 is taken and one at 70 is not. Larger sets are split even if
        // it costs more, unless no split was found.
        if (bestSplit < 0 || (n <= 2 * kMaxLeaf && bestCost >= leafCost)) {
            makeLeaf();
            continue;
        }
        auto middle = std::partition(m_order.begin() + task.begin, m_order.begin() + task.end,
                                     [&](std::uint32_t tri) { return binOf(tri) < bestSplit; });
        std::uint32_t mid = static_cast<std::uint32_t>(middle - m_order.begin());
        std::uint32_t left = static_cast<std::uint32_t>(m_nodes.size());
        m_nodes.push_back({});
        m_nodes.push_back({});
        m_nodes[task.node].first = left;
        m_nodes[task.node].count = 0;
        tasks.push_back({left, task.begin, mid, task.depth + 1});
        tasks.push_back({left + 1, mid, task.end, task.depth + 1});
    }
}

// Stores a corner and two edges, the form the ray tests need, in leaf order so that a leaf reads
// neighbouring memory.
void TriangleBvh::FillTriangles(const std::vector<glm::vec3>& positions) {
    m_tris.resize(m_order.size());
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        std::uint32_t t = m_order[i];
        glm::vec3 a = positions[m_indices[3 * t]], b = positions[m_indices[3 * t + 1]],
                  c = positions[m_indices[3 * t + 2]];
        m_tris[i] = {a, b - a, c - a};
    }
}

// Boxes are grown from the stored corner plus edges, not from the caller's positions, so they
// enclose the very corners that ClosestPoint rebuilds, rounding included.
void TriangleBvh::RefitNodes() {
    // Children always come after their parent, so a backward sweep sees children first.
    for (std::size_t i = m_nodes.size(); i-- > 0;) {
        Node& n = m_nodes[i];
        Bounds b = Empty();
        if (n.count > 0) {
            for (std::uint32_t k = n.first; k < n.first + n.count; ++k) {
                const Tri& t = m_tris[k];
                Grow(b, t.v0);
                Grow(b, t.v0 + t.e1);
                Grow(b, t.v0 + t.e2);
            }
        } else {
            const Node& l = m_nodes[n.first];
            const Node& r = m_nodes[n.first + 1];
            b.min = glm::min(l.min, r.min);
            b.max = glm::max(l.max, r.max);
        }
        n.min = b.min;
        n.max = b.max;
    }
}

// Positions must follow the same numbering as in Build. The grouping of triangles stays as it was,
// so after a strong deformation boxes may overlap more and queries take longer, but the boxes
// still enclose their triangles.
void TriangleBvh::Refit(const std::vector<glm::vec3>& positions) {
    if (m_nodes.empty()) return;
    FillTriangles(positions);
    RefitNodes();
}

Bounds TriangleBvh::bounds() const {
    if (m_nodes.empty()) return {};
    return {m_nodes[0].min, m_nodes[0].max};
}

// Finds the nearest triangle whose front faces the ray. Distances are in multiples of direction's
// length, which is not normalized here, and a hit exactly at tMax counts. Each hit lowers best,
// which then cuts off boxes that begin farther away.
std::optional<TriangleBvh::RayHit> TriangleBvh::RaycastFront(glm::vec3 origin, glm::vec3 direction,
                                                             float tMax) const {
    if (m_nodes.empty()) return std::nullopt;
    glm::vec3 invDir = SafeInverse(direction);
    float best = tMax;
    std::uint32_t bestSlot = 0;
    bool found = false;
    std::uint32_t stack[64];
    float stackT[64];
    int top = 0;
    float rootT = RayBox(m_nodes[0].min, m_nodes[0].max, origin, invDir, best);
    if (rootT == kInf) return std::nullopt;
    stack[top] = 0;
    stackT[top++] = rootT;
    while (top > 0) {
        --top;
        if (stackT[top] > best) continue; // a nearer hit was found since this node was queued
        const Node& n = m_nodes[stack[top]];
        if (n.count > 0) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                const Tri& tri = m_tris[i];
                // Moller-Trumbore; det > 0 exactly when the ray meets the counter-clockwise side.
                glm::vec3 p = glm::cross(direction, tri.e2);
                float det = glm::dot(tri.e1, p);
                // Skips back faces, rays parallel to the triangle, triangles without area and NaN
                // in one test.
                if (!(det > 0.0f)) continue;
                glm::vec3 s = origin - tri.v0;
                float u = glm::dot(s, p);
                // u and v are still multiplied by det, so the limits are as well; the division
                // waits until the triangle is known to be hit.
                if (u < -kEdgeSlack * det || u > det * (1.0f + kEdgeSlack)) continue;
                glm::vec3 q = glm::cross(s, tri.e1);
                float v = glm::dot(direction, q);
                if (v < -kEdgeSlack * det || u + v > det * (1.0f + kEdgeSlack)) continue;
                float t = glm::dot(tri.e2, q) / det;
                if (t >= 0.0f && t <= best) {
                    best = t;
                    bestSlot = i;
                    found = true;
                }
            }
            continue;
        }
        std::uint32_t l = n.first, r = n.first + 1;
        float tl = RayBox(m_nodes[l].min, m_nodes[l].max, origin, invDir, best);
        float tr = RayBox(m_nodes[r].min, m_nodes[r].max, origin, invDir, best);
        // The nearer child is pushed last and so popped first; a hit found there often rules out
        // the other before it is opened.
        if (tl > tr) {
            std::swap(tl, tr);
            std::swap(l, r);
        }
        if (tr != kInf) {
            stack[top] = r;
            stackT[top++] = tr;
        }
        if (tl != kInf) {
            stack[top] = l;
            stackT[top++] = tl;
        }
    }
    if (!found) return std::nullopt;
    const Tri& tri = m_tris[bestSlot];
    glm::vec3 nrm = glm::cross(tri.e1, tri.e2);
    float len = glm::length(nrm);
    // Only the winner's normal is worked out, and the slot is turned back into the caller's
    // triangle number. If the normal has no length, the reversed ray direction stands in.
    return RayHit{best, m_order[bestSlot], len > 0.0f ? nrm / len : -direction};
}

// Counts the triangles ahead of the origin that the ray passes through, whichever way they face.
// For a closed mesh an odd count means that the origin lies inside.
int TriangleBvh::CountCrossings(glm::vec3 origin, glm::vec3 direction) const {
    if (m_nodes.empty()) return 0;
    glm::vec3 invDir = SafeInverse(direction);
    int crossings = 0;
    std::uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& n = m_nodes[stack[--top]];
        // No distance limit applies, since every crossing counts; for the same reason the order of
        // visits does not matter.
        if (RayBox(n.min, n.max, origin, invDir, kInf) == kInf) continue;
        if (n.count > 0) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                const Tri& tri = m_tris[i];
                glm::vec3 p = glm::cross(direction, tri.e2);
                float det = glm::dot(tri.e1, p);
                // The second part is true only for NaN.
                if (det == 0.0f || !(det == det)) continue;
                // Here det may be negative, which would turn round the scaled limits used in
                // RaycastFront, so u and v are divided out first.
                float inv = 1.0f / det;
                glm::vec3 s = origin - tri.v0;
                float u = glm::dot(s, p) * inv;
                if (u < 0.0f || u > 1.0f) continue;
                glm::vec3 q = glm::cross(s, tri.e1);
                float v = glm::dot(direction, q) * inv;
                if (v < 0.0f || u + v > 1.0f) continue;
                // Strictly ahead: a triangle that the origin lies on is not counted.
                if (glm::dot(tri.e2, q) * inv > 0.0f) ++crossings;
            }
            continue;
        }
        stack[top++] = n.first;
        stack[top++] = n.first + 1;
    }
    return crossings;
}

// Goes down the nearer child first and passes over boxes that are no closer than the best point so
// far, as nothing inside them could improve on it.
std::optional<TriangleBvh::Closest> TriangleBvh::ClosestPoint(glm::vec3 p) const {
    if (m_nodes.empty()) return std::nullopt;
    Closest best{glm::vec3(0.0f), kInf, 0};
    std::uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& n = m_nodes[stack[--top]];
        if (n.count > 0) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                const Tri& tri = m_tris[i];
                auto c = ClosestOnTriangle(p, tri.v0, tri.v0 + tri.e1, tri.v0 + tri.e2);
                glm::vec3 d = c.point - p;
                float d2 = glm::dot(d, d);
                // The strict comparison keeps the first of several equally near triangles, and a
                // NaN distance never gets in.
                if (d2 < best.distanceSquared) best = {c.point, d2, m_order[i]};
            }
            continue;
        }
        std::uint32_t l = n.first, r = n.first + 1;
        float dl = BoxDistanceSquared(m_nodes[l].min, m_nodes[l].max, p);
        float dr = BoxDistanceSquared(m_nodes[r].min, m_nodes[r].max, p);
        if (dl > dr) {
            std::swap(dl, dr);
            std::swap(l, r);
        }
        // Boxes are tested when pushed and not again when popped, so a node may be opened after a
        // nearer point was found; that costs time but does not change the result.
        if (dr < best.distanceSquared) stack[top++] = r;
        if (dl < best.distanceSquared) stack[top++] = l;
    }
    if (best.distanceSquared == kInf) return std::nullopt; // only NaN input or positions
    return best;
}

} // namespace sonotouch
