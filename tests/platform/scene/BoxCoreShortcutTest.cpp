// Physics::Overlap answers a capsule whose core lies inside a box without GJK. The answer must
// be GJK's own, and the sure-inside test must say no wherever it could be wrong.
#include "platform/math/Math.h"
#include "platform/physics/Gjk.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/Physics.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace sonotouch {
namespace {

// What Overlap answered before the shortcut: GJK on the core shapes, less the margins.
bool GjkOverlap(const Collider& a, const Collider& b) {
    auto supportA = [&a](glm::dvec3 d) { return glm::dvec3(a.Support(glm::vec3(d))); };
    auto supportB = [&b](glm::dvec3 d) { return glm::dvec3(b.Support(glm::vec3(d))); };
    const GjkResult r = GjkDistance(supportA, supportB, glm::dvec3(b.WorldBounds().center() - a.WorldBounds().center()));
    return r.overlap || r.distance - double(a.Margin()) - double(b.Margin()) <= Physics::kTouchTolerance;
}

class BoxCoreTest : public ::testing::Test {
protected:
    BoxCoreTest() {
        GameObject& o = scene.CreateObject("box");
        o.transform().SetLocal({0.2f, 1.0f, -0.3f}, EulerDegrees({10, 35, -20}), {0.6f, 0.4f, 0.8f});
        box = &o.AddComponent<BoxCollider>();
        box->isTrigger = true;
        GameObject& b = scene.CreateObject("bone");
        capsule = &b.AddComponent<CapsuleCollider>();
        capsule->rigidbody = true;
    }

    Scene scene;
    BoxCollider* box = nullptr;
    CapsuleCollider* capsule = nullptr;
};

TEST_F(BoxCoreTest, AgreesWithGjkInsideAcrossAndNearTheFaces) {
    // Capsules placed at random in and around the box, many of them straddling its faces or
    // lying just inside: Overlap (with the shortcut) and GJK alone must agree on every one.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const Transform& bt = box->transform();
    int inside = 0;
    for (int i = 0; i < 4000; ++i) {
        const float reach = i % 2 == 0 ? 0.55f : 0.499f; // half the cases lie just within the faces
        const glm::vec3 local(reach * unit(rng), reach * unit(rng), reach * unit(rng));
        Transform& ct = capsule->transform();
        ct.SetPositionAndRotation(bt.TransformPoint(local), EulerDegrees({180 * unit(rng), 180 * unit(rng), 0}));
        capsule->radius = 0.002f + 0.02f * (unit(rng) + 1.0f);
        capsule->height = 2.0f * capsule->radius + 0.1f * (unit(rng) + 1.0f);
        glm::vec3 a, b;
        float r = 0.0f;
        capsule->WorldSegment(a, b, r);
        if (box->SurelyContains(a) && box->SurelyContains(b)) ++inside;
        ASSERT_EQ(Physics::Overlap(*box, *capsule), GjkOverlap(*box, *capsule)) << "case " << i;
        ASSERT_EQ(Physics::Overlap(*capsule, *box), GjkOverlap(*capsule, *box)) << "case " << i;
    }
    EXPECT_GT(inside, 500) << "the shortcut must have been taken for the agreement to mean anything";
}

TEST_F(BoxCoreTest, SureOnlyClearOfTheFaces) {
    box->gameObject().transform().SetLocal(glm::vec3(0.0f), glm::quat(1, 0, 0, 0), glm::vec3(1.0f));
    struct Case {
        const char* name;
        glm::vec3 point;
        bool sure;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"centre", {0, 0, 0}, true},
        {"well inside", {0.4f, -0.4f, 0.3f}, true},
        {"on a face", {0.5f, 0, 0}, false},
        {"within rounding of a face", {0.49999f, 0, 0}, false},
        {"outside", {0.6f, 0, 0}, false},
        {"not a number", {nan, 0, 0}, false},
        {"infinite", {std::numeric_limits<float>::infinity(), 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(box->SurelyContains(c.point), c.sure);
    }
    box->size = {1.0f, 0.0f, 1.0f};
    EXPECT_FALSE(box->SurelyContains({0, 0, 0})) << "a flat box holds nothing surely";
    box->size = glm::vec3(1.0f);
    box->center = {2, 0, 0};
    EXPECT_TRUE(box->SurelyContains({2, 0, 0})) << "the centre setting moves the box";
    EXPECT_FALSE(box->SurelyContains({0, 0, 0}));
}

TEST_F(BoxCoreTest, ShearedBoxesAreLeftToGjk) {
    // A turned child of a stretched parent is sheared: its half-axes are not perpendicular.
    GameObject& parent = scene.CreateObject("stretched");
    parent.transform().SetLocalScale({3.0f, 1.0f, 1.0f});
    GameObject& child = parent.AddChild("turned");
    child.transform().SetLocalRotation(EulerDegrees({0, 0, 40}));
    auto& sheared = child.AddComponent<BoxCollider>();
    EXPECT_FALSE(sheared.SurelyContains(child.transform().position()));
    capsule->transform().SetLocalPosition(child.transform().position());
    capsule->radius = 0.01f;
    capsule->height = 0.05f;
    EXPECT_TRUE(Physics::Overlap(sheared, *capsule));
    EXPECT_EQ(Physics::Overlap(sheared, *capsule), GjkOverlap(sheared, *capsule));
}

} // namespace
} // namespace sonotouch
