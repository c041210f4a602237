#include "platform/physics/TriangleBvh.h"

#include "platform/base/BitCast.h"
#include "platform/math/ShapeMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#define SONOTOUCH_BVH_SSE 1
#endif

namespace sonotouch {

namespace {

constexpr int kBins = 16;
constexpr std::uint32_t kMaxLeaf = 4;
constexpr int kMaxDepth = 56; // keeps the traversal stacks sufficient
constexpr float kInf = std::numeric_limits<float>::infinity();
// Barycentric slack so that rays through a shared edge do not slip between its two triangles.
constexpr float kEdgeSlack = 1e-6f;
// Box exits are pushed out by a few ulps: a hit exactly on a box face (flat boxes of
// axis-aligned faces) must not be lost to the rounding of the slab distances.
constexpr float kExitSlack = 1.0f + 4.0f * std::numeric_limits<float>::epsilon();

Bounds Empty() { return {glm::vec3(kInf), glm::vec3(-kInf)}; }

void Grow(Bounds& b, glm::vec3 p) {
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
}

void Grow(Bounds& b, const Bounds& o) {
    b.min = glm::min(b.min, o.min);
    b.max = glm::max(b.max, o.max);
}

// In double: the extents of boxes near the float limit overflow float, and their products would.
double HalfArea(const Bounds& b) {
    const glm::dvec3 e = glm::dvec3(b.max) - glm::dvec3(b.min);
    if (!(e.x >= 0.0 && e.y >= 0.0 && e.z >= 0.0)) return 0.0;
    return e.x * e.y + e.y * e.z + e.z * e.x;
}

/// Bin of a centroid coordinate in [lo, lo + extent], extent > 0; in double and clamped before
/// the conversion, which for an out-of-range value would be undefined.
int BinOf(float c, float lo, double extent) {
    const double x = (static_cast<double>(c) - static_cast<double>(lo)) * (kBins / extent);
    if (!(x > 0.0)) return 0;
    if (!(x < kBins - 1)) return kBins - 1;
    return static_cast<int>(x);
}

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void CheckFinite(const std::vector<glm::vec3>& positions, const char* function) {
    for (glm::vec3 v : positions) {
        if (!Finite(v)) throw std::logic_error(std::string(function) + ": a vertex is not finite");
    }
}

glm::vec3 SafeInverse(glm::vec3 d) {
    // A zero or tiny component becomes a huge finite value: slabs then compare to +-inf
    // without 0 * inf.
#ifdef SONOTOUCH_BVH_SSE
    const __m128 v = _mm_set_ps(0.0f, d.z, d.y, d.x);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 tiny = _mm_cmple_ps(_mm_andnot_ps(sign, v), _mm_set1_ps(1e-30f));
    const __m128 big = _mm_or_ps(_mm_and_ps(v, sign), _mm_set1_ps(1e30f));
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), v);
    alignas(16) float out[4];
    _mm_store_ps(out, _mm_or_ps(_mm_and_ps(tiny, big), _mm_andnot_ps(tiny, inv)));
    return {out[0], out[1], out[2]};
#else
    auto inv = [](float x) { return std::abs(x) > 1e-30f ? 1.0f / x : std::copysign(1e30f, x); };
    return {inv(d.x), inv(d.y), inv(d.z)};
#endif
}

std::uint32_t Packets(std::uint32_t triangles) { return (triangles + 3) / 4; }

/// Binary SAH tree, the first stage of the build; collapsed into four-wide nodes afterwards.
struct BinaryNode {
    Bounds box;
    std::uint32_t first = 0; // leaf: first entry of `order`; inner: left child (right = first + 1)
    std::uint32_t count = 0; // leaf: triangle count; inner: 0
};

