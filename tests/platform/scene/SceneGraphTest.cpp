/*
 * Checks the scene object tree and its helpers by building small scenes in memory and comparing
 * the results with values worked out by hand. The tree cases build objects, then change activity,
 * transforms or materials and look again through lookups, world positions or clones, so the order
 * of steps within a case matters. Other cases cover Euler and scale-rotate-translate maths,
 * primitive shapes, seeded random numbers and time parsing. No state passes between cases, as each
 * builds what it needs. Rotations are compared by the absolute dot product of their quaternions,
 * because q and -q describe the same rotation.
 */
#include "platform/base/Errors.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SphereCollider.h"
#include "platform/scene/TextLabel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

namespace sonotouch {
namespace {

using test::ExpectVecNear;

TEST(SceneGraph, FindsByNameAndByPath) {
    Scene scene;
    GameObject& rig = scene.CreateObject("Rig");
    GameObject& left = rig.AddChild("Hand");
    GameObject& other = scene.CreateObject("Other");
    GameObject& right = other.AddChild("Hand");

    // Both objects are called "Hand"; the one under Rig wins because Rig was created before Other.
    EXPECT_EQ(scene.Find("Hand"), &left) << "first in scene order";
    EXPECT_EQ(scene.Find("Other/Hand"), &right);
    // A leading slash is accepted and gives the same object as the path without it.
    EXPECT_EQ(scene.Find("/Rig/Hand"), &left);
    EXPECT_EQ(scene.Find("Rig/Missing"), nullptr);
    EXPECT_EQ(scene.Find("Nothing"), nullptr);

    // Only the parent is switched off. The child keeps its own flag, yet must vanish from Find by
    // name and by path, so the next match, the one under Other, takes its place.
    rig.SetActive(false);
    EXPECT_EQ(scene.Find("Hand"), &right) << "inactive subtrees are not found by name";
    EXPECT_EQ(scene.Find("Rig/Hand"), nullptr);
    EXPECT_EQ(scene.FindPath("Rig/Hand"), &left) << "FindPath sees inactive objects";
    EXPECT_EQ(left.Path(), "Rig/Hand");
}

TEST(SceneGraph, SubtreeTestAndChildren) {
    Scene scene;
    GameObject& a = scene.CreateObject("A");
    GameObject& b = a.AddChild("B");
    GameObject& c = b.AddChild("C");
    GameObject& d = scene.CreateObject("D");
    EXPECT_TRUE(c.transform().IsChildOf(a.transform()));
    // The subtree test includes the object itself, so callers that need a strict descendant must
    // exclude that case on their own.
    EXPECT_TRUE(a.transform().IsChildOf(a.transform()));
    EXPECT_FALSE(a.transform().IsChildOf(c.transform()));
    EXPECT_FALSE(c.transform().IsChildOf(d.transform()));
    // Only direct children count: C lies below A as well, but it belongs to B.
    EXPECT_EQ(a.transform().childCount(), 1);
    EXPECT_EQ(&a.transform().GetChild(0), &b.transform());
    EXPECT_THROW(a.transform().GetChild(1), IndexError);
    EXPECT_THROW(a.transform().GetChild(-1), IndexError);
}

TEST(SceneGraph, WorldTransformsComposeAndFollowParents) {
    Scene scene;
    GameObject& parent = scene.CreateObject("P");
    // Scale applies first, then rotation, then translation. The child's local (0, 0, 1) becomes
    // (0, 0, 2), turns to (2, 0, 0) and moves to (3, 2, 3).
    parent.transform().SetLocal({1, 2, 3}, EulerDegrees({0, 90, 0}), {2, 2, 2});
    GameObject& child = parent.AddChild("C");
    child.transform().SetLocalPosition({0, 0, 1});

    // Parent turned 90 degrees about y maps local +z to world +x, scaled by 2.
    ExpectVecNear(child.transform().position(), {3, 2, 3});
    ExpectVecNear(parent.transform().TransformPoint({0, 0, 1}), {3, 2, 3});
    ExpectVecNear(parent.transform().InverseTransformPoint({3, 2, 3}), {0, 0, 1});

    parent.transform().SetLocalPosition({0, 0, 0});
    ExpectVecNear(child.transform().position(), {2, 0, 0}); // the child follows its moved parent

    // SetPosition takes a world position, so it has to be converted through the parent's rotation
    // and scale of 2 before it is stored as a local one; reading it back proves both directions
    // agree.
    child.transform().SetPosition({5, 5, 5});
    ExpectVecNear(child.transform().position(), {5, 5, 5});
    const glm::quat world = EulerDegrees({10, 20, 30});
    child.transform().SetRotation(world);
    EXPECT_NEAR(std::abs(glm::dot(child.transform().rotation(), world)), 1.0f, 1e-5f);

    // A position read after the parent turned leaves the world rotation to follow it too.
    const glm::quat local = child.transform().localRotation();
    // glm's quaternion constructor takes w first, so this is the identity. With the parent
    // unrotated, at the origin and scaled by 2, the child's world position is twice its local one
    // and its world rotation equals its local rotation.
    parent.transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // The position has to be read before the rotation here: that order is what shows whether
    // refreshing one leaves the other stale.
    ExpectVecNear(child.transform().position(), 2.0f * child.transform().localPosition());
    EXPECT_NEAR(std::abs(glm::dot(child.transform().rotation(), local)), 1.0f, 1e-5f);
}

TEST(SceneGraph, EulerAnglesRoundTrip) {
    struct Case {
        const char* name;
        glm::vec3 degrees;
    };
    const Case cases[] = {{"zero", {0, 0, 0}}, {"x", {30, 0, 0}}, {"y", {0, -45, 0}}, {"z", {0, 0, 60}},
                          {"all", {20, 30, 40}}, {"negative", {-10, 170, -80}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::quat q = EulerDegrees(c.degrees);
        // The angles themselves are not compared, since different triples can describe one
        // rotation; only the rotation rebuilt from them has to match.
        const glm::quat back = EulerDegrees(ToEulerDegrees(q));
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-5f);
    }
    // z first, then x, then y: a point on +y turned 90 about z lands on -x, then y turns it to +z.
    ExpectVecNear(EulerDegrees({0, 90, 90}) * glm::vec3(0, 1, 0), {0, 0, 1});
}

TEST(SceneGraph, InverseTrsPointUndoesTrs) {
    const glm::vec3 pos(0.3f, 1.1f, -0.4f);
    // A rotation about all three axes together with an uneven scale makes the order of the inverse
    // steps matter; with a uniform scale, undoing scale and rotation in the wrong order would go
    // unnoticed.
    const glm::quat rot = EulerDegrees({15, -40, 70});
    const glm::vec3 scale(0.5f, 2.0f, 1.5f);
    const glm::vec3 p(0.1f, -0.2f, 0.7f);
    ExpectVecNear(InverseTrsPoint(pos, rot, scale, TransformPoint(Trs(pos, rot, scale), p)), p);
    // A zero scale axis collapses to 0 instead of dividing by zero.
    const glm::vec3 q = InverseTrsPoint({0, 0, 0}, glm::quat(1, 0, 0, 0), {0, 1, 1}, {3, 4, 5});
    ExpectVecNear(q, {0, 4, 5});
}

TEST(SceneGraph, InstantiateCopiesComponentsAndChildren) {
    Scene scene;
    GameObject& original = scene.CreateObject("Template");
    // Writes through the material the renderer already has, without assigning one. The clone must
    // then get a separate material of equal colour, unlike a material assigned from outside, which
    // the next test covers.
    original.AddComponent<Renderer>().material->color = {0, 1, 0, 1};
    original.AddChild("Part").AddComponent<TextLabel>().text = "hello";

    GameObject& copy = scene.Instantiate(original, {1, 2, 3}, EulerDegrees({0, 90, 0}));
    EXPECT_EQ(copy.name(), "Template(Clone)");
    ExpectVecNear(copy.transform().position(), {1, 2, 3});
    ASSERT_NE(copy.GetComponent<Renderer>(), nullptr);
    const auto& copied = copy.GetComponent<Renderer>()->material;
    ASSERT_NE(copied, nullptr);
    // Compares the pointers, not the contents; the colour check that follows shows that the
    // separate material still starts out equal.
    EXPECT_NE(copied, original.GetComponent<Renderer>()->material) << "a copy's colour changes stay on the copy";
    EXPECT_EQ(copied->color, glm::vec4(0, 1, 0, 1));
    ASSERT_EQ(copy.children().size(), 1u);
    EXPECT_EQ(copy.children()[0]->GetComponent<TextLabel>()->text, "hello");
    // Ids grow with creation, so a clone always ranks after its template.
    EXPECT_GT(copy.id(), original.id());
}

TEST(SceneGraph, ACopyKeepsASharedMaterialShared) {
    Scene scene;
    // The material is made outside the renderer and then assigned, so original and clone must end
    // up holding the same pointer, and a colour change through one shows on both.
    auto shared = std::make_shared<Material>(Material{"Shape", {1, 0, 0, 1}});
    GameObject& original = scene.CreateObject("Template");
    original.AddComponent<Renderer>().material = shared;
    GameObject& copy = scene.Instantiate(original, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(copy.GetComponent<Renderer>()->material, shared) << "as every renderer naming it";
}

TEST(SceneGraph, PrimitivesComeWithMeshRendererAndMatchingCollider) {
    struct Case {
        PrimitiveType type;
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each one names the concrete collider type its shape must have; the cylinder has to use a
        // mesh collider that is also marked convex.
        bool (*hasCollider)(const GameObject&);
    };
    const Case cases[] = {
        {PrimitiveType::Cube, "cube", [](const GameObject& o) { return o.GetComponent<BoxCollider>() != nullptr; }},
        {PrimitiveType::Sphere, "sphere", [](const GameObject& o) { return o.GetComponent<SphereCollider>() != nullptr; }},
        {PrimitiveType::Capsule, "capsule", [](const GameObject& o) { return o.GetComponent<CapsuleCollider>() != nullptr; }},
        {PrimitiveType::Cylinder, "cylinder",
         [](const GameObject& o) { return o.GetComponent<MeshCollider>() != nullptr && o.GetComponent<MeshCollider>()->convex; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        GameObject& o = scene.CreatePrimitive(c.type);
        EXPECT_EQ(o.name(), c.name);
        ASSERT_NE(o.GetComponent<MeshFilter>(), nullptr);
        ASSERT_NE(o.GetComponent<MeshFilter>()->sharedMesh, nullptr);
        EXPECT_GT(o.GetComponent<MeshFilter>()->sharedMesh->triangleCount(), 0u);
        EXPECT_NE(o.GetComponent<Renderer>(), nullptr);
        EXPECT_TRUE(c.hasCollider(o));
        // The collider fits the mesh: a point just inside the mesh bounds' top is inside.
        const Bounds b = o.GetComponent<MeshFilter>()->sharedMesh->bounds();
        // ClosestPoint returns the point itself when it lies inside the collider, so getting the
        // same point back proves containment. It sits on the vertical axis at 90% of the height
        // from the centre to the top.
        const glm::vec3 inside(0.0f, b.max.y * 0.9f, 0.0f);
        ExpectVecNear(o.GetComponent<Collider>()->ClosestPoint(inside), inside);
        const glm::vec3 above(0.0f, b.max.y + 1.0f, 0.0f);
        // From one unit above, the nearest point must lie at the mesh's top. The 0.02 tolerance
        // leaves room for a small difference between the collider and the mesh.
        EXPECT_NEAR(o.GetComponent<Collider>()->ClosestPoint(above).y, b.max.y, 0.02f);
    }
}

TEST(SceneGraph, RandomIsSeededAndInRange) {
    // Two generators share a seed and must agree draw by draw; the third has another seed and must
    // differ from them at least once.
    Random a(7);
    Random b(7);
    Random c(8);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const float x = a.Range(0.15f, 0.3f);
        EXPECT_EQ(x, b.Range(0.15f, 0.3f));
        EXPECT_GE(x, 0.15f);
        // The float range may return its maximum, whereas the integer range below must stay under
        // it: Range(0, 4) gives 0 to 3.
        EXPECT_LE(x, 0.3f);
        differs |= x != c.Range(0.15f, 0.3f);
        const int k = a.Range(0, 4);
        // The results are dropped on purpose. All three generators have to make the same sequence
        // of draws, or the float comparison in the next round would set different positions of the
        // sequences against each other.
        b.Range(0, 4);
        c.Range(0, 4);
        EXPECT_GE(k, 0);
        EXPECT_LT(k, 4);
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.Range(5, 5), 5) << "an empty integer range gives its minimum";
}

TEST(SceneGraph, LocalTimeParses) {
    const LocalDateTime d = LocalDateTime::Parse("2026-03-04T05:06:07.089", "--now");
    EXPECT_EQ(d.year, 2026);
    // The fraction is read as thousandths with its leading zero, so .089 is 89, and ToString has
    // to pad it back to three digits.
    EXPECT_EQ(d.millisecond, 89);
    EXPECT_EQ(d.ToString(), "2026-03-04T05:06:07.089");
    EXPECT_EQ(LocalDateTime::Parse("2026-03-04T05:06:07", "x").millisecond, 0);
    // In turn: no text at all, a month above 12, a space where the T belongs, and a fraction
    // ending in a letter. Each must throw rather than yield a partly filled time.
    for (const char* bad : {"", "2026-13-01T00:00:00", "2026-03-04 05:06:07", "2026-03-04T05:06:07.5x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(LocalDateTime::Parse(bad, "--now"), InputError);
    }
}

} // namespace
} // namespace sonotouch
