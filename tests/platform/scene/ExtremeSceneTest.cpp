// Scenes a hostile or careless scene file can build: mesh colliders without a mesh, placements
// near the float limit. Every physics query must stay defined (run it under the sanitizer build:
// float-to-int overflow and bad memory access are what it catches).
#include "platform/scene/Physics.h"

#include "TestSupport.h"

#include "platform/base/Errors.h"
#include "platform/math/Math.h"
#include "platform/physics/TriangleBvh.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SphereCollider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

using test::MessageOf;

// About 3.4e38, so a position of 3e38 still fits while adding 0.5e38 to it overflows.
constexpr float kFloatMax = std::numeric_limits<float>::max();

// Builds scenes from named objects, since names are how the tests tell events and ray hits apart.
// The helpers turn a trigger step and a fan of rays into lists of names that can be compared
// whole.
class ExtremeSceneTest : public ::testing::Test {
protected:
    GameObject& Object(const char* name, glm::vec3 position, glm::vec3 scale = glm::vec3(1.0f)) {
        GameObject& o = scene.CreateObject(name);
        // The tilt is read at creation, so a test must set it before making the objects it is
        // meant for.
        o.transform().SetLocal(position, EulerDegrees(tilt), scale);
        return o;
    }

    // Without a mesh name the object gets no MeshFilter and the collider starts with no mesh,
    // which a test may keep or fill in later. The method's name hides the type, hence the
    // qualified sonotouch::Mesh below.
    MeshCollider& Mesh(const char* name, const char* mesh, bool convex, glm::vec3 position,
                       glm::vec3 scale = glm::vec3(1.0f)) {
        GameObject& o = Object(name, position, scale);
        if (mesh != nullptr) {
            PrimitiveType type{};
            EXPECT_TRUE(ParsePrimitiveType(mesh, type));
            // The mesh is set on the filter alone. The collider is given none here, yet a test
            // below reads its sharedMesh, so it has to come from the filter.
            o.AddComponent<MeshFilter>().sharedMesh = sonotouch::Mesh::Primitive(type);
        }
        auto& c = o.AddComponent<MeshCollider>();
        c.convex = convex;
        return c;
    }

    // A capsule with half-core 0.02 - 0.01 = 0.01, marked as a rigidbody so that it sets off
    // triggers.
    CapsuleCollider& Bone(const char* name, glm::vec3 at) {
        auto& c = Object(name, at).AddComponent<CapsuleCollider>();
        c.radius = 0.01f;
        c.height = 0.04f;
        c.rigidbody = true;
        return c;
    }

    // "enter a>b": a receives the enter of b.
    std::vector<std::string> Step() {
        std::vector<std::string> out;
        // A step reports changes since the last one, not the pairs that go on touching. A new
        // contact gives two events, one for each side.
        for (const TriggerEvent& e : scene.physics().StepTriggers()) {
            out.push_back(std::string(e.enter ? "enter " : "leave ") + e.self->gameObject().name() + ">" +
                          e.other->gameObject().name());
        }
        return out;
    }

    // Every collider hit by a fan of rays through `at`.
    std::vector<std::string> CastThrough(glm::vec3 at, float reach) {
        std::vector<std::string> hit;
        for (glm::vec3 d : {glm::vec3(0, -1, 0), glm::vec3(1, 0, 0), glm::normalize(glm::vec3(-1, 2, 3))}) {
            // The ray starts `reach` before the point and runs twice as far, so the point lies
            // halfway. This counts on the three directions having unit length.
            for (const RaycastHit& h : scene.physics().RaycastAll(at - d * reach, d, 2.0f * reach)) {
                EXPECT_NE(h.collider, nullptr);
                // A name goes in once for each ray that hits it, so the count tells how many of
                // the three rays did.
                hit.push_back(h.collider->gameObject().name());
            }
        }
        return hit;
    }

    Scene scene;
    glm::vec3 tilt{0.0f}; // Euler degrees of every new object
};

