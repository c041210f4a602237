#include "bake/ConvexUnion.h"

#include <glm/gtx/norm.hpp>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

namespace sonotouch {

namespace {

using Polygon = std::vector<glm::dvec3>;

struct Plane {
    glm::dvec3 n; // unit outward normal
    double d;     // n · x = d on the plane
    double Side(glm::dvec3 p) const { return glm::dot(n, p) - d; }
};

struct ConvexPart {
    std::vector<Plane> planes;
    glm::dvec3 min{0.0}, max{0.0};
};

// Points this close to a plane count as on it (metres-sized models): keeps faces that merely
// touch another part, and drops slivers made by rounding.
constexpr double kPlaneTolerance = 1e-9;
constexpr double kMinArea = 1e-14;
// Mesh files round their vertices (6 decimals in ours), which bends the planes of small
// triangles a little: a part is convex when no vertex lies farther out than this share of its size.
constexpr double kConvexTolerance = 5e-5;

std::size_t Find(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

double Area(const Polygon& p) {
    glm::dvec3 sum(0.0);
    for (std::size_t i = 1; i + 1 < p.size(); ++i) sum += glm::cross(p[i] - p[0], p[i + 1] - p[0]);
    return 0.5 * glm::length(sum);
}

/// Splits a convex polygon by a plane into the part outside (side > 0) and the part inside.
void Split(const Polygon& poly, const Plane& plane, Polygon& outside, Polygon& inside) {
    outside.clear();
    inside.clear();
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const glm::dvec3 a = poly[i], b = poly[(i + 1) % poly.size()];
        const double sa = plane.Side(a), sb = plane.Side(b);
        (sa > kPlaneTolerance ? outside : inside).push_back(a);
        if ((sa > kPlaneTolerance) != (sb > kPlaneTolerance)) {
            // Cut where the side crosses the classifying level, so the cut stays on the edge.
            const glm::dvec3 x = a + (b - a) * ((sa - kPlaneTolerance) / (sa - sb));
            outside.push_back(x);
            inside.push_back(x);
        }
    }
}

ConvexPart MakeConvexPart(const Mesh& part, std::size_t number) {
    ConvexPart c;
    c.min = c.max = glm::dvec3(part.vertices.at(0));
    for (glm::vec3 v : part.vertices) {
        c.min = glm::min(c.min, glm::dvec3(v));
        c.max = glm::max(c.max, glm::dvec3(v));
    }
    const double size = glm::length(c.max - c.min);
    for (std::size_t t = 0; t + 2 < part.triangles.size(); t += 3) {
        const glm::dvec3 a(part.vertices[part.triangles[t]]), b(part.vertices[part.triangles[t + 1]]),
            cc(part.vertices[part.triangles[t + 2]]);
        const glm::dvec3 n = glm::cross(b - a, cc - a);
        if (glm::length2(n) <= kMinArea * kMinArea) continue; // a degenerate triangle bounds nothing
        const Plane plane{glm::normalize(n), glm::dot(glm::normalize(n), a)};
        for (glm::vec3 v : part.vertices) {
            if (plane.Side(glm::dvec3(v)) > kConvexTolerance * std::max(size, 1e-3)) {
                throw std::invalid_argument("part " + std::to_string(number) +
                                            " is not convex: a vertex lies outside the plane of its triangle " +
                                            std::to_string(t / 3 + 1));
            }
        }
        c.planes.push_back(plane);
    }
    return c;
}

bool BoxesMeet(const Polygon& p, const ConvexPart& c) {
    glm::dvec3 lo = p[0], hi = p[0];
    for (const glm::dvec3& v : p) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    return lo.x <= c.max.x && hi.x >= c.min.x && lo.y <= c.max.y && hi.y >= c.min.y && lo.z <= c.max.z &&
           hi.z >= c.min.z;
}

/// Whether the piece lies in a face plane of the part with the same outward side.
bool OnFaceOf(const Polygon& piece, const ConvexPart& part) {
    const glm::dvec3 n = glm::cross(piece[1] - piece[0], piece[2] - piece[0]);
    if (glm::length2(n) <= 0.0) return false;
    const glm::dvec3 unit = glm::normalize(n);
    for (const Plane& plane : part.planes) {
        if (glm::dot(unit, plane.n) < 1.0 - 1e-9) continue;
        if (std::all_of(piece.begin(), piece.end(),
                        [&](const glm::dvec3& v) { return std::abs(plane.Side(v)) <= kPlaneTolerance; })) {
            return true;
        }
    }
    return false;
}

/// The pieces of `piece` outside the convex part: the slab outside each plane in turn. Where
/// two parts share a face region facing the same way, only the earlier part keeps it.
void ClipOutside(const Polygon& piece, const ConvexPart& part, bool earlier, std::vector<Polygon>& kept) {
    if (!BoxesMeet(piece, part) || (earlier && OnFaceOf(piece, part))) {
        kept.push_back(piece);
        return;
    }
    Polygon rest = piece, outside, inside;
    for (const Plane& plane : part.planes) {
        Split(rest, plane, outside, inside);
        if (outside.size() >= 3 && Area(outside) > kMinArea) kept.push_back(outside);
        rest.swap(inside);
        if (rest.size() < 3 || Area(rest) <= kMinArea) return;
    }
    // What is left lies inside the part: buried.
}

} // namespace

std::vector<Mesh> ConnectedParts(const Mesh& mesh) {
    const std::size_t n = mesh.vertices.size();
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        for (std::size_t e = 1; e < 3; ++e) {
            const std::size_t a = Find(parent, mesh.triangles.at(t)), b = Find(parent, mesh.triangles.at(t + e));
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
        }
    }
    std::vector<Mesh> parts;
    std::vector<std::size_t> partOfRoot(n, SIZE_MAX);
    std::vector<std::uint32_t> newIndex(n, UINT32_MAX);
    for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        const std::size_t root = Find(parent, mesh.triangles[t]);
        if (partOfRoot[root] == SIZE_MAX) {
            partOfRoot[root] = parts.size();
            parts.emplace_back();
        }
        Mesh& part = parts[partOfRoot[root]];
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t v = mesh.triangles[t + static_cast<std::size_t>(c)];
            if (newIndex[v] == UINT32_MAX) {
                newIndex[v] = static_cast<std::uint32_t>(part.vertices.size());
                part.vertices.push_back(mesh.vertices[v]);
            }
            part.triangles.push_back(newIndex[v]);
        }
    }
    return parts;
}

