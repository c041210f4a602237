#pragma once

#include <glm/glm.hpp>

#include <vector>

namespace sonotouch {

/// Convex hull of a point set, in the frame of the points.
struct ConvexHull {
    /// Hull corners; for a flat, straight or single-point set, all its distinct finite points.
    std::vector<glm::vec3> vertices;
    /// Face planes as outward unit normal (xyz) and offset (w): inside is dot(n, x) <= w.
    /// Each plane once (the triangles of one flat face share it). Empty when the set spans
    /// no volume.
    std::vector<glm::vec4> planes;

    bool solid() const { return !planes.empty(); }
};

/// Hull of `points` by Qhull; non-finite points are dropped, and a set without four
/// non-coplanar points (or one Qhull rejects) keeps its points without planes.
ConvexHull BuildConvexHull(const std::vector<glm::vec3>& points);

} // namespace sonotouch
