/*
 * Checks ray casts and overlap queries against small hand-placed scenes, where the distance or gap
 * for each pair of shapes can be worked out on paper. A fixture owns one scene and builds
 * colliders in it, and its ray helper reduces hits to object names so that one comparison covers
 * both which colliders were hit and in what order. The last test uses its own scene and holds the
 * single-collider ray query to the results of the whole-scene one. Several tests change colliders
 * or query settings step by step, so later expectations depend on the state left by earlier lines.
 */
#include "platform/scene/Physics.h"

#include "platform/math/Math.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SphereCollider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

class PhysicsTest : public ::testing::Test {
protected:
    // Euler angles are in degrees and turned into a rotation by EulerDegrees. The object is placed
    // before the collider is added, and the returned reference lets a test change that collider
    // later.
    template <class T>
    T& Add(const char* name, glm::vec3 position, glm::vec3 euler = glm::vec3(0.0f), glm::vec3 scale = glm::vec3(1.0f)) {
        GameObject& o = scene.CreateObject(name);
        o.transform().SetLocal(position, EulerDegrees(euler), scale);
        return o.AddComponent<T>();
    }

    MeshCollider& AddCubeMesh(const char* name, glm::vec3 position, bool convex, float scale = 1.0f) {
        auto& m = Add<MeshCollider>(name, position, glm::vec3(0.0f), glm::vec3(scale));
        m.sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
        m.convex = convex;
        return m;
    }

    // The names keep the order RaycastAll returned, so comparing with a literal list fails on a
    // wrong order as well as on a missing or extra hit.
    std::vector<std::string> HitNames(glm::vec3 origin, glm::vec3 dir, float maxDistance,
                                      std::uint32_t mask = kDefaultRaycastLayers) {
        std::vector<std::string> names;
        for (const RaycastHit& h : scene.physics().RaycastAll(origin, dir, maxDistance, mask)) {
            names.push_back(h.collider->gameObject().name());
        }
        return names;
    }

    // GoogleTest builds a new fixture for each test, so objects and physics settings changed in
    // one test don't reach the next.
    Scene scene;
};

using Names = std::vector<std::string>;

// Unit boxes along +x at x = 2, 4 and 6, and a sphere entered at the same point as the first.
TEST_F(PhysicsTest, RaycastAllSortsAndFilters) {
    // The farthest box is created first, so returning hits in creation order would fail the first
    // expectation.
    Add<BoxCollider>("far", {6, 0, 0});
    Add<BoxCollider>("near", {2, 0, 0});
    auto& mid = Add<BoxCollider>("mid", {4, 0, 0});
    auto& tie = Add<SphereCollider>("tie", {2, 0, 0}); // entered at x = 1.5, like "near"
    EXPECT_EQ(HitNames({-1, 0, 0}, {1, 0, 0}, 100), (Names{"near", "tie", "mid", "far"}));
    EXPECT_EQ(HitNames({-1, 0, 0}, {2, 0, 0}, 100), (Names{"near", "tie", "mid", "far"})) << "direction not unit";
    EXPECT_EQ(HitNames({-1, 0, 0}, {1, 0, 0}, 4), (Names{"near", "tie"})) << "mid is entered 4.5 away";
    EXPECT_EQ(HitNames({2, 0, 0}, {1, 0, 0}, 100), (Names{"mid", "far"})) << "starting inside near and tie";

    mid.enabled = false;
    EXPECT_EQ(HitNames({-1, 0, 0}, {1, 0, 0}, 100), (Names{"near", "tie", "far"}));
    mid.enabled = true;
    mid.gameObject().SetActive(false);
    EXPECT_EQ(HitNames({-1, 0, 0}, {1, 0, 0}, 100), (Names{"near", "tie", "far"}));
    mid.gameObject().SetActive(true);

    // tie stays a trigger for the rest of the test, so whether it appears below depends on
    // queriesHitTriggers.
    tie.isTrigger = true;
    EXPECT_EQ(HitNames({-1, 0, 0}, {1, 0, 0}, 100), (Names{"near", "tie", "mid", "far"}));
    scene.physics().queriesHitTriggers = false;
    EXPECT_EQ(HitNames({-1, 0, 0}, {1, 0, 0}, 100), (Names{"near", "mid", "far"}));
    // Needed by the layer checks below, which still expect the trigger tie among the hits.
    scene.physics().queriesHitTriggers = true;

    mid.gameObject().layer = kIgnoreRaycastLayer;
    EXPECT_EQ(HitNames({-1, 0, 0}, {1, 0, 0}, 100), (Names{"near", "tie", "far"}));
    EXPECT_EQ(HitNames({-1, 0, 0}, {1, 0, 0}, 100, 1u << kIgnoreRaycastLayer), (Names{"mid"}));
    // A 32-bit mask has bits 0 to 31, and shifting a 32-bit value by 40 is undefined in C++. Even
    // the full mask ~0u must therefore not match this layer.
    mid.gameObject().layer = 40; // outside any mask
    EXPECT_EQ(HitNames({-1, 0, 0}, {1, 0, 0}, 100, ~0u), (Names{"near", "tie", "far"}));

    // A zero vector has no direction to normalise, so the expected result is no hits.
    EXPECT_TRUE(HitNames({-1, 0, 0}, {0, 0, 0}, 100).empty());
}