std::vector<BinaryNode> BuildBinary(std::vector<std::uint32_t>& order, const std::vector<glm::vec3>& centroids,
                                    const std::vector<Bounds>& boxes) {
    struct Task {
        std::uint32_t node, begin, end;
        int depth;
    };
    std::vector<BinaryNode> nodes;
    nodes.reserve(2 * order.size() / kMaxLeaf + 1);
    nodes.push_back({});
    std::vector<Task> tasks{{0, 0, static_cast<std::uint32_t>(order.size()), 0}};
    while (!tasks.empty()) {
        Task task = tasks.back();
        tasks.pop_back();
        std::uint32_t n = task.end - task.begin;
        Bounds box = Empty(), cbox = Empty();
        for (std::uint32_t i = task.begin; i < task.end; ++i) {
            Grow(box, boxes[order[i]]);
            Grow(cbox, centroids[order[i]]);
        }
        nodes[task.node].box = box;
        auto makeLeaf = [&] {
            nodes[task.node].first = task.begin;
            nodes[task.node].count = n;
        };
        auto split = [&](std::uint32_t mid) {
            std::uint32_t left = static_cast<std::uint32_t>(nodes.size());
            nodes.push_back({});
            nodes.push_back({});
            nodes[task.node].first = left;
            nodes[task.node].count = 0;
            tasks.push_back({left, task.begin, mid, task.depth + 1});
            tasks.push_back({left + 1, mid, task.end, task.depth + 1});
        };
        if (n <= kMaxLeaf || task.depth >= kMaxDepth) {
            makeLeaf();
            continue;
        }
        const glm::dvec3 extent = glm::dvec3(cbox.max) - glm::dvec3(cbox.min);
        if (!(extent.x > 0.0) && !(extent.y > 0.0) && !(extent.z > 0.0)) {
            if (n <= 4 * kMaxLeaf) {
                makeLeaf();
            } else {
                split(task.begin + n / 2); // all centroids coincide: split by position in the list
            }
            continue;
        }
        // Binned surface area heuristic, every axis tried.
        double bestCost = std::numeric_limits<double>::infinity();
        int bestSplit = -1, axis = 0;
        for (int a = 0; a < 3; ++a) {
            if (!(extent[a] > 0.0)) continue;
            const float lo = cbox.min[a];
            Bounds binBox[kBins];
            std::uint32_t binCount[kBins] = {};
            for (auto& b : binBox) b = Empty();
            for (std::uint32_t i = task.begin; i < task.end; ++i) {
                std::uint32_t tri = order[i];
                int b = BinOf(centroids[tri][a], lo, extent[a]);
                ++binCount[b];
                Grow(binBox[b], boxes[tri]);
            }
            double rightArea[kBins];
            std::uint32_t rightCount[kBins];
            Bounds acc = Empty();
            std::uint32_t accCount = 0;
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
                if (accCount == 0 || rightCount[b] == 0) continue;
                // Triangles are tested four at a time, so the cost counts packets.
                double cost = HalfArea(acc) * Packets(accCount) + rightArea[b] * Packets(rightCount[b]);
                if (cost < bestCost) {
                    bestCost = cost;
                    bestSplit = b;
                    axis = a;
                }
            }
        }
        double leafCost = HalfArea(box) * Packets(n);
        if (bestSplit < 0 || (n <= 2 * kMaxLeaf && bestCost >= leafCost)) {
            makeLeaf();
            continue;
        }
        const float lo = cbox.min[axis];
        auto middle = std::partition(order.begin() + static_cast<std::ptrdiff_t>(task.begin), order.begin() + static_cast<std::ptrdiff_t>(task.end), [&](std::uint32_t tri) {
            return BinOf(centroids[tri][axis], lo, extent[axis]) < bestSplit;
        });
        split(static_cast<std::uint32_t>(middle - order.begin()));
    }
    return nodes;
}

// Boxes are stored grown by a few ulps: a ray lying in a box's face plane (an axis-aligned face
// met along its rim) gets a slab distance of exactly 0 there, which would close its interval.
float Pad(float x) { return std::abs(x) * 4.0f * std::numeric_limits<float>::epsilon() + 1e-20f; }

void SetLane(float* box, int lane, const Bounds& b) {
    for (int a = 0; a < 3; ++a) {
        const bool empty = !(b.min[a] <= b.max[a]) || !std::isfinite(b.min[a]) || !std::isfinite(b.max[a]);
        box[4 * a + lane] = empty ? b.min[a] : b.min[a] - Pad(b.min[a]);
        box[12 + 4 * a + lane] = empty ? b.max[a] : b.max[a] + Pad(b.max[a]);
    }
}

Bounds LaneBounds(const float* box, int lane) {
    return {{box[lane], box[4 + lane], box[8 + lane]}, {box[12 + lane], box[16 + lane], box[20 + lane]}};
}

inline float BoxDistanceSquared(const float* box, int lane, glm::vec3 p) {
    glm::vec3 lo(box[lane], box[4 + lane], box[8 + lane]), hi(box[12 + lane], box[16 + lane], box[20 + lane]);
    glm::vec3 d = glm::max(glm::max(lo - p, p - hi), glm::vec3(0.0f));
    return glm::dot(d, d);
}

/// A ray prepared for the four-lane tests: the slab planes it meets first are chosen once.
struct WideRay {
    glm::vec3 origin, direction, invDir;
    int nearOffset[3], farOffset[3]; // into Node::box: min or max planes per axis
};

