/*
 * Runs the inside test against colliders in a real scene instead of made-up ray hits. Cast_Till
 * counts how often a segment enters one collider from outside; the tests check it from a point
 * high above the shape to the tested point and back again. IsInCollider must agree with the parity
 * of the two counts: an odd sum means inside, an even one outside. Shapes are boxes, placed
 * through their object's transform or joined into one mesh.
 */
#include "geometry/InsideTest.h"

#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/Physics.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

namespace sonotouch {
namespace {

/// A mesh of unit cubes, each moved and scaled: disjoint boxes make a non-convex shape.
std::shared_ptr<Mesh> Boxes(const std::vector<std::pair<glm::vec3, glm::vec3>>& centreAndSize) {
    auto mesh = std::make_shared<Mesh>();
    const auto cube = Mesh::Primitive(PrimitiveType::Cube);
    for (const auto& [centre, size] : centreAndSize) {
        // Taken before this cube's vertices are added: its triangle indices start at 0 and must be
        // shifted past the vertices already in the mesh.
        const auto base = static_cast<std::uint32_t>(mesh->vertices.size());
        for (const glm::vec3& v : cube->vertices) mesh->vertices.push_back(centre + v * size);
        for (std::uint32_t i : cube->triangles) mesh->triangles.push_back(base + i);
    }
    return mesh;
}

/// The ray parity of the inside test on real colliders of a scene.
class InsideOnColliders : public ::testing::Test {
protected:
    MeshCollider& AddMeshShape(std::shared_ptr<Mesh> mesh, glm::vec3 position, bool convex) {
        GameObject& o = scene.CreateObject("Shape");
        o.transform().SetLocalPosition(position);
        auto& c = o.AddComponent<MeshCollider>();
        c.sharedMesh = std::move(mesh);
        c.convex = convex;
        return c;
    }
    // Each test gets its own fixture object, so colliders from one test cannot stand in another's
    // rays.
    Scene scene;
};

TEST_F(InsideOnColliders, ConvexShapeInsideAndOutside) {
    for (bool convexFlag : {false, true}) {
        SCOPED_TRACE(convexFlag ? "convex hull" : "triangle surface");
        // A scene per pass keeps the first pass's cube out of the second pass's casts.
        Scene local;
        GameObject& o = local.CreateObject("Cube");
        o.transform().SetLocal({0, 1, 0.4f}, glm::quat(1, 0, 0, 0), glm::vec3(0.3f));
        auto& c = o.AddComponent<MeshCollider>();
        c.sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
        c.convex = convexFlag;
        const Physics& physics = local.physics();
        // The cube spans 0.85 to 1.15 in y, so the way down enters its top once. The way back
        // starts inside and adds 0, which makes 1: inside.
        EXPECT_EQ(Cast_Till(physics, {0, 5, 0}, {0, 1, 0.4f}, &c), 1);
        EXPECT_EQ(Cast_Till(physics, {0, 1, 0.4f}, {0, 5, 0}, &c), 0) << "no hit from the inner side";
        EXPECT_TRUE(IsInCollider(physics, &c, {0, 1, 0.4f}));
        EXPECT_TRUE(IsInCollider(physics, &c, {0.14f, 0.86f, 0.54f}));
        EXPECT_FALSE(IsInCollider(physics, &c, {0, 1, 0.8f})) << "beside the shape: 0 + 0";
        // The shape between the reference point and the point: 1 + 1.
        o.transform().SetLocalPosition({0, 3, 0});
        // The cube now spans 2.85 to 3.15 in y, so each direction enters it once. The Physics
        // reference was taken before the move, so casts must follow the transform.
        EXPECT_EQ(Cast_Till(physics, {0, 5, 0}, {0, 1, 0}, &c), 1);
        EXPECT_EQ(Cast_Till(physics, {0, 1, 0}, {0, 5, 0}, &c), 1);
        EXPECT_FALSE(IsInCollider(physics, &c, {0, 1, 0}));
    }
}

// The mesh must stay non-convex: a hull would fill the gap between the bars and put the point at
// height 1 inside.
TEST_F(InsideOnColliders, NonConvexLineCrossingThreeTimes) {
    // Two bars one above the other: the line from above crosses the upper bar, then enters the lower one.
    MeshCollider& c = AddMeshShape(Boxes({{{0, 2.25f, 0}, {2, 0.5f, 1}}, {{0, 0.25f, 0}, {2, 0.5f, 1}}}), {0, 0, 0}, false);
    const Physics& physics = scene.physics();
    // The bars span 2 to 2.5 and 0 to 0.5 in y. Going down enters at 2.5 and 0.5; going up starts
    // inside the lower bar and enters only at 2. 2 + 1 is odd: inside.
    EXPECT_EQ(Cast_Till(physics, {0, 5, 0}, {0, 0.25f, 0}, &c), 2);
    EXPECT_EQ(Cast_Till(physics, {0, 0.25f, 0}, {0, 5, 0}, &c), 1);
    EXPECT_TRUE(IsInCollider(physics, &c, {0, 0.25f, 0}));
    EXPECT_FALSE(IsInCollider(physics, &c, {0, 1.0f, 0})) << "between the bars: 1 + 1";
    EXPECT_TRUE(IsInCollider(physics, &c, {0, 2.2f, 0}));
}

TEST_F(InsideOnColliders, OtherCollidersOnTheLineChangeNothing) {
    GameObject& cubeObject = scene.CreateObject("Cube");
    cubeObject.transform().SetLocal({0, 1, 0.4f}, glm::quat(1, 0, 0, 0), glm::vec3(0.3f));
    auto& cube = cubeObject.AddComponent<BoxCollider>();
    // A hand-bone capsule and another shape straight above the cube.
    GameObject& bone = scene.CreateObject("Hand_IndexTip_CapsuleCollider");
    bone.transform().SetLocalPosition({0, 1.3f, 0.4f});
    auto& capsule = bone.AddComponent<CapsuleCollider>();
    capsule.radius = 0.01f;
    capsule.height = 0.04f;
    capsule.rigidbody = true;
    MeshCollider& other = AddMeshShape(Boxes({{{0, 0, 0}, {0.2f, 0.2f, 0.2f}}}), {0, 3, 0.4f}, false);
    const Physics& physics = scene.physics();
    // The answer belongs to the collider passed in: (0, 1, 0.4) is inside the cube, yet outside
    // the other shape, which spans 2.9 to 3.1 in y.
    EXPECT_TRUE(IsInCollider(physics, &cube, {0, 1, 0.4f}));
    EXPECT_FALSE(IsInCollider(physics, &cube, {0, 1.3f, 0.4f})) << "inside the capsule is not inside the cube";
    EXPECT_TRUE(IsInCollider(physics, &other, {0, 3, 0.4f}));
    EXPECT_FALSE(IsInCollider(physics, &other, {0, 1, 0.4f}));
    EXPECT_FALSE(IsInCollider(physics, nullptr, {0, 1, 0.4f})) << "no collider: every point is outside";
}

} // namespace
} // namespace sonotouch
