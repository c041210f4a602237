/*
 * Checks the distance from a world-space point to the nearest vertex of a mesh at two levels. The
 * fixture tests go through a scene object, so they cover how position, rotation, scale and mesh
 * are picked up from it. The NearestVertexDistance tests pass vertices and pose directly, which
 * gives them control over vertex counts and awkward values. Random poses are judged against a
 * simple reference written here, the other cases against distances worked out by hand. Both routes
 * share a cap: with no vertex nearer than 10000, the answer is 10000.
 */
#include "geometry/VertexDistance.h"

#include "platform/base/Errors.h"
#include "platform/math/Math.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace sonotouch {
namespace {

using ::testing::HasSubstr;

// The formula as first written: build the matrix, place every vertex, take each distance.
float StraightforwardDistance(const std::vector<glm::vec3>& vertices, glm::vec3 position, glm::quat rotation,
                              glm::vec3 scale, glm::vec3 point) {
    const glm::mat4 m = Trs(position, rotation, scale);
    // Starting at the cap with a strict comparison settles the odd inputs: an empty list returns
    // 10000, and a NaN or infinite distance fails the test below and leaves best as it was.
    float best = 10000.0f;
    for (glm::vec3 v : vertices) {
        const float d = glm::distance(TransformPoint(m, v), point);
        if (d < best) best = d;
    }
    return best;
}

class VertexDistanceCube : public ::testing::Test {
protected:
    Scene scene;
    // Members initialise in declaration order, so scene has to stay above this reference, which is
    // made from it.
    GameObject& shape = scene.CreateObject("Shape");
    void SetUp() override { shape.AddComponent<MeshFilter>().sharedMesh = Mesh::Primitive(PrimitiveType::Cube); }
};

TEST_F(VertexDistanceCube, FollowsThePoseOfTheShape) {
    struct Case {
        const char* name;
        glm::vec3 position;
        glm::vec3 eulerDegrees;
        glm::vec3 scale;
        glm::vec3 point;
        float expected;
    };
    // The unit cube's corners lie at ±0.5. Above the top face the offset to a corner is (0.5, 0.1,
    // 0.5), and 0.25 + 0.01 + 0.25 = 0.51. At scale 2 the corners move to ±1, so the offset (1,
    // 0.1, 1) gives 2.01. Turned 45°, a corner swings onto the x axis at the half diagonal, √0.5.
    const Case cases[] = {
        // Over the middle of a face the nearest vertex is a corner, not the face.
        {"AboveTopFace", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0.6f, 0}, std::sqrt(0.51f)},
        {"OnAVertex", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, -0.5f}, 0.0f},
        {"ScaledTwice", {0, 0, 0}, {0, 0, 0}, {2, 2, 2}, {0, 1.1f, 0}, std::sqrt(2.01f)},
        {"Moved", {0, 1, 0.4f}, {0, 0, 0}, {1, 1, 1}, {0.5f, 1.5f, 0.9f}, 0.0f},
        {"TurnedAboutY", {0, 0, 0}, {0, 45, 0}, {1, 1, 1}, {std::sqrt(0.5f), 0.5f, 0}, 0.0f},
        // Scale applies in the mesh's frame before the turn: (1, .5, .5) turned 90° about y.
        {"ScaledThenTurned", {0, 0, 0}, {0, 90, 0}, {2, 1, 1}, {0.5f, 0.5f, -1.0f}, 0.0f},
        {"FartherThanTheCap", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {20000, 0, 0}, 10000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shape.transform().SetLocal(c.position, EulerDegrees(c.eulerDegrees), c.scale);
        // Neighbouring floats near 10000 are about 0.001 apart, so for the capped case this
        // tolerance amounts to exact equality.
        EXPECT_NEAR(Mesh_distance_vertices(shape, c.point), c.expected, 1e-5f);
    }
}

TEST_F(VertexDistanceCube, ReadsThePoseOnEveryCall) {
    const glm::vec3 corner{0.5f, 0.5f, 0.5f};
    EXPECT_NEAR(Mesh_distance_vertices(shape, corner), 0.0f, 1e-6f);
    // The corners now have x = 0.75 or -0.25; the nearer one is 0.25 away.
    shape.transform().SetPosition({0.25f, 0, 0});
    EXPECT_NEAR(Mesh_distance_vertices(shape, corner), 0.25f, 1e-6f);
    shape.transform().SetLocalScale({3, 3, 3});
    // Nearest corner now (0.25 + 1.5, 1.5, 1.5).
    EXPECT_NEAR(Mesh_distance_vertices(shape, corner), std::sqrt(3.5625f), 1e-6f);
    // A vertex at the mesh origin lands on the object's position whatever the scale, so the factor
    // 3 still set above does not matter here.
    shape.GetComponent<MeshFilter>()->sharedMesh->vertices = {{0, 0, 0}};
    EXPECT_NEAR(Mesh_distance_vertices(shape, {0.25f, 0, 0}), 0.0f, 1e-6f);
}

TEST_F(VertexDistanceCube, UsesWorldPositionAndRotationButLocalScale) {
    GameObject& parent = scene.CreateObject("Parent");
    GameObject& child = scene.CreateObject("Child", &parent);
    child.AddComponent<MeshFilter>().sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
    // The child sits at the parent's origin, so the parent's scale cannot shift its position. If
    // it did scale the vertices, the expected corner would be at (1.5, 3.5, -3) and the distance
    // would not be 0.
    parent.transform().SetLocal({0, 2, 0}, EulerDegrees({0, 90, 0}), {3, 3, 3});
    child.transform().SetLocal({0, 0, 0}, glm::quat(1, 0, 0, 0), {2, 1, 1});
    // Local (1, .5, .5) turned 90° about y and moved up by 2; the parent's scale is not used.
    EXPECT_NEAR(Mesh_distance_vertices(child, {0.5f, 2.5f, -1.0f}), 0.0f, 1e-5f);
}

