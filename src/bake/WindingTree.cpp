/*
 * Answers nearest-surface and winding-number queries over a binary tree of triangles. The
 * constructor copies the corners into three parallel arrays, and Build reorders them so that each
 * leaf covers one contiguous range. Nodes are stored parent first, then the whole left subtree,
 * then the right, and both queries rely on that layout. Distance prunes by bounding box with its
 * own stack, while WindingNumber recurses and replaces distant subtrees with one term. Without
 * triangles there are no nodes, and both queries return early.
 */
#include "bake/WindingTree.h"

#include "platform/assets/Mesh.h"
#include "platform/math/PortableMath.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace sonotouch {
namespace {

constexpr std::uint32_t kLeafSize = 4;
// Far-field test of the fast winding number: a node counts as far when the query lies beyond
// kFarFactor times its radius; 2 keeps the dipole error well under the 1/2 sign threshold.
constexpr double kFarFactor = 2.0;

// Per axis at most one difference is positive outside the box, and both are clamped to 0 within
// it. For a box from 0 to 1 and p = (3, 0.5, -1) the gaps are (2, 0, 1), giving 5.
double BoxDistanceSquared(glm::dvec3 p, glm::dvec3 min, glm::dvec3 max) {
    const glm::dvec3 d = glm::max(glm::max(min - p, p - max), glm::dvec3(0.0));
    return glm::dot(d, d);
}

} // namespace

glm::dvec3 ClosestOnTriangle(glm::dvec3 p, glm::dvec3 a, glm::dvec3 b, glm::dvec3 c) {
    // Voronoi-region walk (Ericson, Real-Time Collision Detection, 5.1.5).
    const glm::dvec3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) return a;
    const glm::dvec3 bp = p - b;
    const double d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) return b;
    // vc, and vb and va below, are unscaled barycentric weights of the corner they are named
    // after. A weight at or below 0 puts the projection of p on or beyond the opposite edge.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        // d1 - d3 equals the squared length of ab, so the guard avoids 0/0 when a and b coincide.
        const double den = d1 - d3;
        return den > 0.0 ? a + ab * (d1 / den) : a;
    }
    const glm::dvec3 cp = p - c;
    const double d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        const double den = d2 - d6;
        return den > 0.0 ? a + ac * (d2 / den) : a;
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) {
        const double den = (d4 - d3) + (d5 - d6);
        return den > 0.0 ? b + (c - b) * ((d4 - d3) / den) : b;
    }
    // For a = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.25, 0.25, 1), the weights va, vb, vc
    // are 0.5, 0.25, 0.25 and the result is (0.25, 0.25, 0).
    const double sum = va + vb + vc;
    if (!(sum > 0.0)) return a; // degenerate: every region test failed
    return a + ab * (vb / sum) + ac * (vc / sum);
}

double TriangleWinding(glm::dvec3 p, glm::dvec3 a, glm::dvec3 b, glm::dvec3 c) {
    // Van Oosterom and Strackee (1983): tan(Ω/2) = det / denominator.
    const glm::dvec3 x = a - p, y = b - p, z = c - p;
    const double lx = glm::length(x), ly = glm::length(y), lz = glm::length(z);
    // det is compared below with the product of the lengths, which makes the tolerance independent
    // of scale. With p on a corner both sides are 0, so that case returns 0 as well.
    const double det = glm::dot(x, glm::cross(y, z));
    const double den = lx * ly * lz + glm::dot(x, y) * lz + glm::dot(y, z) * lx + glm::dot(z, x) * ly;
    // In the triangle's plane the angle is 0, or ±1/2 on the triangle itself, where a sign cannot
    // be told; taking 0 there gives surface points the principal value (1/2 on a flat face,
    // the wedge of material on an edge).
    if (std::abs(det) <= 1e-12 * lx * ly * lz) return 0.0;
    // Atan2 keeps the right quadrant when den is negative. Corners one unit from p along x, y and
    // z give det = den = 1, an angle of π/4 and a result of 1/8, one octant of the sphere.
    return 2.0 * pmath::Atan2(det, den) / (4.0 * glm::pi<double>());
}

WindingTree::WindingTree(const Mesh& mesh) {
    const std::size_t n = mesh.triangles.size() / 3;
    m_a.reserve(n);
    m_b.reserve(n);
    m_c.reserve(n);
    for (std::size_t t = 0; t < n; ++t) {
        glm::dvec3 corner[3];
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t v = mesh.triangles[3 * t + k];
            if (v >= mesh.vertices.size()) throw std::logic_error("WindingTree(): triangle index past the vertices");
            corner[k] = glm::dvec3(mesh.vertices[v]);
        }
        m_a.push_back(corner[0]);
        m_b.push_back(corner[1]);
        m_c.push_back(corner[2]);
    }
    if (n > 0) {
        // Only an estimate; Build does not depend on the nodes staying in place.
        m_nodes.reserve(2 * n / kLeafSize + 2);
        Build(0, static_cast<std::uint32_t>(n));
    }
}

