// The committed shape assets read back through the readers the conditions use.
#include "geometry/DistanceGrid.h"
#include "geometry/SharpFeatures.h"
#include "platform/assets/MeshImport.h"
#include "platform/assets/Text.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <limits>

namespace sonotouch {
namespace {

const std::string kAssets = std::string(SONOTOUCH_SOURCE_DIR) + "/assets/";

TextAsset Asset(const std::string& relative) { return {relative, ReadFileText(kAssets + relative)}; }

double PointTriangleDistance(glm::dvec3 p, glm::dvec3 a, glm::dvec3 b, glm::dvec3 c) {
    // Closest point on a triangle by regions (Ericson, Real-Time Collision Detection 5.1.5).
    const glm::dvec3 ab = b - a, ac = c - a, ap = p - a;
    // Odd-numbered products measure along ab and even ones along ac, taken in turn from a, b and
    // c. Their signs tell which corner, edge or face region holds p, so the tests must run in this
    // order, with the face as what remains.
    const double d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return glm::length(p - a);
    const glm::dvec3 bp = p - b;
    const double d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return glm::length(p - b);
    const double vc = d1 * d4 - d3 * d2;
    // The edge ab is nearest, and the quotient is how far along it the closest point lies. With a
    // = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.5,-1,0), d1 = 0.5, d3 = -0.5 and vc = -1, so
    // the point is halfway along and the distance is 1.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return glm::length(p - (a + ab * (d1 / (d1 - d3))));
    const glm::dvec3 cp = p - c;
    const double d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return glm::length(p - c);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return glm::length(p - (a + ac * (d2 / (d2 - d6))));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        return glm::length(p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
    }
    // Past the corner and edge tests, va, vb and vc are the unnormalised weights of a, b and c.
    // For the same triangle and p = (0.25,0.25,2) they are 0.5, 0.25 and 0.25, which gives the
    // point (0.25,0.25,0) and the distance 2.
    const double denom = 1.0 / (va + vb + vc);
    return glm::length(p - (a + ab * (vb * denom) + ac * (vc * denom)));
}

/// Exact signed distance to a closed convex mesh: inside when behind every face plane.
double ConvexSignedDistance(const Mesh& mesh, glm::dvec3 p) {
    double unsigned_ = std::numeric_limits<double>::max();
    // One face with p in front of it is enough to put p outside. This holds only for a convex mesh
    // wound outward; on a dented one, an inner point can lie in front of some face.
    bool inside = true;
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        const glm::dvec3 a = mesh.vertices[mesh.triangles[t]];
        const glm::dvec3 b = mesh.vertices[mesh.triangles[t + 1]];
        const glm::dvec3 c = mesh.vertices[mesh.triangles[t + 2]];
        unsigned_ = std::min(unsigned_, PointTriangleDistance(p, a, b, c));
        const glm::dvec3 n = glm::cross(b - a, c - a);
        // The cross product's length is twice the triangle's area. A sliver has no reliable
        // normal, so it gets no say in the side, though it still counts towards the distance
        // above.
        if (glm::length(n) > 1e-12 && glm::dot(n, p - a) > 0) inside = false;
    }
    return inside ? -unsigned_ : unsigned_;
}

TEST(AssetRoundTrip, BakedGridsSampledAtNodesEqualTheExactDistance) {
    struct Case {
        const char* name;
        const char* mesh;
        const char* grid;
    };
    const Case cases[] = {{"cube", "cube/cube.obj", "cube/cube_sdf.txt"},
                          {"pyramid", "pyramid/pyramid.obj", "pyramid/pyramid_sdf.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mesh = LoadMeshFile(kAssets + c.mesh);
        const TextAsset text = Asset(c.grid);
        const DistanceGrid grid = LoadSDF_asset(&text);
        const GridExtents e = ReadGridExtents(grid);
        // The three entries beyond the nodes are the half extents, stored after the last node.
        ASSERT_EQ(static_cast<long long>(grid.size()), e.nodeCount() + 3);
        Scene scene;
        GameObject& shape = scene.CreateObject("Shape");
        // The turn and the offset make the query bring world points back into the grid's frame.
        // The scale stays at one, so that lengths in world and local space agree and the result
        // can be compared with the exact local distance.
        shape.transform().SetLocal({0.2f, 1.0f, 0.4f}, glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3))),
                                   glm::vec3(1.0f));
        // Every 7th node in each direction, through the query the conditions run.
        double worst = 0.0;
        for (int i = 0; i <= 2 * e.hx; i += 7) {
            for (int j = 0; j <= 2 * e.hy; j += 7) {
                for (int k = 0; k <= 2 * e.hz; k += 7) {
                    // Nodes are 0.01 apart and the middle index is the origin. The z index runs
                    // backwards: with half extents of 50, i = 57 gives x = 0.07 but k = 57 gives z
                    // = -0.07.
                    const glm::vec3 local(static_cast<float>(i - e.hx) / 100.0f, static_cast<float>(j - e.hy) / 100.0f,
                                          static_cast<float>(e.hz - k) / 100.0f);
                    // Nodes on the box boundary read as outside; the interior ones are the grid's.
                    if (i == 0 || j == 0 || k == 0) continue;
                    const glm::vec3 world = shape.transform().TransformPoint(local);
                    const float sampled = SDF_distance_vertex(shape.transform(), grid, world, GridFinish::Local);
                    const double exact = ConvexSignedDistance(*mesh, local);
                    // Keeping the largest error gives one readable failure for each shape instead
                    // of one for every bad node.
                    worst = std::max(worst, std::abs(sampled - exact));
                }
            }
        }
        EXPECT_LT(worst, 1e-4) << "largest error in metres";
    }
}

