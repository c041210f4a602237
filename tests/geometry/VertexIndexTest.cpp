/*
 * Checks that a prebuilt index answers nearest-vertex queries exactly as the plain scan does.
 * VertexIndex is built once from a vertex list and then queried with a pose and a point; its
 * results are compared bit for bit with NearestVertexDistance on random and on awkward inputs.
 * MeshVertexIndex takes a scene object instead and builds on demand, so its tests watch builds()
 * to tell a kept index from a rebuilt one. Moving the object must keep the index, while a changed
 * mesh must replace it.
 */
#include "geometry/VertexIndex.h"

#include "geometry/VertexDistance.h"
#include "platform/base/Errors.h"
#include "platform/math/Math.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace sonotouch {
namespace {

using ::testing::HasSubstr;

// The generator comes in by reference, so successive clouds continue one sequence and differ from
// each other.
std::vector<glm::vec3> RandomCloud(std::mt19937& rng, int n, float spread) {
    std::uniform_real_distribution<float> u(-spread, spread);
    std::vector<glm::vec3> v(static_cast<std::size_t>(n));
    for (auto& p : v) p = {u(rng), u(rng), u(rng)};
    return v;
}

// The index must give the plain scan's bits on every pose, not merely a close value: a run's
// outputs may not depend on which of the two answered.
TEST(VertexIndex, GivesThePlainScanBitsOnRandomPoses) {
    struct Case {
        const char* name;
        int vertices;
        float spread;
        bool onGrid; // many equal coordinates: ties on every split
    };
    // With a spread of 800 the farthest points reach 40000 per axis, so that case also exercises
    // answers at the 10000 cap.
    const Case cases[] = {
        {"Few", 5, 0.5f, false},
        {"OneLeaf", 16, 0.5f, false},
        {"Animal", 36000, 0.5f, false},
        {"Grid", 4096, 0.5f, true},
        {"Large", 3000, 800.0f, false},
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), angle(-180.0f, 180.0f), mag(0.05f, 3.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<glm::vec3> v = RandomCloud(rng, c.vertices, c.spread);
        if (c.onGrid) {
            // Rounding to eighths turns 0.3 into 0.25 and leaves 9 values per axis between -0.5
            // and 0.5. That makes at most 729 distinct places for 4096 vertices, so thousands of
            // them coincide.
            for (auto& p : v) p = glm::round(p * 8.0f) / 8.0f;
        }
        VertexIndex index;
        // One build serves all 60 poses: the pose is an argument of Distance and is not part of
        // what is built.
        index.Build(v);
        for (int pose = 0; pose < 60; ++pose) {
            const glm::vec3 position = glm::vec3(unit(rng), unit(rng), unit(rng)) * 2.0f;
            const glm::quat rotation = EulerDegrees({angle(rng), angle(rng), angle(rng)});
            glm::vec3 scale{mag(rng), mag(rng), mag(rng)};
            // Out of four poses one is mirrored, one is uniform and two keep three independent
            // positive factors.
            if (pose % 4 == 1) scale.y = -scale.y;          // a mirror
            if (pose % 4 == 2) scale = glm::vec3(scale.x); // uniform
            for (int k = 0; k < 10; ++k) {
                // Points near the shape, inside it, and far off.
                const float reach = k < 4 ? c.spread : (k < 8 ? 3.0f * c.spread : 50.0f * c.spread);
                // For a spread of 0.5 the offsets reach 0.5, 1.5 and 25 per axis as k rises.
                const glm::vec3 point = position + glm::vec3(unit(rng), unit(rng), unit(rng)) * reach;
                const float plain = NearestVertexDistance(v, position, rotation, scale, point);
                const float indexed = index.Distance(position, rotation, scale, point);
                // Comparing bits is stricter than comparing floats, since it tells 0 from -0.
                // ASSERT ends the test at the first mismatch, so a broken index does not print
                // thousands of failures.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(indexed), std::bit_cast<std::uint32_t>(plain))
                    << "pose " << pose << " point " << k << ": " << indexed << " vs " << plain;
            }
        }
    }
}

TEST(VertexIndex, EdgeCasesMatchThePlainScan) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<glm::vec3> vertices;
        glm::vec3 scale;
        glm::vec3 point;
    };
    // No distance is stored here, because the plain scan supplies it. The hundred equal vertices
    // cannot be separated by any split, a zero scale flattens the mesh along x, and an infinite
    // scale times a zero coordinate yields NaN.
    const Case cases[] = {
        {"Empty", {}, {1, 1, 1}, {0, 0, 0}},
        {"OnAVertex", {{0.5f, 0.5f, 0.5f}, {1, 2, 3}}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}},
        {"AllEqual", std::vector<glm::vec3>(100, glm::vec3(0.25f)), {2, 1, 1}, {0, 0, 0}},
        {"NonFiniteVerticesNeverWin", {{inf, 0, 0}, {nan, 0, 0}, {3, 0, 0}}, {1, 1, 1}, {0, 0, 0}},
        {"OnlyNonFinite", {{inf, 0, 0}, {0, nan, 0}}, {1, 1, 1}, {0, 0, 0}},
        {"FlatScale", {{1, 1, 1}, {-1, 2, 0}}, {0, 1, 1}, {0, 1, 1}},
        {"NonFiniteScale", {{0, 0, 0}, {1, 1, 1}}, {inf, 1, 1}, {0, 0, 0}},
        {"NonFinitePoint", {{0, 0, 0}}, {1, 1, 1}, {nan, 0, 0}},
        {"BeyondTheCap", {{0, 0, 0}}, {1, 1, 1}, {20000, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VertexIndex index;
        index.Build(c.vertices);
        const glm::vec3 position{0.1f, 1.0f, 0.4f};
        const glm::quat rotation = EulerDegrees({0, 30, 0});
        const float plain = NearestVertexDistance(c.vertices, position, rotation, c.scale, position + c.point);
        const float indexed = index.Distance(position, rotation, c.scale, position + c.point);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(indexed), std::bit_cast<std::uint32_t>(plain)) << indexed << " vs " << plain;
    }
}