TEST_F(PhysicsTest, RaycastAllOfAnInactiveParentsChild) {
    GameObject& parent = scene.CreateObject("parent");
    GameObject& child = parent.AddChild("child");
    child.AddComponent<SphereCollider>();
    // Only the parent is switched off. The child's sphere lies on the ray, 4.5 below its start, so
    // the empty result has to come from the inactive parent.
    parent.SetActive(false);
    EXPECT_TRUE(HitNames({0, 5, 0}, {0, -1, 0}, 10).empty());
}

// The capsule stands on y with radius 0.5 and core y in [-0.5, 0.5]; others vary by case.
TEST_F(PhysicsTest, OverlapOfCapsuleWithEachShape) {
    auto& capsule = Add<CapsuleCollider>("capsule", {0, 0, 0});
    struct Case {
        const char* name;
        // Runs only when the loop reaches the case, so each shape is created just before it is
        // tested.
        std::function<Collider&()> make;
        bool overlap;
    };
    // Touching counts as overlap: a unit box at x = 1 has its face at 0.5, exactly the capsule's
    // radius. Turned by 45 degrees, its corner reaches 0.707 from the centre, giving 0.493 at x =
    // 1.2 and 0.543 at 1.25. The sphere scaled by {1, 1, 3} takes the largest factor, so its
    // radius is 1.5 and its bottom at 0.9 is below the capsule's top at 1.
    const Case cases[] = {
        {"box touching", [&]() -> Collider& { return Add<BoxCollider>("b", {1, 0, 0}); }, true},
        {"box apart", [&]() -> Collider& { return Add<BoxCollider>("b", {1.01f, 0, 0}); }, false},
        {"rotated box corner in", [&]() -> Collider& { return Add<BoxCollider>("b", {1.2f, 0, 0}, {0, 0, 45}); }, true},
        {"rotated box corner out", [&]() -> Collider& { return Add<BoxCollider>("b", {1.25f, 0, 0}, {0, 0, 45}); }, false},
        {"sphere touching the cap", [&]() -> Collider& { return Add<SphereCollider>("s", {0, 1.5f, 0}); }, true},
        {"sphere above", [&]() -> Collider& { return Add<SphereCollider>("s", {0, 1.52f, 0}); }, false},
        {"scaled sphere", [&]() -> Collider& { return Add<SphereCollider>("s", {0, 2.4f, 0}, {}, {1, 1, 3}); }, true},
        {"crossing capsule",
         [&]() -> Collider& {
             // The two cores cross at right angles 0.9 apart, less than the radii's sum of 1; the
             // next case uses 1.1.
             auto& c = Add<CapsuleCollider>("c", {0, 0, 0.9f});
             c.direction = 0;
             return c;
         },
         true},
        {"crossing capsule apart",
         [&]() -> Collider& {
             auto& c = Add<CapsuleCollider>("c", {0, 0, 1.1f});
             c.direction = 0;
             return c;
         },
         false},
        {"capsule inside the capsule", [&]() -> Collider& { return Add<CapsuleCollider>("c", {0, 0.1f, 0}, {}, {0.5f, 0.5f, 0.5f}); }, true},
        {"convex hull touching", [&]() -> Collider& { return AddCubeMesh("h", {1, 0, 0}, true); }, true},
        {"convex hull apart", [&]() -> Collider& { return AddCubeMesh("h", {1.1f, 0, 0}, true); }, false},
        {"non-convex mesh touching", [&]() -> Collider& { return AddCubeMesh("m", {1, 0, 0}, false); }, true},
        {"non-convex mesh apart", [&]() -> Collider& { return AddCubeMesh("m", {1.1f, 0, 0}, false); }, false},
        {"inside a non-convex mesh", [&]() -> Collider& { return AddCubeMesh("m", {0, 0, 0}, false, 10); }, true},
        {"holding a non-convex mesh", [&]() -> Collider& { return AddCubeMesh("m", {0, 0, 0}, false, 0.1f); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collider& other = c.make();
        EXPECT_EQ(Physics::Overlap(capsule, other), c.overlap);
        // Swapping the arguments must not change the answer, whichever shape type comes first.
        EXPECT_EQ(Physics::Overlap(other, capsule), c.overlap);
        other.gameObject().SetActive(false);
    }
}

// Cubes at x = 0 and 0.5 share the space from 0 to 0.5, yet the pair reports no overlap while both
// are non-convex. Making one convex is enough to get the geometric answer.
TEST_F(PhysicsTest, TwoNonConvexMeshesNeverOverlap) {
    auto& a = AddCubeMesh("a", {0, 0, 0}, false);
    auto& b = AddCubeMesh("b", {0.5f, 0, 0}, false);
    EXPECT_FALSE(Physics::Overlap(a, b));
    b.convex = true;
    EXPECT_TRUE(Physics::Overlap(a, b));
}

} // namespace
} // namespace sonotouch