TEST_F(ExtremeSceneTest, MeshColliderWithoutMeshTakesPartInNothing) {
    // Found by fuzzing a built program: a convex mesh collider without a mesh met the ball's
    // triangles in the broad phase, and the overlap test asked it for a closest point, which
    // threw out of the trigger step and ended the program.
    auto& ball = Mesh("ball", "sphere", false, {0, 0, 0});
    ball.isTrigger = true;
    auto& cube = Mesh("cube", "cube", true, {0, 0, 0});
    cube.isTrigger = true;
    struct Case {
        const char* name;
        bool convex, isTrigger, rigidbody;
    };
    // The rows cover the ways an empty collider could enter the trigger step: as the body, as the
    // trigger, or as both, and convex or not.
    const Case cases[] = {
        {"convex body", true, false, true},
        {"concave body", false, false, true},
        {"convex trigger with a body", true, true, true},
        {"concave trigger", false, true, false},
    };
    std::vector<MeshCollider*> empty;
    for (const Case& c : cases) {
        // Inside the ball's box but outside the ball, and inside the cube.
        auto& e = Mesh(c.name, nullptr, c.convex, {0.42f, 0.42f, 0.0f});
        e.isTrigger = c.isTrigger;
        e.rigidbody = c.rigidbody;
        empty.push_back(&e);
    }
    // At (0.3, 0.3, 0) the bone is 0.424 from the centre, so it lies inside both the ball of
    // radius 0.5 and the cube.
    Bone("bone", {0.3f, 0.3f, 0.0f});
    // Just the bone's two contacts appear, each told to both sides. The ball and cube share the
    // same place too, but neither is a rigidbody, and no event is expected between them.
    EXPECT_EQ(Step(), (std::vector<std::string>{"enter ball>bone", "enter bone>ball", "enter cube>bone",
                                                "enter bone>cube"}));
    // Nothing has moved, so the contacts go on and there is no change to report.
    EXPECT_EQ(Step(), std::vector<std::string>{});

    for (MeshCollider* e : empty) {
        SCOPED_TRACE(e->gameObject().name());
        EXPECT_FALSE(e->HasShape());
        EXPECT_FALSE(Physics::Overlap(*e, cube));
        EXPECT_FALSE(Physics::Overlap(cube, *e));
        EXPECT_FALSE(Physics::Overlap(*e, *e)) << "not even with itself";
        EXPECT_FALSE(ball.OverlapsConvex(*e));
        EXPECT_FALSE(e->Raycast({{0.42f, 5, 0}, {0, -1, 0}}, 10).has_value());
        EXPECT_FALSE(scene.physics().RaycastCollider(*e, {0.42f, 5, 0}, {0, -1, 0}, 10).has_value());
        // Overlap and ray queries can answer no for an empty shape, but a closest point has no
        // such answer, so this one throws and names the object.
        EXPECT_EQ(MessageOf<NullReferenceError>([&] { e->ClosestPoint({1, 1, 1}); }),
                  "null reference: MeshCollider on '" + e->gameObject().name() + "': no mesh is set");
    }
    const std::vector<std::string> hit = CastThrough({0.42f, 0.42f, 0.0f}, 5.0f);
    // The rays pass through (0.42, 0.42, 0), which is inside the cube, so each of the three must
    // enter it once.
    EXPECT_EQ(std::count(hit.begin(), hit.end(), "cube"), 3) << "every ray enters the cube";
    for (const Case& c : cases) EXPECT_EQ(std::count(hit.begin(), hit.end(), c.name), 0) << c.name;
}