class MeshVertexIndexTest : public ::testing::Test {
protected:
    Scene scene;
    GameObject& shape = scene.CreateObject("Shape");
    MeshVertexIndex index;
    void SetUp() override { shape.AddComponent<MeshFilter>().sharedMesh = Mesh::Primitive(PrimitiveType::Cube); }
    // Looks the mesh up afresh on each call, so after sharedMesh is replaced it refers to the new
    // mesh.
    Mesh& mesh() { return *shape.GetComponent<MeshFilter>()->sharedMesh; }
};

TEST_F(MeshVertexIndexTest, MovingTheShapeKeepsTheIndexAndFollowsThePose) {
    const glm::vec3 corner{0.5f, 0.5f, 0.5f};
    EXPECT_FLOAT_EQ(index.Distance(shape, corner), 0.0f);
    shape.transform().SetPosition({0.25f, 0, 0});
    EXPECT_NEAR(index.Distance(shape, corner), 0.25f, 1e-6f);
    // The shape keeps its offset of 0.25, so the corner's x becomes 0.25 + 3 × 0.5 = 1.75.
    shape.transform().SetLocalScale({3, 1, 1});
    EXPECT_NEAR(index.Distance(shape, {1.75f, 0.5f, 0.5f}), 0.0f, 1e-6f);
    shape.transform().SetRotation(EulerDegrees({0, 90, 0}));
    EXPECT_EQ(index.Distance(shape, {0.7f, 0.2f, -1.1f}),
              Mesh_distance_vertices(shape, {0.7f, 0.2f, -1.1f}));
    // Four queries under four poses have cost a single build.
    EXPECT_EQ(index.builds(), 1);
}

TEST_F(MeshVertexIndexTest, RebuildsWhenTheMeshChanges) {
    EXPECT_FLOAT_EQ(index.Distance(shape, {0.5f, 0.5f, 0.5f}), 0.0f);
    // Replaced vertices.
    mesh().vertices = {{0, 0, 0}};
    // The index built from the cube would still answer with a corner; the lone vertex at the
    // origin gives 0.25.
    EXPECT_FLOAT_EQ(index.Distance(shape, {0.25f, 0, 0}), 0.25f);
    EXPECT_EQ(index.builds(), 2);
    // Changed in place, with the version bumped.
    mesh().vertices[0] = {1, 0, 0};
    // The vertex was overwritten in place and the count is unchanged, so the version is what
    // announces the edit. The vertex at x = 1 is then 0.75 from the point.
    ++mesh().version;
    EXPECT_FLOAT_EQ(index.Distance(shape, {0.25f, 0, 0}), 0.75f);
    EXPECT_EQ(index.builds(), 3);
    // Another mesh.
    shape.GetComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
    // The new cube has the usual corners again, but it is a different mesh object and needs a
    // fourth build.
    EXPECT_FLOAT_EQ(index.Distance(shape, {0.5f, 0.5f, -0.5f}), 0.0f);
    EXPECT_EQ(index.builds(), 4);
    mesh().vertices.clear();
    EXPECT_EQ(index.Distance(shape, {0, 0, 0}), kNoVertexDistance);
}

TEST_F(MeshVertexIndexTest, ACopyStartsWithoutAnIndex) {
    // Queried first so that there is a built index which the copy could wrongly take over.
    index.Distance(shape, {0, 0, 0});
    MeshVertexIndex copy = index;
    // The count starts again at 0 too, and the copy's first query makes its own build.
    EXPECT_EQ(copy.builds(), 0);
    EXPECT_FLOAT_EQ(copy.Distance(shape, {0.5f, 0.5f, 0.5f}), 0.0f);
    EXPECT_EQ(copy.builds(), 1);
}

TEST(MeshVertexIndex, MissingMeshIsANullReference) {
    Scene scene;
    GameObject& bare = scene.CreateObject("Bare");
    MeshVertexIndex index;
    // Both messages are the ones Mesh_distance_vertices gives, so a caller can switch between the
    // two without seeing different errors.
    try {
        index.Distance(bare, {0, 0, 0});
        ADD_FAILURE() << "no error for a shape without a mesh filter";
    } catch (const NullReferenceError& e) {
        EXPECT_THAT(e.what(), HasSubstr("'Bare' has no MeshFilter"));
    }
    bare.AddComponent<MeshFilter>();
    try {
        index.Distance(bare, {0, 0, 0});
        ADD_FAILURE() << "no error for a mesh filter without a mesh";
    } catch (const NullReferenceError& e) {
        EXPECT_THAT(e.what(), HasSubstr("MeshFilter of 'Bare' has no mesh"));
    }
}

} // namespace
} // namespace sonotouch
