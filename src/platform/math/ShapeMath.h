#pragma once

#include <glm/glm.hpp>

namespace sonotouch {

/// Closest point of segment [a, b] to p with its weights on a and b; a == b gives a.
template <class V>
struct SegmentClosest {
    V point;
    typename V::value_type wa;
    typename V::value_type wb;
};

template <class V>
SegmentClosest<V> ClosestOnSegmentWeighted(V p, V a, V b) {
    using T = typename V::value_type;
    V ab = b - a;
    T len2 = glm::dot(ab, ab);
    T t = len2 > T(0) ? glm::dot(p - a, ab) / len2 : T(0);
    if (!(t > T(0))) return {a, T(1), T(0)};
    if (t >= T(1)) return {b, T(0), T(1)};
    return {a + ab * t, T(1) - t, t};
}

/// Closest point of triangle (a, b, c) to p with barycentric weights; degenerate triangles
/// fall back to their closest edge.
template <class V>
struct TriangleClosest {
    V point;
    typename V::value_type w[3];
};

template <class V>
TriangleClosest<V> ClosestOnTriangle(V p, V a, V b, V c) {
    using T = typename V::value_type;
    V ab = b - a, ac = c - a;
    V n = glm::cross(ab, ac);
    T area2 = glm::dot(n, n);
    T scale = glm::dot(ab, ab) * glm::dot(ac, ac);
    if (!(area2 > scale * T(1e-12)) || !(area2 > T(0))) {
        auto e0 = ClosestOnSegmentWeighted(p, a, b);
        auto e1 = ClosestOnSegmentWeighted(p, b, c);
        auto e2 = ClosestOnSegmentWeighted(p, c, a);
        T d0 = glm::dot(e0.point - p, e0.point - p);
        T d1 = glm::dot(e1.point - p, e1.point - p);
        T d2 = glm::dot(e2.point - p, e2.point - p);
        if (d0 <= d1 && d0 <= d2) return {e0.point, {e0.wa, e0.wb, T(0)}};
        if (d1 <= d2) return {e1.point, {T(0), e1.wa, e1.wb}};
        return {e2.point, {e2.wb, T(0), e2.wa}};
    }
    // Voronoi regions of the vertices, edges and face, as in Ericson's Real-Time Collision Detection.
    V ap = p - a;
    T d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= T(0) && d2 <= T(0)) return {a, {T(1), T(0), T(0)}};
    V bp = p - b;
    T d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= T(0) && d4 <= d3) return {b, {T(0), T(1), T(0)}};
    T vc = d1 * d4 - d3 * d2;
    if (vc <= T(0) && d1 >= T(0) && d3 <= T(0)) {
        T v = d1 / (d1 - d3);
        return {a + ab * v, {T(1) - v, v, T(0)}};
    }
    V cp = p - c;
    T d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= T(0) && d5 <= d6) return {c, {T(0), T(0), T(1)}};
    T vb = d5 * d2 - d1 * d6;
    if (vb <= T(0) && d2 >= T(0) && d6 <= T(0)) {
        T w = d2 / (d2 - d6);
        return {a + ac * w, {T(1) - w, T(0), w}};
    }
    T va = d3 * d6 - d5 * d4;
    if (va <= T(0) && (d4 - d3) >= T(0) && (d5 - d6) >= T(0)) {
        T w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return {b + (c - b) * w, {T(0), T(1) - w, w}};
    }
    T denom = va + vb + vc;
    T v = vb / denom, w = vc / denom;
    return {a + ab * v + ac * w, {T(1) - v - w, v, w}};
}

} // namespace sonotouch