Mesh OuterSurfaceOfConvexUnion(const Mesh& mesh) {
    const std::vector<Mesh> parts = ConnectedParts(mesh);
    std::vector<ConvexPart> convex;
    for (std::size_t i = 0; i < parts.size(); ++i) convex.push_back(MakeConvexPart(parts[i], i + 1));

    Mesh out;
    out.name = mesh.name;
    std::vector<Polygon> pieces, next;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Mesh& part = parts[i];
        for (std::size_t t = 0; t + 2 < part.triangles.size(); t += 3) {
            pieces = {Polygon{glm::dvec3(part.vertices[part.triangles[t]]), glm::dvec3(part.vertices[part.triangles[t + 1]]),
                              glm::dvec3(part.vertices[part.triangles[t + 2]])}};
            for (std::size_t j = 0; j < parts.size() && !pieces.empty(); ++j) {
                if (j == i) continue;
                next.clear();
                for (const Polygon& p : pieces) ClipOutside(p, convex[j], i < j, next);
                pieces.swap(next);
            }
            for (const Polygon& p : pieces) {
                const auto first = static_cast<std::uint32_t>(out.vertices.size());
                for (const glm::dvec3& v : p) out.vertices.push_back(glm::vec3(v));
                for (std::uint32_t k = 1; k + 1 < p.size(); ++k) {
                    out.triangles.insert(out.triangles.end(), {first, first + k, first + k + 1});
                }
            }
        }
    }
    return out;
}

} // namespace sonotouch
