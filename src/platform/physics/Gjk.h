#pragma once

#include <glm/glm.hpp>

#include <cmath>
#include <limits>

namespace sonotouch {

/// Closest points of two convex sets found by GJK, in double precision.
struct GjkResult {
    glm::dvec3 onA{0.0};
    glm::dvec3 onB{0.0};
    double distance = 0.0;
    /// The sets intersect (distance 0, closest points meaningless beyond onA == onB).
    bool overlap = false;
};

/// Distance between two convex sets given by support functions; NaN supports give overlap
/// false with an infinite distance. `hint` is a first search direction (any non-zero vector).
template <class SupportA, class SupportB>
GjkResult GjkDistance(const SupportA& supportA, const SupportB& supportB, glm::dvec3 hint);

/// Closest point of a convex set to `p`; p itself when inside or on it.
template <class SupportA>
glm::dvec3 GjkClosestPoint(const SupportA& support, glm::dvec3 p);

namespace gjk_detail {

struct Vertex {
    glm::dvec3 w; // a - b
    glm::dvec3 a;
    glm::dvec3 b;
};

/// Reduces the simplex to the smallest sub-simplex whose hull holds the point closest to the
/// origin, and gives that point with the barycentric weights of the kept vertices.
/// Returns false when the origin lies inside a full tetrahedron.
bool ReduceSimplex(Vertex* s, int& n, double* weights, glm::dvec3& closest);

inline constexpr int kMaxIterations = 96;

} // namespace gjk_detail

template <class SupportA, class SupportB>
GjkResult GjkDistance(const SupportA& supportA, const SupportB& supportB, glm::dvec3 hint) {
    using gjk_detail::Vertex;
    GjkResult result;
    Vertex s[4];
    double weights[4] = {1.0, 0.0, 0.0, 0.0};
    int n = 0;
    glm::dvec3 d = hint;
    if (!(glm::dot(d, d) > 0.0)) d = glm::dvec3(1.0, 0.0, 0.0);
    {
        glm::dvec3 a = supportA(-d), b = supportB(d);
        s[n++] = {a - b, a, b};
    }
    glm::dvec3 v = s[0].w;
    double best = glm::dot(v, v);
    if (!(best == best)) {
        result.distance = std::numeric_limits<double>::infinity();
        return result;
    }
    for (int it = 0; it < gjk_detail::kMaxIterations; ++it) {
        if (best <= 0.0) break;
        glm::dvec3 a = supportA(-v), b = supportB(v);
        glm::dvec3 w = a - b;
        // No support point beyond the current one along -v: v is the closest point of the
        // Minkowski difference (up to rounding).
        double gap = glm::dot(v, v) - glm::dot(v, w);
        if (!(gap > 1e-13 * best)) break;
        bool repeated = false;
        for (int i = 0; i < n; ++i) {
            if (s[i].w == w) repeated = true;
        }
        if (repeated) break;
        Vertex saved[4] = {s[0], s[1], s[2], s[3]};
        double savedWeights[4] = {weights[0], weights[1], weights[2], weights[3]};
        int savedN = n;
        s[n++] = {w, a, b};
        glm::dvec3 next;
        if (!gjk_detail::ReduceSimplex(s, n, weights, next)) {
            best = 0.0;
            v = glm::dvec3(0.0);
            break;
        }
        double nextBest = glm::dot(next, next);
        if (!(nextBest < best)) {
            // No progress: rounding has taken over; keep the better previous simplex result.
            if (nextBest == nextBest && nextBest <= best) {
                v = next;
            } else {
                for (int i = 0; i < 4; ++i) {
                    s[i] = saved[i];
                    weights[i] = savedWeights[i];
                }
                n = savedN;
            }
            break;
        }
        v = next;
        best = nextBest;
    }
    if (best <= 0.0) {
        result.overlap = true;
        result.distance = 0.0;
    } else {
        result.distance = std::sqrt(best);
    }
    glm::dvec3 onA(0.0), onB(0.0);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        onA += weights[i] * s[i].a;
        onB += weights[i] * s[i].b;
        sum += weights[i];
    }
    if (sum > 0.0) {
        onA /= sum;
        onB /= sum;
    }
    result.onA = onA;
    result.onB = onB;
    if (!(result.distance == result.distance)) result.distance = std::numeric_limits<double>::infinity();
    return result;
}

template <class SupportA>
glm::dvec3 GjkClosestPoint(const SupportA& support, glm::dvec3 p) {
    GjkResult r = GjkDistance(support, [p](glm::dvec3) { return p; }, glm::dvec3(1.0, 0.0, 0.0));
    return r.overlap ? p : r.onA;
}

} // namespace sonotouch