TEST_F(VertexDistanceCube, EmptyMeshGivesTheCap) {
    shape.GetComponent<MeshFilter>()->sharedMesh->vertices.clear();
    EXPECT_EQ(Mesh_distance_vertices(shape, {0, 0, 0}), 10000.0f);
}

TEST(VertexDistance, MissingMeshIsANullReference) {
    Scene scene;
    GameObject& bare = scene.CreateObject("Bare");
    try {
        Mesh_distance_vertices(bare, {0, 0, 0});
        ADD_FAILURE() << "no error for a shape without a mesh filter";
    } catch (const NullReferenceError& e) {
        EXPECT_THAT(e.what(), HasSubstr("'Bare' has no MeshFilter"));
    }
    // The same call must now get past the filter and complain about the mesh instead, with a
    // different message.
    bare.AddComponent<MeshFilter>();
    try {
        Mesh_distance_vertices(bare, {0, 0, 0});
        ADD_FAILURE() << "no error for a mesh filter without a mesh";
    } catch (const NullReferenceError& e) {
        EXPECT_THAT(e.what(), HasSubstr("MeshFilter of 'Bare' has no mesh"));
    }
}

// The vector paths take vertices in blocks; the nearest vertex must count at every position
// of a block and of the tail. A lane mix-up pairs coordinates of different vertices and
// misses the exact hit.
TEST(NearestVertexDistance, FindsTheNearestVertexAtEveryPosition) {
    const glm::vec3 point{0.25f, -1.5f, 3.0f};
    // Lengths up to 35 cover lists shorter than a block, exact multiples and tails; with blocks of
    // 8, for example, 35 is four blocks and a tail of 3.
    for (int n = 1; n <= 35; ++n) {
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE(testing::Message() << n << " vertices, nearest at " << k);
            std::vector<glm::vec3> vertices(static_cast<std::size_t>(n));
            // The fillers lie at least √(1 + 4 + 9) ≈ 3.74 from the point and are off in all three
            // coordinates, so none of them can pass for the near vertex.
            for (int i = 0; i < n; ++i) vertices[static_cast<std::size_t>(i)] = point + glm::vec3(1.0f + static_cast<float>(i), 2.0f, -3.0f);
            // The near distance cycles through 0.01, 0.02 and 0.03, so neighbouring positions
            // expect different answers: k = 4 gives 0.02, k = 5 gives 0.03.
            vertices[static_cast<std::size_t>(k)] = point + glm::vec3(0.0f, 0.01f * static_cast<float>(1 + k % 3), 0.0f);
            EXPECT_NEAR(NearestVertexDistance(vertices, {0, 0, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}, point),
                        0.01f * static_cast<float>(1 + k % 3), 1e-6f);
        }
    }
}

TEST(NearestVertexDistance, MatchesTheStraightforwardFormula) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
    std::uniform_real_distribution<float> scaleDist(0.2f, 3.0f);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    // The counts sit on and around multiples of 4, 8 and 16, with 0 for the cap and 36000 for a
    // long scan.
    for (int n : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 100, 36000}) {
        for (int trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE(testing::Message() << n << " vertices, trial " << trial);
            std::vector<glm::vec3> vertices(static_cast<std::size_t>(n));
            for (auto& v : vertices) v = {coord(rng), coord(rng), coord(rng)};
            const glm::vec3 position{coord(rng), coord(rng), coord(rng)};
            const glm::quat rotation = EulerDegrees({angle(rng), angle(rng), angle(rng)});
            // The negated y makes each random pose a mirror as well, which a rotation alone could
            // not produce.
            const glm::vec3 scale{scaleDist(rng), -scaleDist(rng), scaleDist(rng)};
            const glm::vec3 point{coord(rng) * 2, coord(rng) * 2, coord(rng) * 2};
            const float expected = StraightforwardDistance(vertices, position, rotation, scale, point);
            // The allowance grows with the distance, as float rounding does: an expected 5 allows
            // 1.2e-5.
            EXPECT_NEAR(NearestVertexDistance(vertices, position, rotation, scale, point), expected, 2e-6f + 2e-6f * expected);
        }
    }
}

TEST(NearestVertexDistance, NonFiniteValuesNeverWin) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<glm::vec3> vertices;
        glm::vec3 point;
        float expected;
    };
    // In the first case the finite distances are 1, 2, 3 and 0.5, and the nearest comes ninth,
    // after the NaN and infinite entries. A best value spoiled by a NaN earlier in the list would
    // miss it.
    const Case cases[] = {
        {"NaNVertexAmongBlock", {{nan, 0, 0}, {1, 0, 0}, {0, nan, 0}, {0, 0, 2}, {nan, nan, nan}, {3, 0, 0}, {0, 0, inf}, {0, 0, -inf}, {0, 0.5f, 0}}, {0, 0, 0}, 0.5f},
        {"NaNPoint", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}, {8, 8, 8}}, {nan, 0, 0}, 10000.0f},
        {"InfinitePoint", {{0, 0, 0}, {1, 1, 1}}, {inf, 0, 0}, 10000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NearestVertexDistance(c.vertices, {0, 0, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}, c.point), c.expected);
    }
}

} // namespace
} // namespace sonotouch