namespace sonotouch {
namespace {

TEST(RaycastCollider, GivesTheHitRaycastAllReportsForThatCollider) {
    Scene scene;
    GameObject& near = scene.CreateObject("Near");
    near.transform().SetLocalPosition({0, 3, 0});
    auto& nearBox = near.AddComponent<BoxCollider>();
    GameObject& far = scene.CreateObject("Far");
    far.transform().SetLocalPosition({0, 1, 0});
    auto& farSphere = far.AddComponent<SphereCollider>();
    Physics& physics = scene.physics();
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // Changes add up from case to case. Triggers stay unhit from the third case on, so the near
    // box is missed from there. The fifth case restores layer 0 and the sixth reactivates the
    // object, leaving one reason at a time for missing the far sphere.
    const Case cases[] = {
        {"both hit", [] {}},
        {"near one a trigger, triggers hit", [&] { nearBox.isTrigger = true; }},
        {"triggers not hit", [&] { physics.queriesHitTriggers = false; }},
        {"far one ignores ray casts", [&] { far.layer = kIgnoreRaycastLayer; }},
        {"far one inactive", [&] { far.layer = 0; far.SetActive(false); }},
        {"far one disabled", [&] { far.SetActive(true); farSphere.enabled = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const auto all = physics.RaycastAll({0, 5, 0}, {0, -1, 0}, 10.0f);
        // The casts give the braced list a single element type, without which the loop can't
        // deduce one.
        for (const Collider* collider : {static_cast<const Collider*>(&nearBox), static_cast<const Collider*>(&farSphere)}) {
            const auto it = std::find_if(all.begin(), all.end(), [&](const RaycastHit& h) { return h.collider == collider; });
            const auto one = physics.RaycastCollider(*collider, {0, 5, 0}, {0, -1, 0}, 10.0f);
            // Must be an ASSERT: it ends the test on a mismatch, so the iterator read below can't
            // be all.end().
            ASSERT_EQ(one.has_value(), it != all.end());
            if (one) {
                // In the first case the distances are 1.5 to the box and 3.5 to the sphere behind
                // it, so the nearer box must not block the single-collider query. Equality is
                // exact, with no tolerance.
                EXPECT_EQ(one->distance, it->distance);
                EXPECT_EQ(one->point, it->point);
            }
        }
    }
}

} // namespace
} // namespace sonotouch
