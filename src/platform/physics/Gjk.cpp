/*
 * Performs the simplex step of GjkDistance: the one to four vertices are cut down to those that
 * carry the point nearest the origin. Vertices move whole, so the a and b parts stay paired with
 * w, and the weights can later blend them into the closest points on both sets.
 */
#include "platform/physics/Gjk.h"

#include "platform/math/ShapeMath.h"

namespace sonotouch::gjk_detail {

namespace {

void KeepTriangle(Vertex* s, int& n, double* weights, int i, int j, int k, glm::dvec3& closest) {
    auto t = ClosestOnTriangle(glm::dvec3(0.0), s[i].w, s[j].w, s[k].w);
    // Copied first, because the writes to s[n] below may overwrite vertices still to be read.
    Vertex src[3] = {s[i], s[j], s[k]};
    closest = t.point;
    n = 0;
    for (int m = 0; m < 3; ++m) {
        if (t.w[m] > 0.0) {
            s[n] = src[m];
            weights[n] = t.w[m];
            ++n;
        }
    }
    if (n == 0) { // rounding gave no positive weight: keep the nearest vertex
        s[0] = src[0];
        weights[0] = 1.0;
        closest = src[0].w;
        n = 1;
    }
}

} // namespace

bool ReduceSimplex(Vertex* s, int& n, double* weights, glm::dvec3& closest) {
    switch (n) {
    case 1:
        weights[0] = 1.0;
        closest = s[0].w;
        return true;
    case 2: {
        // For w values (-1, 1, 0) and (3, 1, 0) this gives weights 0.75 and 0.25 and the point (0,
        // 1, 0).
        auto c = ClosestOnSegmentWeighted(glm::dvec3(0.0), s[0].w, s[1].w);
        closest = c.point;
        if (c.wb <= 0.0) {
            n = 1;
            weights[0] = 1.0;
        } else if (c.wa <= 0.0) {
            s[0] = s[1];
            n = 1;
            weights[0] = 1.0;
        } else {
            weights[0] = c.wa;
            weights[1] = c.wb;
        }
        return true;
    }
    case 3: KeepTriangle(s, n, weights, 0, 1, 2, closest); return true;
    default: break;
    }
    // Tetrahedron: faces and the vertex opposite each.
    static constexpr int kFaces[4][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 3, 2, 0}};
    const glm::dvec3 a = s[0].w, b = s[1].w, c = s[2].w, d = s[3].w;
    double volume = glm::dot(glm::cross(b - a, c - a), d - a);
    double scale = glm::length(b - a) * glm::length(c - a) * glm::length(d - a);
    // Measured against the edge lengths, so the test doesn't depend on size. In a flat tetrahedron
    // the side signs mean nothing, so all four faces are tried.
    bool flat = !(std::abs(volume) > 1e-12 * scale);
    double bestDist = std::numeric_limits<double>::infinity();
    int bestFace = -1;
    for (int f = 0; f < 4; ++f) {
        const glm::dvec3 p0 = s[kFaces[f][0]].w, p1 = s[kFaces[f][1]].w, p2 = s[kFaces[f][2]].w;
        const glm::dvec3 opposite = s[kFaces[f][3]].w;
        glm::dvec3 nrm = glm::cross(p1 - p0, p2 - p0);
        double originSide = glm::dot(nrm, -p0);
        double oppositeSide = glm::dot(nrm, opposite - p0);
        // A negative product puts the origin and the opposite vertex on different sides of the
        // face. An origin exactly on the face's plane gives 0 and doesn't count as outside.
        bool outside = flat || (originSide * oppositeSide < 0.0);
        if (!outside) continue;
        auto t = ClosestOnTriangle(glm::dvec3(0.0), p0, p1, p2);
        double dist = glm::dot(t.point, t.point);
        if (dist < bestDist) {
            bestDist = dist;
            bestFace = f;
        }
    }
    // n, weights and closest are left unwritten here; the caller takes false as overlap and sets
    // its own zero vector.
    if (bestFace < 0) return false;
    KeepTriangle(s, n, weights, kFaces[bestFace][0], kFaces[bestFace][1], kFaces[bestFace][2], closest);
    return true;
}

} // namespace sonotouch::gjk_detail