WideRay Prepare(glm::vec3 origin, glm::vec3 direction) {
    WideRay r{origin, direction, SafeInverse(direction), {}, {}};
    for (int a = 0; a < 3; ++a) {
        bool positive = r.invDir[a] >= 0.0f;
        r.nearOffset[a] = 4 * a + (positive ? 0 : 12);
        r.farOffset[a] = 4 * a + (positive ? 12 : 0);
    }
    return r;
}

// Entry distances of the ray into a node's four boxes (clamped at 0); a lane misses (its bit
// clear in the result) when the box lies off the ray or beyond tMax.
inline unsigned HitBoxes(const float* box, const WideRay& r, float tMax, float tEnter[4]) {
#ifdef SONOTOUCH_BVH_SSE
    __m128 t0 = _mm_max_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(box + r.nearOffset[0]), _mm_set1_ps(r.origin.x)),
                                                        _mm_set1_ps(r.invDir.x)));
    __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(box + r.farOffset[0]), _mm_set1_ps(r.origin.x)), _mm_set1_ps(r.invDir.x));
    t0 = _mm_max_ps(t0, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(box + r.nearOffset[1]), _mm_set1_ps(r.origin.y)),
                                   _mm_set1_ps(r.invDir.y)));
    t1 = _mm_min_ps(t1, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(box + r.farOffset[1]), _mm_set1_ps(r.origin.y)),
                                   _mm_set1_ps(r.invDir.y)));
    t0 = _mm_max_ps(t0, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(box + r.nearOffset[2]), _mm_set1_ps(r.origin.z)),
                                   _mm_set1_ps(r.invDir.z)));
    t1 = _mm_min_ps(t1, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(box + r.farOffset[2]), _mm_set1_ps(r.origin.z)),
                                   _mm_set1_ps(r.invDir.z)));
    t1 = _mm_min_ps(_mm_mul_ps(t1, _mm_set1_ps(kExitSlack)), _mm_set1_ps(tMax));
    _mm_storeu_ps(tEnter, t0);
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(t0, t1)));
#else
    unsigned mask = 0;
    for (int k = 0; k < 4; ++k) {
        float t0 = 0.0f, t1 = kInf;
        for (int a = 0; a < 3; ++a) {
            t0 = std::max(t0, (box[r.nearOffset[a] + k] - r.origin[a]) * r.invDir[a]);
            t1 = std::min(t1, (box[r.farOffset[a] + k] - r.origin[a]) * r.invDir[a]);
        }
        t1 = std::min(t1 * kExitSlack, tMax);
        tEnter[k] = t0;
        if (t0 <= t1) mask |= 1u << k;
    }
    return mask;
#endif
}

} // namespace

void TriangleBvh::Build(const std::vector<glm::vec3>& positions, const std::vector<std::uint32_t>& indices) {
    m_indices = indices;
    m_nodes.clear();
    m_packets.clear();
    m_order.clear();
    m_bounds = {};
    const auto count = static_cast<std::uint32_t>(indices.size() / 3);
    if (count == 0) return;
    CheckFinite(positions, "TriangleBvh::Build()");
    std::vector<std::uint32_t> order(count);
    std::vector<glm::vec3> centroids(count);
    std::vector<Bounds> boxes(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        order[i] = i;
        Bounds b = Empty();
        for (std::uint32_t k = 0; k < 3; ++k) Grow(b, positions[indices[3 * i + k]]);
        boxes[i] = b;
        centroids[i] = 0.5f * b.min + 0.5f * b.max; // min + max would overflow near the float limit
    }
    const std::vector<BinaryNode> binary = BuildBinary(order, centroids, boxes);

    // Collapse: each wide node takes up to four binary descendants, opening the largest inner
    // one first. Nodes are numbered breadth first, so children always follow their parent.
    struct Pending {
        std::uint32_t wide, binary;
    };
    std::vector<Pending> queue{{0, 0}};
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const Pending job = queue[head];
        std::uint32_t kids[4];
        int n = 0;
        if (binary[job.binary].count > 0) {
            kids[n++] = job.binary; // a leaf root
        } else {
            kids[n++] = binary[job.binary].first;
            kids[n++] = binary[job.binary].first + 1;
        }
        while (n < 4) {
            int open = -1;
            double area = -1.0;
            for (int k = 0; k < n; ++k) {
                if (binary[kids[k]].count == 0 && HalfArea(binary[kids[k]].box) > area) {
                    area = HalfArea(binary[kids[k]].box);
                    open = k;
                }
            }
            if (open < 0) break;
            const std::uint32_t first = binary[kids[open]].first;
            for (int k = n; k > open + 1; --k) kids[k] = kids[k - 1];
            kids[open] = first;
            kids[open + 1] = first + 1;
            ++n;
        }
        Node node{};
        for (int k = 0; k < 4; ++k) {
            if (k >= n) {
                SetLane(node.box, k, Empty());
                node.child[k] = kNoChild;
                node.count[k] = 0;
                continue;
            }
            const BinaryNode& b = binary[kids[k]];
            SetLane(node.box, k, b.box);
            if (b.count > 0) {
                // Leaves start on a packet; the rest of their last packet stays unused.
                node.child[k] = static_cast<std::uint32_t>(m_order.size());
                node.count[k] = b.count;
                for (std::uint32_t i = 0; i < b.count; ++i) m_order.push_back(order[b.first + i]);
                while (m_order.size() % 4 != 0) m_order.push_back(order[b.first]);
            } else {
                node.child[k] = static_cast<std::uint32_t>(queue.size());
                node.count[k] = 0;
                queue.push_back({node.child[k], kids[k]});
            }
        }
        m_nodes.resize(queue.size());
        m_nodes[job.wide] = node;
    }
    FillPackets(positions);
    RefitNodes();
}

