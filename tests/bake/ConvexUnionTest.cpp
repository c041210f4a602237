// The outer surface of a union of convex parts, and the animal's grid baked from it checked
// against an independent reference: distances to surface samples that no other part buries.
#include "bake/ConvexUnion.h"

#include "bake/SdfBake.h"
#include "bake/WindingTree.h"
#include "geometry/DistanceGrid.h"
#include "platform/assets/MeshImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace sonotouch {
namespace {

const std::filesystem::path kAssets = std::filesystem::path(SONOTOUCH_SOURCE_DIR) / "assets";

Mesh Box(glm::vec3 lo, glm::vec3 hi) {
    Mesh m;
    for (int i = 0; i < 8; ++i) m.vertices.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    // Counter-clockwise seen from outside.
    const std::uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) m.triangles.insert(m.triangles.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    return m;
}

Mesh Joined(const Mesh& a, const Mesh& b) {
    Mesh m = a;
    const auto offset = static_cast<std::uint32_t>(a.vertices.size());
    m.vertices.insert(m.vertices.end(), b.vertices.begin(), b.vertices.end());
    for (std::uint32_t t : b.triangles) m.triangles.push_back(t + offset);
    return m;
}

double Area(const Mesh& m) {
    double area = 0.0;
    for (std::size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
        const glm::dvec3 a(m.vertices[m.triangles[t]]), b(m.vertices[m.triangles[t + 1]]), c(m.vertices[m.triangles[t + 2]]);
        area += 0.5 * glm::length(glm::cross(b - a, c - a));
    }
    return area;
}

TEST(ConvexUnion, TwoOverlappingBoxesGiveTheSurfaceOfTheirUnion) {
    // [0, 0.2] and [0.1, 0.3] along x, sharing their other faces: the union is 0.3 x 0.1 x 0.1.
    const Mesh two = Joined(Box({0, 0, 0}, {0.2f, 0.1f, 0.1f}), Box({0.1f, 0, 0}, {0.3f, 0.1f, 0.1f}));
    ASSERT_EQ(ConnectedParts(two).size(), 2u);
    const Mesh outer = OuterSurfaceOfConvexUnion(two);
    EXPECT_NEAR(Area(outer), 4 * 0.3 * 0.1 + 2 * 0.1 * 0.1, 1e-7) << "shared faces kept once, buried ends gone";

    // Just inside the first box's buried end face: its depth in the union is 5 cm, not 1 cm.
    const glm::dvec3 p(0.19, 0.05, 0.05);
    EXPECT_NEAR(WindingTree(two).Distance(p), 0.01, 1e-6);
    EXPECT_NEAR(WindingTree(outer).Distance(p), 0.05, 1e-6);
}

TEST(ConvexUnion, APartThatIsNotConvexIsNamed) {
    Mesh dented = Box({0, 0, 0}, {0.1f, 0.1f, 0.1f});
    dented.vertices[7] = {0.05f, 0.05f, 0.05f}; // a corner pushed in to the centre
    const Mesh two = Joined(Box({0.5f, 0, 0}, {0.6f, 0.1f, 0.1f}), dented);
    try {
        OuterSurfaceOfConvexUnion(two);
        FAIL() << "expected std::invalid_argument";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).rfind("part 2 is not convex", 0), 0u) << e.what();
    }
}

/// Points on every part's surface at about 1 mm spacing, kept where no other part holds them.
std::vector<glm::dvec3> UnionSurfaceSamples(const Mesh& mesh) {
    const std::vector<Mesh> parts = ConnectedParts(mesh);
    std::vector<WindingTree> trees;
    std::vector<Bounds> bounds;
    for (const Mesh& p : parts) {
        trees.emplace_back(p);
        bounds.push_back(p.bounds());
    }
    std::vector<glm::dvec3> samples;
    constexpr double kSpacing = 0.001;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Mesh& part = parts[i];
        for (std::size_t t = 0; t + 2 < part.triangles.size(); t += 3) {
            const glm::dvec3 a(part.vertices[part.triangles[t]]), b(part.vertices[part.triangles[t + 1]]),
                c(part.vertices[part.triangles[t + 2]]);
            const double longest = std::max({glm::length(b - a), glm::length(c - b), glm::length(a - c)});
            const int n = std::max(1, static_cast<int>(std::ceil(longest / kSpacing)));
            for (int u = 0; u <= n; ++u) {
                for (int v = 0; u + v <= n; ++v) {
                    const glm::dvec3 q = a + (b - a) * (double(u) / n) + (c - a) * (double(v) / n);
                    bool buried = false;
                    for (std::size_t j = 0; j < parts.size() && !buried; ++j) {
                        const glm::dvec3 lo(bounds[j].min), hi(bounds[j].max);
                        if (j == i || glm::any(glm::lessThan(q, lo)) || glm::any(glm::greaterThan(q, hi))) continue;
                        buried = trees[j].WindingNumber(q) > 0.5 && trees[j].Distance(q) > 1e-6;
                    }
                    if (!buried) samples.push_back(q);
                }
            }
        }
    }
    return samples;
}

TEST(ConvexUnion, AnimalGridMatchesTheUnionAtSampledNodes) {
    const auto mesh = LoadMeshFile((kAssets / "animal/animal.obj").string());
    const GridHalfExtents half{22, 19, 10};
    const Mesh outer = OuterSurfaceOfConvexUnion(*mesh);
    BakeOptions options;
    options.surface = &outer;
    const SdfGrid grid = BakeSdf(*mesh, half, options);
    const SdfGrid plain = BakeSdf(*mesh, half);
    const std::vector<glm::dvec3> samples = UnionSurfaceSamples(*mesh);
    const WindingTree whole(*mesh);

    const int ny = 2 * half.y + 1, nz = 2 * half.z + 1;
    int checked = 0, deep = 0, plainOff = 0;
    double worst = 0.0;
    for (std::size_t n = 0; n < grid.values.size(); n += 37) {
        const int i = static_cast<int>(n) / (ny * nz), j = static_cast<int>(n) / nz % ny, k = static_cast<int>(n) % nz;
        const NodePosition at = GridNodePosition(half, i, j, k);
        const glm::dvec3 p(at.x, at.y, at.z);
        const bool inside = whole.WindingNumber(p) > 0.5;
        if (!inside && grid.values[n] > 3.0f) continue; // far outside: nothing buried is near
        // Every sample within the grid's own answer plus a margin: the nearest is among them.
        const double reach = std::abs(grid.values[n]) / 100.0 + 0.005;
        double nearest = std::numeric_limits<double>::infinity();
        for (const glm::dvec3& q : samples) {
            const glm::dvec3 d = glm::abs(q - p);
            if (d.x > reach || d.y > reach || d.z > reach) continue;
            nearest = std::min(nearest, glm::length(q - p));
        }
        const double reference = (inside ? -nearest : nearest) * 100.0; // grid units
        SCOPED_TRACE(testing::Message() << "node " << i << " " << j << " " << k);
        // Samples lie on the surface, so the reference is at most 0.1 grid units too far.
        EXPECT_NEAR(grid.values[n], reference, 0.1);
        worst = std::max(worst, std::abs(grid.values[n] - reference));
        ++checked;
        if (inside && reference < -1.0) {
            ++deep;
            plainOff += std::abs(plain.values[n] - reference) > 0.3 ? 1 : 0;
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_GT(deep, 5);
    EXPECT_GT(plainOff, 0) << "measuring to every part's faces is too shallow where parts overlap";
    RecordProperty("worst", std::to_string(worst));
}

} // namespace
} // namespace sonotouch