TEST(AssetRoundTrip, FeaturesReadWithTheMirrorLieOnTheMeshEdges) {
    struct Case {
        const char* name;
        const char* mesh;
        const char* corners;
        const char* edges;
        size_t cornerCount;
        size_t edgeCount;
    };
    const Case cases[] = {{"cube", "cube/cube.obj", "cube/cube_corners.txt", "cube/cube_edges.txt", 8, 12},
                          {"pyramid", "pyramid/pyramid.obj", "pyramid/pyramid_corners.txt", "pyramid/pyramid_edges.txt", 5, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mesh = LoadMeshFile(kAssets + c.mesh);
        Scene scene;
        GameObject& shape = scene.CreateObject("Shape");
        // A scale other than one shows that the placed features follow the object's size as well
        // as its turn and position.
        shape.transform().SetLocal({0.0f, 1.0f, 0.4f}, glm::angleAxis(0.4f, glm::vec3(0, 1, 0)), glm::vec3(0.3f));
        const TextAsset corners = Asset(c.corners);
        const TextAsset edges = Asset(c.edges);
        SharpFeatureSet set;
        // The texts store x and z negated, so they must be read with this mirror to land on the
        // mesh.
        PlaceFeatures(set, shape.transform(), FeatureScale::LocalScale, Mirror::XZ, &corners, &edges, AssetForm::Extended);
        ASSERT_EQ(set.sharp_corner.size(), c.cornerCount);
        ASSERT_EQ(set.sharp_edge.size(), c.edgeCount);

        // The mesh's own edges in world space; each placed edge must be one of them.
        std::vector<std::pair<glm::vec3, glm::vec3>> meshEdges;
        // Takes the three sides of each triangle, so a side shared by two triangles appears twice
        // and the diagonals of flat faces are in the list too. A match therefore proves that a
        // feature lies on a mesh edge, not that the edge is sharp.
        for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3) {
            for (size_t s = 0; s < 3; ++s) {
                meshEdges.emplace_back(shape.transform().TransformPoint(mesh->vertices[mesh->triangles[t + s]]),
                                       shape.transform().TransformPoint(mesh->vertices[mesh->triangles[t + (s + 1) % 3]]));
            }
        }
        auto isMeshEdge = [&](glm::vec3 a, glm::vec3 b) {
            for (const auto& [p, q] : meshEdges) {
                // Either direction counts, as the text may list the two ends in the opposite order
                // from the triangle.
                if ((glm::length(p - a) < 1e-5f && glm::length(q - b) < 1e-5f) ||
                    (glm::length(p - b) < 1e-5f && glm::length(q - a) < 1e-5f)) {
                    return true;
                }
            }
            return false;
        };
        for (const auto& row : set.sharp_edge) {
            // Stops the test before a short row is indexed; a longer row is accepted and its extra
            // fields are ignored.
            ASSERT_GE(row.size(), 6u);
            EXPECT_TRUE(isMeshEdge({row[0], row[1], row[2]}, {row[3], row[4], row[5]}))
                << row[0] << " " << row[1] << " " << row[2] << " - " << row[3] << " " << row[4] << " " << row[5];
        }
        for (const glm::vec3& corner : set.sharp_corner) {
            bool onVertex = false;
            for (const glm::vec3& v : mesh->vertices) onVertex |= glm::length(shape.transform().TransformPoint(v) - corner) < 1e-5f;
            EXPECT_TRUE(onVertex) << corner.x << " " << corner.y << " " << corner.z;
        }
    }
}

TEST(AssetRoundTrip, PyramidCornersListTheApexThenTheBaseLayout) {
    const TextAsset corners = Asset("pyramid/pyramid_corners.txt");
    Scene scene;
    GameObject& shape = scene.CreateObject("Pyramid");
    // The object is moved but not turned, so world x, y and z can be compared directly to identify
    // the base corners.
    shape.transform().SetLocalPosition({0.0f, 0.95f, 0.4f});
    SharpFeatureSet set;
    const FloatRows rows = LoadData_asset(&corners, AssetForm::Extended);
    PlaceCorners(rows, PlacementMatrix(shape.transform(), FeatureScale::LocalScale), Mirror::XZ, set.sharp_corner);
    ASSERT_EQ(set.sharp_corner.size(), 5u);
    const glm::vec3 apex = set.sharp_corner[0], b0 = set.sharp_corner[1], b1 = set.sharp_corner[2],
                    b2 = set.sharp_corner[3], b3 = set.sharp_corner[4];
    for (glm::vec3 b : {b1, b2, b3}) EXPECT_NEAR(b.y, b0.y, 1e-6f) << "a horizontal base";
    EXPECT_GT(apex.y, b0.y);
    // b2 must have the smallest x and the smallest z of the base. The tolerance allows for ties,
    // since two corners of an axis-aligned square share each extreme.
    for (glm::vec3 b : {b0, b1, b3}) {
        EXPECT_LE(b2.x, b.x + 1e-6f);
        EXPECT_LE(b2.z, b.z + 1e-6f);
    }
    for (glm::vec3 b : {b0, b2, b3}) EXPECT_LE(b.x, b1.x + 1e-6f) << "b1 has the largest x";
    for (glm::vec3 b : {b0, b1, b2}) EXPECT_LE(b.z, b3.z + 1e-6f) << "b3 has the largest z";
}

} // namespace
} // namespace sonotouch