// An image: version, node count, slot count, then each node as it stands (its boxes' bits, four
// children, four counts), then the slot order. The boxes are kept: refitting them is most of
// what an adoption would cost.
constexpr std::size_t kImageHead = 3;
constexpr std::size_t kImageNodeWords = 32;

std::vector<std::uint32_t> TriangleBvh::Image() const {
    if (m_nodes.empty()) return {};
    std::vector<std::uint32_t> image;
    image.reserve(kImageHead + kImageNodeWords * m_nodes.size() + m_order.size());
    image.push_back(kImageVersion);
    image.push_back(static_cast<std::uint32_t>(m_nodes.size()));
    image.push_back(static_cast<std::uint32_t>(m_order.size()));
    for (const Node& n : m_nodes) {
        for (const float b : n.box) image.push_back(BitCast<std::uint32_t>(b));
        image.insert(image.end(), n.child, n.child + 4);
        image.insert(image.end(), n.count, n.count + 4);
    }
    image.insert(image.end(), m_order.begin(), m_order.end());
    return image;
}

bool TriangleBvh::Adopt(const std::vector<std::uint32_t>& image, const std::vector<glm::vec3>& positions,
                        const std::vector<std::uint32_t>& indices) {
    m_nodes.clear();
    m_packets.clear();
    m_order.clear();
    m_indices.clear();
    m_bounds = {};
    const std::size_t triangles = indices.size() / 3;
    if (triangles == 0 || image.size() < kImageHead || image[0] != kImageVersion) return false;
    for (const std::uint32_t i : indices) {
        if (i >= positions.size()) return false;
    }
    CheckFinite(positions, "TriangleBvh::Adopt()");
    const std::size_t nodes = image[1], slots = image[2];
    if (nodes == 0 || slots % 4 != 0 || slots < triangles || slots > 4 * triangles ||
        image.size() != kImageHead + kImageNodeWords * nodes + slots) {
        return false;
    }
    const std::uint32_t* order = image.data() + kImageHead + kImageNodeWords * nodes;
    // A tree: every node but the root is the child of exactly one earlier node, and the leaves
    // hold every triangle exactly once.
    std::vector<bool> reached(nodes, false), seen(triangles, false);
    for (std::size_t s = 0; s < slots; ++s) {
        if (order[s] >= triangles) return false;
    }
    std::vector<Node> built(nodes);
    for (std::size_t i = 0; i < nodes; ++i) {
        const std::uint32_t* words = image.data() + kImageHead + kImageNodeWords * i;
        Node& n = built[i];
        for (int b = 0; b < 24; ++b) n.box[b] = BitCast<float>(words[b]);
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t child = words[24 + k], count = words[28 + k];
            n.child[k] = child;
            n.count[k] = count;
            if (child == kNoChild) {
                if (count != 0) return false;
            } else if (count == 0) {
                if (child <= i || child >= nodes || reached[child]) return false;
                reached[child] = true;
            } else {
                if (child % 4 != 0 || count > slots || child > slots - count) return false;
                for (std::uint32_t s = child; s < child + count; ++s) {
                    if (seen[order[s]]) return false;
                    seen[order[s]] = true;
                }
            }
        }
    }
    if (std::find(reached.begin() + 1, reached.end(), false) != reached.end()) return false;
    if (std::find(seen.begin(), seen.end(), false) != seen.end()) return false;
    m_nodes = std::move(built);
    m_order.assign(order, order + slots);
    m_indices = indices;
    FillPackets(positions);
    Bounds all = Empty();
    for (int k = 0; k < 4; ++k) {
        if (m_nodes[0].child[k] != kNoChild) Grow(all, LaneBounds(m_nodes[0].box, k));
    }
    m_bounds = all; // as RefitNodes leaves it
    return true;
}

