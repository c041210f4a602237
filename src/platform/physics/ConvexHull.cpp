#include "platform/physics/ConvexHull.h"

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>

namespace sonotouch {

namespace {

bool Finite(glm::vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Whether the points span a volume, with a tolerance relative to their size (Qhull rejects
// flat input with an error, so such sets never reach it).
bool SpansVolume(const std::vector<glm::vec3>& pts) {
    if (pts.size() < 4) return false;
    glm::dvec3 a(pts[0]);
    double far = 0.0;
    glm::dvec3 b = a;
    for (glm::vec3 p : pts) {
        double d = glm::length(glm::dvec3(p) - a);
        if (d > far) {
            far = d;
            b = glm::dvec3(p);
        }
    }
    if (!(far > 0.0)) return false;
    glm::dvec3 ab = b - a;
    double bestArea = 0.0;
    glm::dvec3 c = a;
    for (glm::vec3 p : pts) {
        double area = glm::length(glm::cross(ab, glm::dvec3(p) - a));
        if (area > bestArea) {
            bestArea = area;
            c = glm::dvec3(p);
        }
    }
    if (!(bestArea > 1e-9 * far * far)) return false;
    glm::dvec3 n = glm::cross(ab, c - a);
    double bestVolume = 0.0;
    for (glm::vec3 p : pts) bestVolume = std::max(bestVolume, std::abs(glm::dot(n, glm::dvec3(p) - a)));
    return bestVolume > 1e-9 * far * glm::length(n);
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

/// Drops repeats of a plane, bit for bit, keeping first occurrences in order. The triangles
/// Qhull splits a flat face into share that face's plane: a cylinder's 92 triangles have 26
/// planes, and every test that runs over the planes gives the same answer with one of each.
void KeepDistinctPlanes(std::vector<glm::vec4>& planes) {
    auto bits = [&planes](std::size_t i) {
        std::array<std::uint32_t, 4> b;
        std::memcpy(b.data(), &planes[i], sizeof b);
        return b;
    };
    std::vector<std::size_t> order(planes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return bits(x) < bits(y); });
    std::vector<bool> repeat(planes.size(), false);
    for (std::size_t k = 1; k < order.size(); ++k) {
        if (bits(order[k]) == bits(order[k - 1])) repeat[order[k]] = true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        if (!repeat[i]) planes[kept++] = planes[i];
    }
    planes.resize(kept);
}

} // namespace

ConvexHull BuildConvexHull(const std::vector<glm::vec3>& points) {
    std::vector<glm::vec3> finite;
    finite.reserve(points.size());
    for (glm::vec3 p : points) {
        if (Finite(p)) finite.push_back(p);
    }
    ConvexHull hull;
    auto keepPoints = [&] {
        std::sort(finite.begin(), finite.end(), [](glm::vec3 x, glm::vec3 y) {
            return x.x != y.x ? x.x < y.x : (x.y != y.y ? x.y < y.y : x.z < y.z);
        });
        finite.erase(std::unique(finite.begin(), finite.end()), finite.end());
        hull.vertices = finite;
        hull.planes.clear();
        return hull;
    };
    if (!SpansVolume(finite)) return keepPoints();

    std::vector<coordT> coords;
    coords.reserve(finite.size() * 3);
    for (glm::vec3 p : finite) {
        coords.push_back(p.x);
        coords.push_back(p.y);
        coords.push_back(p.z);
    }
    // Qhull reports problems on a stream; they end up as a fallback here, not as output.
    std::unique_ptr<FILE, FileCloser> sink(std::fopen("/dev/null", "w"));
    qhT qhState;
    qhT* qh = &qhState;
    qh_zero(qh, sink.get());
    char options[] = "qhull Qt";
    int exitCode = qh_new_qhull(qh, 3, static_cast<int>(finite.size()), coords.data(), False, options, nullptr,
                                sink.get());
    if (exitCode == 0) {
        facetT* facet;
        vertexT* vertex;
        FORALLfacets {
            glm::vec3 n(static_cast<float>(facet->normal[0]), static_cast<float>(facet->normal[1]),
                        static_cast<float>(facet->normal[2]));
            hull.planes.emplace_back(n, static_cast<float>(-facet->offset));
        }
        FORALLvertices {
            int id = qh_pointid(qh, vertex->point);
            if (id >= 0 && static_cast<std::size_t>(id) < finite.size()) {
                hull.vertices.push_back(finite[static_cast<std::size_t>(id)]);
            }
        }
    }
    qh_freeqhull(qh, !qh_ALL);
    int curLong = 0, totLong = 0;
    qh_memfreeshort(qh, &curLong, &totLong);
    if (exitCode != 0 || hull.planes.size() < 4 || hull.vertices.size() < 4) return keepPoints();
    KeepDistinctPlanes(hull.planes);
    return hull;
}

} // namespace sonotouch