// The slot is reserved before the children are built but filled through its index at the end,
// because the recursive calls append to m_nodes and may move its storage.
std::uint32_t WindingTree::Build(std::uint32_t first, std::uint32_t count) {
    const auto index = static_cast<std::uint32_t>(m_nodes.size());
    m_nodes.emplace_back();
    Node node;
    node.min = glm::dvec3(std::numeric_limits<double>::max());
    node.max = glm::dvec3(std::numeric_limits<double>::lowest());
    glm::dvec3 cmin = node.min, cmax = node.max, weighted(0.0);
    double area = 0.0;
    for (std::uint32_t t = first; t < first + count; ++t) {
        for (glm::dvec3 v : {m_a[t], m_b[t], m_c[t]}) {
            node.min = glm::min(node.min, v);
            node.max = glm::max(node.max, v);
        }
        const glm::dvec3 centroid = (m_a[t] + m_b[t] + m_c[t]) / 3.0;
        cmin = glm::min(cmin, centroid);
        cmax = glm::max(cmax, centroid);
        // Half the cross product has the triangle's area as its length and its normal as its
        // direction.
        const glm::dvec3 an = 0.5 * glm::cross(m_b[t] - m_a[t], m_c[t] - m_a[t]);
        node.areaNormal += an;
        const double ta = glm::length(an);
        area += ta;
        weighted += ta * centroid;
    }
    // Triangles that all have zero area give no weighted mean, so the box centre stands in.
    node.centre = area > 0.0 ? weighted / area : 0.5 * (node.min + node.max);
    for (std::uint32_t t = first; t < first + count; ++t) {
        for (glm::dvec3 v : {m_a[t], m_b[t], m_c[t]}) node.radius = std::max(node.radius, glm::length(v - node.centre));
    }
    const glm::dvec3 extent = cmax - cmin;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
    // When all centroids coincide no split can separate them, so a leaf may hold more than
    // kLeafSize triangles.
    if (count <= kLeafSize || extent[axis] <= 0.0) {
        node.first = first;
        node.count = count;
        m_nodes[index] = node;
        return index;
    }
    // Median split along the widest centroid axis.
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), first);
    const auto mid = order.begin() + count / 2;
    // The corner sum is three times the centroid coordinate and sorts the same way.
    auto key = [&](std::uint32_t t) { return (m_a[t][axis] + m_b[t][axis] + m_c[t][axis]); };
    std::nth_element(order.begin(), mid, order.end(), [&](std::uint32_t l, std::uint32_t r) { return key(l) < key(r); });
    // Gathered into copies first, since writing straight into the arrays would overwrite triangles
    // still to be read. All three take the same order, so one index still names one triangle.
    std::vector<glm::dvec3> a(count), b(count), c(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        a[i] = m_a[order[i]];
        b[i] = m_b[order[i]];
        c[i] = m_c[order[i]];
    }
    std::copy(a.begin(), a.end(), m_a.begin() + first);
    std::copy(b.begin(), b.end(), m_b.begin() + first);
    std::copy(c.begin(), c.end(), m_c.begin() + first);
    const std::uint32_t half = count / 2;
    // This call must come first: the queries find the left child at index + 1. Five triangles
    // split into 2 and 3.
    Build(first, half); // the left child follows its parent
    node.first = Build(first + half, count - half);
    node.count = 0;
    m_nodes[index] = node;
    return index;
}

double WindingTree::Distance(glm::dvec3 p) const {
    double best = std::numeric_limits<double>::infinity();
    if (m_nodes.empty()) return best;
    std::uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = m_nodes[stack[--top]];
        // best holds a squared distance until the final root. It may have shrunk since this node
        // was pushed, so the box is tested again here.
        if (BoxDistanceSquared(p, node.min, node.max) >= best) continue;
        if (node.count > 0) {
            for (std::uint32_t t = node.first; t < node.first + node.count; ++t) {
                const glm::dvec3 d = ClosestOnTriangle(p, m_a[t], m_b[t], m_c[t]) - p;
                best = std::min(best, glm::dot(d, d));
            }
            continue;
        }
        const std::uint32_t left = static_cast<std::uint32_t>(&node - m_nodes.data()) + 1;
        const std::uint32_t right = node.first;
        const double dl = BoxDistanceSquared(p, m_nodes[left].min, m_nodes[left].max);
        const double dr = BoxDistanceSquared(p, m_nodes[right].min, m_nodes[right].max);
        // Each inner node pops one entry and pushes two, so the stack grows by one per level;
        // halving a 32-bit count keeps the depth near 30.
        if (top + 2 > 64) throw std::logic_error("WindingTree::Distance(): tree deeper than its stack");
        // Nearer child on top so it is searched first and shrinks `best` early.
        if (dl < dr) {
            stack[top++] = right;
            stack[top++] = left;
        } else {
            stack[top++] = left;
            stack[top++] = right;
        }
    }
    return std::sqrt(best);
}

double WindingTree::WindingNumber(glm::dvec3 p) const { return m_nodes.empty() ? 0.0 : WindingNumber(0, p); }

double WindingTree::WindingNumber(std::uint32_t index, glm::dvec3 p) const {
    const Node& node = m_nodes[index];
    const glm::dvec3 r = node.centre - p;
    const double dist = glm::length(r);
    // The strict comparison also guarantees dist > 0 for the division below. A unit area facing
    // straight away at distance 10 gives 10 / (4π * 1000), about 0.0008.
    if (dist > kFarFactor * node.radius) {
        // First-order (dipole) term of the far field.
        return glm::dot(r, node.areaNormal) / (4.0 * glm::pi<double>() * dist * dist * dist);
    }
    if (node.count > 0) {
        double w = 0.0;
        for (std::uint32_t t = node.first; t < node.first + node.count; ++t) w += TriangleWinding(p, m_a[t], m_b[t], m_c[t]);
        return w;
    }
    return WindingNumber(index + 1, p) + WindingNumber(node.first, p);
}

} // namespace sonotouch