// Trees over more slots than this fill their packets on several threads: the gather of the
// corners is most of a large tree's adoption from a cached copy.
constexpr std::size_t kParallelFillSlots = std::size_t{1} << 18;
constexpr unsigned kMaxFillThreads = 4;

void TriangleBvh::FillPackets(const std::vector<glm::vec3>& positions) {
    m_packets.assign(m_order.size() / 4, Packet{});
    // Unused lanes are marked by their slot; they get a zero-area triangle that no ray hits.
    std::vector<std::uint8_t> used(m_order.size(), 0);
    for (const Node& n : m_nodes) {
        for (int k = 0; k < 4; ++k) {
            if (n.child[k] == kNoChild || n.count[k] == 0) continue;
            std::fill(used.begin() + static_cast<std::ptrdiff_t>(n.child[k]),
                      used.begin() + static_cast<std::ptrdiff_t>(n.child[k]) + static_cast<std::ptrdiff_t>(n.count[k]), std::uint8_t{1});
        }
    }
    // Each packet is written by one thread only: the slots split on packet bounds.
    const auto fill = [&](std::size_t begin, std::size_t end) {
        for (std::size_t s = begin; s < end; ++s) {
            const std::uint32_t t = m_order[s];
            glm::vec3 a = positions[m_indices[3 * t]], b = positions[m_indices[3 * t + 1]],
                      c = positions[m_indices[3 * t + 2]];
            glm::vec3 e1 = used[s] ? b - a : glm::vec3(0.0f), e2 = used[s] ? c - a : glm::vec3(0.0f);
            glm::vec3 n = glm::cross(e1, e2);
            Packet& p = m_packets[s / 4];
            const std::size_t l = s % 4;
            for (int ax = 0; ax < 3; ++ax) {
                p.v0[ax][l] = a[ax];
                p.e1[ax][l] = e1[ax];
                p.e2[ax][l] = e2[ax];
                p.n[ax][l] = n[ax];
            }
        }
    };
    const std::size_t slots = m_order.size();
    const unsigned threads = slots < kParallelFillSlots ? 1u : std::max(1u, std::min(kMaxFillThreads, std::thread::hardware_concurrency()));
    const std::size_t share = (slots / 4 + threads - 1) / threads * 4;
    std::vector<std::thread> helpers;
    for (unsigned w = 1; w < threads; ++w) {
        const std::size_t begin = std::min(slots, w * share);
        helpers.emplace_back(fill, begin, std::min(slots, begin + share));
    }
    fill(0, std::min(slots, share));
    for (std::thread& h : helpers) h.join();
}

void TriangleBvh::RefitNodes() {
    // Children follow their parent, so a backward sweep sees every child before its parent.
    for (std::size_t i = m_nodes.size(); i-- > 0;) {
        Node& n = m_nodes[i];
        for (int k = 0; k < 4; ++k) {
            if (n.child[k] == kNoChild) continue;
            Bounds b = Empty();
            if (n.count[k] > 0) {
                for (std::uint32_t s = n.child[k]; s < n.child[k] + n.count[k]; ++s) {
                    glm::vec3 a, bb, c;
                    Corners(s, a, bb, c);
                    Grow(b, a);
                    Grow(b, bb);
                    Grow(b, c);
                }
            } else {
                const Node& child = m_nodes[n.child[k]];
                for (int j = 0; j < 4; ++j) {
                    if (child.child[j] != kNoChild) Grow(b, LaneBounds(child.box, j));
                }
            }
            SetLane(n.box, k, b);
        }
    }
    Bounds all = Empty();
    for (int k = 0; k < 4; ++k) {
        if (m_nodes[0].child[k] != kNoChild) Grow(all, LaneBounds(m_nodes[0].box, k));
    }
    m_bounds = all;
}

void TriangleBvh::Refit(const std::vector<glm::vec3>& positions) {
    if (m_nodes.empty()) return;
    CheckFinite(positions, "TriangleBvh::Refit()");
    FillPackets(positions);
    RefitNodes();
}