TEST_F(ExtremeSceneTest, PlacementsNearTheFloatLimitStayDefined) {
    struct Case {
        const char* name;
        const char* mesh;
        bool convex;
        glm::vec3 position, scale;
        bool outOfRange; // some world vertex overflows
    };
    // Set before the objects below are made. Turned axes mix the huge coordinates, so products and
    // sums near the limit occur in every component.
    tilt = {10, 20, 30};
    // The flag depends on position and size together: 3e38 plus a half-side of 0.5e38 passes the
    // limit, while a unit cube at 3e38 does not, its half-side being lost in rounding. Doubling
    // the largest float gives an infinite scale.
    const Case cases[] = {
        {"huge concave sphere at the origin", "sphere", false, {0, 0, 0}, glm::vec3(1e38f), false},
        {"huge convex cube at the origin", "cube", true, {0, 0, 0}, glm::vec3(1e38f), false},
        {"huge concave cube far out", "cube", false, {3e38f, 0, 0}, glm::vec3(1e38f), true},
        {"huge convex sphere far out", "sphere", true, {3e38f, 3e38f, 0}, glm::vec3(1e38f), true},
        {"unit cube far out", "cube", false, {3e38f, -3e38f, 3e38f}, glm::vec3(1.0f), false},
        {"infinite scale", "sphere", false, {0, 0, 0}, glm::vec3(kFloatMax * 2.0f), true},
        {"mirrored and huge", "capsule", false, {-3e38f, 0, 0}, {-1e38f, 1e38f, 1e38f}, true},
    };
    std::vector<Collider*> all;
    for (const Case& c : cases) {
        auto& m = Mesh(c.name, c.mesh, c.convex, c.position, c.scale);
        m.isTrigger = true;
        // The mesh colliders go in first and in table order; the check after the frames pairs them
        // with their rows by index.
        all.push_back(&m);
    }
    // Primitive colliders at the same placements, and triggers overlapping them.
    for (glm::vec3 at : {glm::vec3(0.0f), glm::vec3(3e38f, 0, 0)}) {
        // One object carries three colliders of different kinds, all under the same huge scale.
        GameObject& o = Object("primitives", at, glm::vec3(1e38f));
        o.AddComponent<BoxCollider>().isTrigger = true;
        o.AddComponent<SphereCollider>().isTrigger = true;
        o.AddComponent<CapsuleCollider>().rigidbody = true;
        for (Collider* c : o.GetComponents<Collider>()) all.push_back(c);
    }
    Bone("bone", {0.0f, 0.0f, 0.0f});
    Bone("far bone", {3e38f, 0.0f, 0.0f});

    // Several frames are needed because later steps work on trees and contacts left by earlier
    // ones, not on a fresh scene.
    for (int frame = 0; frame < 3; ++frame) {
        // The events are not compared. At these sizes what matters is that the step finishes with
        // defined arithmetic.
        Step();
        for (glm::vec3 at : {glm::vec3(0.0f), glm::vec3(3e38f, 1e38f, 0), glm::vec3(-kFloatMax, 0, kFloatMax)}) {
            CastThrough(at, 1e38f);
            for (Collider* c : all) {
                SCOPED_TRACE(c->gameObject().name());
                // Mesh colliders that lost their shape must throw a clear error. The rest,
                // primitives included, need only return.
                if (auto* m = dynamic_cast<MeshCollider*>(c); m != nullptr && !m->HasShape()) {
                    EXPECT_EQ(MessageOf<FormatError>([&] { m->ClosestPoint(at); }),
                              "format error: MeshCollider on '" + m->gameObject().name() + "': mesh '" +
                                  m->sharedMesh->name +
                                  "' has world vertices that are not finite (a vertex, position or scale beyond the float range)");
                    EXPECT_FALSE(m->Raycast({at + glm::vec3(0, 1e38f, 0), {0, -1, 0}}, kFloatMax).has_value());
                } else {
                    // The result is left unchecked, since the call itself is what is being tried
                    // here.
                    c->ClosestPoint(at);
                }
            }
        }
        // Next frame: everything moves, so trees are refitted or rebuilt at the new placement.
        for (Collider* c : all) {
            Transform& t = c->transform();
            // Flipping the sign moves far objects across the whole range, while those at the
            // origin stay where they are.
            t.SetLocalPosition(t.localPosition() * -1.0f);
        }
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // After three flips the placements stand mirrored, and a mesh must have a shape, or lack
        // one, just as its row says.
        EXPECT_EQ(all[i]->HasShape(), !cases[i].outOfRange);
    }
}

TEST_F(ExtremeSceneTest, MeshVertexBeyondTheFloatRange) {
    // As an OBJ with "v 1e39 0 0" reads: the concave collider has no shape; the convex one
    // keeps the hull of its finite vertices.
    auto mesh = std::make_shared<sonotouch::Mesh>(*sonotouch::Mesh::Primitive(PrimitiveType::Cube));
    mesh->name = "broken";
    // Changes a copy of the cube, so the shared primitive stays whole. One infinite coordinate is
    // enough to take the shape from a concave collider.
    mesh->vertices[7].x = std::numeric_limits<float>::infinity();
    auto& concave = Mesh("concave", nullptr, false, {0, 0, 0});
    // The helper was given no mesh name, so the mesh is put on the collider directly.
    concave.sharedMesh = mesh;
    auto& convex = Mesh("convex", nullptr, true, {0, 0, 0});
    convex.sharedMesh = mesh;
    EXPECT_FALSE(concave.HasShape());
    EXPECT_FALSE(concave.Raycast({{0, 5, 0}, {0, -1, 0}}, 10).has_value());
    EXPECT_EQ(MessageOf<FormatError>([&] { concave.ClosestPoint({0, 5, 0}); }),
              "format error: MeshCollider on 'concave': mesh 'broken' has world vertices that are not finite (a "
              "vertex, position or scale beyond the float range)");
    EXPECT_TRUE(convex.HasShape());
    // A ray straight down through the middle still meets the hull, although one vertex was left
    // out of it.
    EXPECT_TRUE(convex.Raycast({{0, 5, 0}, {0, -1, 0}}, 10).has_value());
}