namespace {

struct PacketHit {
    float t;
    int lane; // -1: none
};

// Moller-Trumbore on four triangles, rewritten with n = e1 x e2 and c = s x d so that one cross
// product serves all four: det = -d.n, u = e2.c, v = -e1.c, t * det = s.n. det > 0 exactly when
// the ray meets the counter-clockwise side. The nearest hit with t in [0, tMax], lowest lane on
// ties.
template <class Packet>
inline PacketHit FrontHit(const Packet& p, const WideRay& r, float tMax) {
#ifdef SONOTOUCH_BVH_SSE
    const __m128 dx = _mm_set1_ps(r.direction.x), dy = _mm_set1_ps(r.direction.y), dz = _mm_set1_ps(r.direction.z);
    const __m128 nx = _mm_loadu_ps(p.n[0]), ny = _mm_loadu_ps(p.n[1]), nz = _mm_loadu_ps(p.n[2]);
    const __m128 det = _mm_sub_ps(_mm_setzero_ps(),
                                  _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, nx), _mm_mul_ps(dy, ny)), _mm_mul_ps(dz, nz)));
    __m128 ok = _mm_cmpgt_ps(det, _mm_setzero_ps());
    if (_mm_movemask_ps(ok) == 0) return {0.0f, -1};
    const __m128 sx = _mm_sub_ps(_mm_set1_ps(r.origin.x), _mm_loadu_ps(p.v0[0]));
    const __m128 sy = _mm_sub_ps(_mm_set1_ps(r.origin.y), _mm_loadu_ps(p.v0[1]));
    const __m128 sz = _mm_sub_ps(_mm_set1_ps(r.origin.z), _mm_loadu_ps(p.v0[2]));
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(sy, dz), _mm_mul_ps(sz, dy));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(sz, dx), _mm_mul_ps(sx, dz));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(sx, dy), _mm_mul_ps(sy, dx));
    const __m128 u = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p.e2[0]), cx), _mm_mul_ps(_mm_loadu_ps(p.e2[1]), cy)),
                                _mm_mul_ps(_mm_loadu_ps(p.e2[2]), cz));
    const __m128 v = _mm_sub_ps(_mm_setzero_ps(),
                                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p.e1[0]), cx), _mm_mul_ps(_mm_loadu_ps(p.e1[1]), cy)),
                                           _mm_mul_ps(_mm_loadu_ps(p.e1[2]), cz)));
    const __m128 lo = _mm_mul_ps(_mm_set1_ps(-kEdgeSlack), det);
    const __m128 hi = _mm_mul_ps(det, _mm_set1_ps(1.0f + kEdgeSlack));
    ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(u, lo), _mm_cmpge_ps(v, lo)));
    ok = _mm_and_ps(ok, _mm_cmple_ps(_mm_add_ps(u, v), hi));
    if (_mm_movemask_ps(ok) == 0) return {0.0f, -1};
    const __m128 tn = _mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, nx), _mm_mul_ps(sy, ny)), _mm_mul_ps(sz, nz));
    const __m128 t = _mm_div_ps(tn, det);
    ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(t, _mm_setzero_ps()), _mm_cmple_ps(t, _mm_set1_ps(tMax))));
    unsigned mask = static_cast<unsigned>(_mm_movemask_ps(ok));
    if (mask == 0) return {0.0f, -1};
    alignas(16) float ts[4];
    _mm_store_ps(ts, t);
    PacketHit best{kInf, -1};
    for (; mask != 0; mask &= mask - 1) {
        int k = std::countr_zero(mask);
        if (ts[k] < best.t) best = {ts[k], k};
    }
    return best;
#else
    PacketHit best{kInf, -1};
    for (int k = 0; k < 4; ++k) {
        glm::vec3 v0(p.v0[0][k], p.v0[1][k], p.v0[2][k]), e1(p.e1[0][k], p.e1[1][k], p.e1[2][k]),
            e2(p.e2[0][k], p.e2[1][k], p.e2[2][k]), n(p.n[0][k], p.n[1][k], p.n[2][k]);
        float det = -glm::dot(r.direction, n);
        if (!(det > 0.0f)) continue;
        glm::vec3 s = r.origin - v0;
        glm::vec3 c = glm::cross(s, r.direction);
        float u = glm::dot(e2, c), v = -glm::dot(e1, c);
        if (u < -kEdgeSlack * det || v < -kEdgeSlack * det || u + v > det * (1.0f + kEdgeSlack)) continue;
        float t = glm::dot(s, n) / det;
        if (t >= 0.0f && t <= tMax && t < best.t) best = {t, k};
    }
    return best;
#endif
}

// Number of the four triangles the ray (t > 0) crosses, either side.
template <class Packet>
inline int Crossings(const Packet& p, const WideRay& r) {
    int crossings = 0;
    for (int k = 0; k < 4; ++k) {
        glm::vec3 v0(p.v0[0][k], p.v0[1][k], p.v0[2][k]), e1(p.e1[0][k], p.e1[1][k], p.e1[2][k]),
            e2(p.e2[0][k], p.e2[1][k], p.e2[2][k]);
        glm::vec3 pv = glm::cross(r.direction, e2);
        float det = glm::dot(e1, pv);
        if (det == 0.0f || !(det == det)) continue;
        float inv = 1.0f / det;
        glm::vec3 s = r.origin - v0;
        float u = glm::dot(s, pv) * inv;
        if (u < 0.0f || u > 1.0f) continue;
        glm::vec3 q = glm::cross(s, e1);
        float v = glm::dot(r.direction, q) * inv;
        if (v < 0.0f || u + v > 1.0f) continue;
        if (glm::dot(e2, q) * inv > 0.0f) ++crossings;
    }
    return crossings;
}

} // namespace

std::optional<TriangleBvh::RayHit> TriangleBvh::RaycastFront(glm::vec3 origin, glm::vec3 direction,
                                                             float tMax) const {
    // A ray that is not finite could open the unused lanes' inverted boxes.
    if (m_nodes.empty() || !(tMax >= 0.0f) || !Finite(origin) || !Finite(direction)) return std::nullopt;
    const WideRay r = Prepare(origin, direction);
    struct Entry {
        std::uint32_t child, count;
        float t;
    };
    Entry stack[kStackSize];
    int top = 0;
    Entry cur{0, 0, 0.0f};
    float best = tMax;
    std::uint32_t bestSlot = kNoChild;
    for (;;) {
        if (cur.count > 0) {
            for (std::uint32_t s = cur.child; s < cur.child + cur.count; s += 4) {
                const PacketHit h = FrontHit(m_packets[s / 4], r, best);
                if (h.lane >= 0 && (bestSlot == kNoChild || h.t < best)) {
                    best = h.t;
                    bestSlot = s + static_cast<std::uint32_t>(h.lane);
                }
            }
        } else {
            const Node& n = m_nodes[cur.child];
            float tEnter[4];
            unsigned mask = HitBoxes(n.box, r, best, tEnter);
            if (mask != 0) {
                // Go on with the nearest child; the others wait on the stack, far ones deepest.
                int k = std::countr_zero(mask);
                mask &= mask - 1;
                Entry nearest{n.child[k], n.count[k], tEnter[k]};
                if (mask == 0) {
                    cur = nearest;
                    continue;
                }
                k = std::countr_zero(mask);
                mask &= mask - 1;
                Entry second{n.child[k], n.count[k], tEnter[k]};
                if (second.t < nearest.t) std::swap(second, nearest);
                if (mask == 0) {
                    if (top < kStackSize) stack[top++] = second;
                    cur = nearest;
                    continue;
                }
                Entry rest[4] = {second};
                int h = 1;
                for (; mask != 0; mask &= mask - 1) {
                    k = std::countr_zero(mask);
                    Entry in{n.child[k], n.count[k], tEnter[k]};
                    if (in.t < nearest.t) std::swap(in, nearest);
                    int j = h++;
                    while (j > 0 && rest[j - 1].t < in.t) {
                        rest[j] = rest[j - 1];
                        --j;
                    }
                    rest[j] = in;
                }
                for (int i = 0; i < h && top < kStackSize; ++i) stack[top++] = rest[i];
                cur = nearest;
                continue;
            }
        }
        // Next queued entry that a nearer hit has not ruled out.
        while (top > 0 && stack[top - 1].t > best) --top;
        if (top == 0) break;
        cur = stack[--top];
    }
    if (bestSlot == kNoChild) return std::nullopt;
    glm::vec3 a, b, c;
    Corners(bestSlot, a, b, c);
    glm::vec3 nrm = glm::cross(b - a, c - a);
    float len = glm::length(nrm);
    return RayHit{best, m_order[bestSlot], len > 0.0f ? nrm / len : -direction};
}