TEST(TriangleBvhLimits, TrianglesSpanningTheFloatRangeSplitIntoDefinedBins) {
    // Centroids near both float limits: their distance overflows float. The binning must stay
    // defined, and every triangle stay reachable.
    std::vector<glm::vec3> positions;
    std::vector<std::uint32_t> indices;
    for (int i = 0; i < 64; ++i) {
        // Even triangles go to negative x and odd ones to positive, from 0.5 to about 0.746 of the
        // largest float. The outermost two are about 1.49 times that float apart, which is the
        // distance that overflows.
        const float x = (i % 2 == 0 ? -1.0f : 1.0f) * kFloatMax * (0.5f + static_cast<float>(i) / 256.0f);
        // Taken before the insert, so it is the index of this triangle's first corner; no corners
        // are shared.
        const auto b = static_cast<std::uint32_t>(positions.size());
        // Each triangle lies flat across the x axis and covers the point y = z = 0.25, so a ray
        // along x at that height crosses every one on its side.
        positions.insert(positions.end(), {{x, 0, 0}, {x, 1, 0}, {x, 0, 1}});
        indices.insert(indices.end(), {b, b + 1, b + 2});
    }
    TriangleBvh tree;
    tree.Build(positions, indices);
    EXPECT_EQ(tree.triangleCount(), 64u);
    // Half of the 64 triangles lie each way from x = 0, so a lost or doubly counted triangle
    // changes the number.
    EXPECT_EQ(tree.CountCrossings({0, 0.25f, 0.25f}, {1, 0, 0}), 32);
    EXPECT_EQ(tree.CountCrossings({0, 0.25f, 0.25f}, {-1, 0, 0}), 32);
    // Corner 15 is the first one of triangle 5, and no other triangle has the same x, so the
    // nearest can be no other.
    auto near = tree.ClosestPoint(positions[3 * 5]);
    ASSERT_TRUE(near.has_value());
    EXPECT_EQ(near->triangle, 5u);

    // Vertex 7 is the second corner of triangle 2. Refitting the old tree and building anew must
    // both refuse it, each under its own name.
    positions[7].y = std::numeric_limits<float>::infinity();
    EXPECT_EQ(MessageOf<std::logic_error>([&] { tree.Refit(positions); }), "TriangleBvh::Refit(): a vertex is not finite");
    EXPECT_EQ(MessageOf<std::logic_error>([&] { tree.Build(positions, indices); }),
              "TriangleBvh::Build(): a vertex is not finite");
}

TEST_F(ExtremeSceneTest, CapsuleOnABadAxisMeetsNothing) {
    auto& trigger = Object("trigger", {0, 0, 0}).AddComponent<BoxCollider>();
    trigger.isTrigger = true;
    auto& bone = Bone("bone", {0, 0, 0});
    // The bone lies inside the trigger, giving one enter event for each side. This contact must
    // exist first for the leave events below to follow.
    EXPECT_EQ(Step().size(), 2u);
    bone.direction = 7; // a component may set it; the scene reader refuses it
    EXPECT_FALSE(bone.HasShape());
    // Losing the shape ends the contact like moving away would, so both sides hear of it and
    // neither is left waiting.
    EXPECT_EQ(Step(), (std::vector<std::string>{"leave trigger>bone", "leave bone>trigger"}));
    EXPECT_FALSE(Physics::Overlap(trigger, bone));
    // Each of the three rays finds the trigger and nothing else, though the bone is at the very
    // point they pass through.
    EXPECT_EQ(CastThrough({0, 0, 0}, 5.0f), (std::vector<std::string>{"trigger", "trigger", "trigger"}));
    EXPECT_EQ(MessageOf<IndexError>([&] { bone.ClosestPoint({1, 0, 0}); }),
              "index error: CapsuleCollider.direction: axis 7 outside 0..2");
}

} // namespace
} // namespace sonotouch