int TriangleBvh::CountCrossings(glm::vec3 origin, glm::vec3 direction) const {
    if (m_nodes.empty() || !Finite(origin) || !Finite(direction)) return 0;
    const WideRay r = Prepare(origin, direction);
    int crossings = 0;
    std::uint32_t stack[kStackSize];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& n = m_nodes[stack[--top]];
        float tEnter[4];
        unsigned mask = HitBoxes(n.box, r, kInf, tEnter);
        for (int k = 0; k < 4; ++k) {
            if (!((mask >> k) & 1u)) continue;
            if (n.count[k] > 0) {
                for (std::uint32_t s = n.child[k]; s < n.child[k] + n.count[k]; s += 4) {
                    crossings += Crossings(m_packets[s / 4], r);
                }
            } else if (top < kStackSize) {
                stack[top++] = n.child[k];
            }
        }
    }
    return crossings;
}

template <class Place, class BoxBound>
std::optional<TriangleBvh::Closest> TriangleBvh::SearchClosest(glm::vec3 p, Place place, BoxBound boxDistanceSquared,
                                                              float below) const {
    if (m_nodes.empty() || below <= 0.0f) return std::nullopt;
    // Without a bound this is the plain search (an infinite start that only NaN never beats).
    const float start = below == kNoBound ? kInf : below * below;
    Closest best{glm::vec3(0.0f), start, 0};
    bool found = false;
    struct Entry {
        std::uint32_t child, count;
        float d2;
    };
    Entry stack[kStackSize];
    int top = 0;
    stack[top++] = {0, 0, 0.0f};
    while (top > 0) {
        const Entry e = stack[--top];
        if (!(e.d2 < best.distanceSquared)) continue;
        if (e.count > 0) {
            for (std::uint32_t s = e.child; s < e.child + e.count; ++s) {
                glm::vec3 a, b, c;
                Corners(s, a, b, c);
                a = place(a);
                b = place(b);
                c = place(c);
                // The triangle's box first: a triangle whose box is farther than the best so far
                // (by more than rounding could blur) cannot beat it, and the box costs a fraction.
                const glm::vec3 gap = glm::max(glm::max(glm::min(a, glm::min(b, c)) - p, p - glm::max(a, glm::max(b, c))),
                                               glm::vec3(0.0f));
                if (glm::dot(gap, gap) > best.distanceSquared * (1.0f + 1e-5f)) continue;
                auto q = ClosestOnTriangle(p, a, b, c);
                glm::vec3 d = q.point - p;
                float d2 = glm::dot(d, d);
                if (d2 < best.distanceSquared) {
                    best = {q.point, d2, m_order[s]};
                    found = true;
                }
            }
            continue;
        }
        const Node& n = m_nodes[e.child];
        Entry near[4];
        int h = 0;
        for (int k = 0; k < 4; ++k) {
            if (n.child[k] == kNoChild) continue;
            Entry in{n.child[k], n.count[k], boxDistanceSquared(n.box, k)};
            if (!(in.d2 < best.distanceSquared)) continue;
            int j = h++;
            while (j > 0 && near[j - 1].d2 < in.d2) {
                near[j] = near[j - 1];
                --j;
            }
            near[j] = in;
        }
        for (int k = 0; k < h && top < kStackSize; ++k) stack[top++] = near[k];
    }
    if (!found) return std::nullopt; // only NaN input or positions, or nothing below the bound
    return best;
}

std::optional<TriangleBvh::Closest> TriangleBvh::ClosestPoint(glm::vec3 p, float below) const {
    return SearchClosest(
        p, [](glm::vec3 v) { return v; }, [&](const float* box, int lane) { return BoxDistanceSquared(box, lane, p); },
        below);
}

std::optional<TriangleBvh::Closest> TriangleBvh::ClosestPointPlaced(glm::vec3 p, const glm::mat3& linear,
                                                                   glm::vec3 translation, float below) const {
    glm::mat3 absLinear;
    for (int c = 0; c < 3; ++c) absLinear[c] = glm::abs(linear[c]);
    // A box bound: the axis-aligned box around the placed box, grown by a few ulps of its
    // coordinates so that rounding cannot shrink it past a triangle inside.
    auto boxDistanceSquared = [&](const float* box, int lane) {
        const glm::vec3 lo(box[lane], box[4 + lane], box[8 + lane]), hi(box[12 + lane], box[16 + lane], box[20 + lane]);
        const glm::vec3 centre = linear * (0.5f * lo + 0.5f * hi) + translation;
        glm::vec3 half = absLinear * (0.5f * hi - 0.5f * lo);
        half += (glm::abs(centre) + half) * (16.0f * std::numeric_limits<float>::epsilon());
        const glm::vec3 d = glm::max(glm::abs(p - centre) - half, glm::vec3(0.0f));
        return glm::dot(d, d);
    };
    return SearchClosest(
        p, [&](glm::vec3 v) { return linear * v + translation; }, boxDistanceSquared, below);
}

} // namespace sonotouch
