// Capsule-box and capsule-sphere overlap in closed form: the answer must be GJK's own on
// random poses in, across and around the shapes, and the segment distance exact where it
// can be worked out by hand.
#include "platform/assets/Mesh.h"
#include "platform/hands/Bones.h"
#include "platform/hands/HandModel.h"
#include "platform/hands/HandPose.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/math/Math.h"
#include "platform/physics/Gjk.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/Physics.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SphereCollider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace sonotouch {
namespace {

// What Overlap answered before: GJK on the core shapes, less the margins.
double GjkGap(const Collider& a, const Collider& b) {
    // Support works in float while GJK iterates in double, so each direction is narrowed on the
    // way in and each support point widened on the way out.
    auto supportA = [&a](glm::dvec3 d) { return glm::dvec3(a.Support(glm::vec3(d))); };
    auto supportB = [&b](glm::dvec3 d) { return glm::dvec3(b.Support(glm::vec3(d))); };
    // The search starts along the line between the two bounds' centres, from a towards b.
    const GjkResult r = GjkDistance(supportA, supportB, glm::dvec3(b.WorldBounds().center() - a.WorldBounds().center()));
    // GJK gives no depth once the cores meet, so -1 stands for any such overlap and must not be
    // read as a distance. Otherwise the margins come off: cores 0.03 apart with margins of 0 and
    // 0.01 leave a gap of 0.02.
    return r.overlap ? -1.0 : r.distance - double(a.Margin()) - double(b.Margin());
}

// Holds three trigger shapes placed apart and one loose capsule that each test moves against them.
// The scene owns the objects, and the pointers are borrowed from it for the length of a test.
class ClosedFormOverlapTest : public ::testing::Test {
protected:
    ClosedFormOverlapTest() {
        GameObject& o = scene.CreateObject("box");
        o.transform().SetLocal({0.2f, 1.0f, -0.3f}, EulerDegrees({10, 35, -20}), {0.3f, 0.2f, 0.4f});
        box = &o.AddComponent<BoxCollider>();
        box->isTrigger = true;
        GameObject& s = scene.CreateObject("sphere");
        // The default radius of 0.5 times the scale 0.25 gives a world radius of 0.125.
        s.transform().SetLocal({-0.4f, 1.2f, 0.5f}, glm::quat(1, 0, 0, 0), glm::vec3(0.25f));
        sphere = &s.AddComponent<SphereCollider>();
        sphere->isTrigger = true;
        GameObject& y = scene.CreateObject("cylinder");
        y.transform().SetLocal({0.1f, 1.1f, 0.2f}, EulerDegrees({20, 0, 10}), glm::vec3(0.2f));
        cylinder = &y.AddComponent<MeshCollider>();
        // The primitive is 1 across and 2 tall, so the uniform scale of 0.2 brings it to 0.2 by
        // 0.4.
        cylinder->sharedMesh = Mesh::Primitive(PrimitiveType::Cylinder);
        cylinder->convex = true;
        cylinder->isTrigger = true;
        GameObject& b = scene.CreateObject("bone");
        capsule = &b.AddComponent<CapsuleCollider>();
        capsule->rigidbody = true;
    }
    /// A bone-sized capsule at a random pose within `reach` of `centre`.
    void Scatter(std::mt19937& rng, glm::vec3 centre, float reach) {
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // Each axis is offset on its own, so the poses fill a cube of half-side `reach` rather
        // than a ball.
        capsule->transform().SetPositionAndRotation(centre + reach * glm::vec3(unit(rng), unit(rng), unit(rng)),
                                                    EulerDegrees({180 * unit(rng), 180 * unit(rng), 0}));
        // The radius runs from 0.004 to 0.02.
        capsule->radius = 0.004f + 0.008f * (unit(rng) + 1.0f);
        // Adding to the diameter keeps the core from being shorter than a point. A draw of 0 gives
        // radius 0.012 and height 0.054, which leaves a core 0.03 long.
        capsule->height = 2.0f * capsule->radius + 0.03f * (unit(rng) + 1.0f);
    }

    Scene scene;
    BoxCollider* box = nullptr;
    SphereCollider* sphere = nullptr;
    MeshCollider* cylinder = nullptr;
    CapsuleCollider* capsule = nullptr;
};

TEST_F(ClosedFormOverlapTest, AgreesWithGjkOnRandomPoses) {
    struct Case {
        const char* name;
        Collider* shape;
        glm::vec3 centre;
        float reach;
    };
    // Each centre repeats the position set in the constructor and must change with it. The reach
    // goes past the shape, as with 0.3 against box half-sides of 0.15, 0.1 and 0.2, so that clear
    // misses occur as well as hits.
    const Case cases[] = {
        {"box", box, {0.2f, 1.0f, -0.3f}, 0.3f},
        {"sphere", sphere, {-0.4f, 1.2f, 0.5f}, 0.2f},
        {"convex cylinder mesh", cylinder, {0.1f, 1.1f, 0.2f}, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The generator restarts for every shape, so a failing case number means the same pose
        // whatever the other rows do.
        std::mt19937 rng(11);
        int meet = 0;
        for (int i = 0; i < 20000; ++i) {
            Scatter(rng, c.centre, c.reach);
            const double gap = GjkGap(*c.shape, *capsule);
            // Poses within rounding of touching may go either way; none of these seeds lands there.
            if (std::abs(gap - Physics::kTouchTolerance) < 1e-7) continue;
            const bool expected = gap <= Physics::kTouchTolerance;
            meet += expected ? 1 : 0;
            // Both argument orders are tried, since the answer must not depend on which collider
            // comes first.
            ASSERT_EQ(Physics::Overlap(*c.shape, *capsule), expected) << "case " << i << ", gap " << gap;
            ASSERT_EQ(Physics::Overlap(*capsule, *c.shape), expected) << "case " << i;
            if (c.shape == box && gap > 1e-6) {
                glm::vec3 a, b;
                float r = 0.0f;
                capsule->WorldSegment(a, b, r);
                // SegmentDistance measures to the capsule's core line, so the radius comes off
                // before it is compared with the gap.
                ASSERT_NEAR(*box->SegmentDistance(a, b) - r, gap, 2e-6) << "case " << i;
            }
        }
        // Between a tenth and nine tenths of the 20000 poses must meet. An Overlap with one fixed
        // answer would otherwise agree too often to be noticed.
        EXPECT_GT(meet, 2000) << "both answers must be common for the agreement to mean anything";
        EXPECT_LT(meet, 18000);
    }
}

TEST_F(ClosedFormOverlapTest, ConvexMeshAnswersOnlyWhenSure) {
    // The cylinder is 0.2 m across and 0.4 m tall about (0.1, 1.1, 0.2), tilted.
    std::mt19937 rng(5);
    int sure = 0;
    for (int i = 0; i < 5000; ++i) {
        Scatter(rng, {0.1f, 1.1f, 0.2f}, 0.25f);
        glm::vec3 a, b;
        float r = 0.0f;
        capsule->WorldSegment(a, b, r);
        // The answer has three states: meets, does not meet, or empty when the quick test cannot
        // tell.
        const std::optional<bool> answer = cylinder->SurelyMeetsSegment(a, b, r);
        // An empty answer is allowed and is no failure; the count below keeps it from becoming the
        // usual one.
        if (!answer) continue;
        ++sure;
        ASSERT_EQ(*answer, GjkGap(*cylinder, *capsule) <= Physics::kTouchTolerance) << "case " << i;
    }
    EXPECT_GT(sure, 3000) << "most poses are clearly in or out";
    // A flat or non-convex mesh gives no sure answers.
    cylinder->convex = false;
    // The segment starts at the cylinder's centre, where a convex mesh has a plain yes to give, so
    // the empty answer here comes from the flag.
    EXPECT_FALSE(cylinder->SurelyMeetsSegment({0.1f, 1.1f, 0.2f}, {0.1f, 1.2f, 0.2f}, 0.01f).has_value());
}

TEST_F(ClosedFormOverlapTest, SegmentDistanceToAUnitBoxByHand) {
    // Replaces the tilted pose from the constructor, so the faces lie at -0.5 and 0.5 on every
    // axis.
    box->gameObject().transform().SetLocal(glm::vec3(0.0f), glm::quat(1, 0, 0, 0), glm::vec3(1.0f));
    struct Case {
        const char* name;
        glm::vec3 a;
        glm::vec3 b;
        double distance;
    };
    // The last row has its nearest point inside the segment: both ends are 1 away from the box,
    // but the midpoint (1, 1, 0) is sqrt(0.5) from the edge at (0.5, 0.5). The skew row is 1 off
    // in x and 0.25 off in z, hence 1 + 0.0625 under the root.
    const Case cases[] = {
        {"through the box", {-2, 0, 0}, {2, 0, 0}, 0.0},
        {"inside", {0.1f, 0.1f, 0.1f}, {-0.2f, 0, 0.3f}, 0.0},
        {"parallel to a face", {-2, 1, 0}, {2, 1, 0}, 0.5},
        {"past an edge", {1, 1, -2}, {1, 1, 2}, std::sqrt(0.5)},
        {"towards a corner", {2, 2, 2}, {1, 1, 1}, std::sqrt(0.75)},
        {"a point", {0, 0, 1.5f}, {0, 0, 1.5f}, 1.0},
        {"skew past an edge", {1.5f, -1, 0.75f}, {1.5f, 1, 0.75f}, std::sqrt(1.0 + 0.0625)},
        {"diagonal across a corner region", {0.5f, 1.5f, 0}, {1.5f, 0.5f, 0}, std::sqrt(0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> d = box->SegmentDistance(c.a, c.b);
        ASSERT_TRUE(d.has_value());
        EXPECT_NEAR(*d, c.distance, 1e-6);
        EXPECT_NEAR(*box->SegmentDistance(c.b, c.a), c.distance, 1e-6) << "either direction";
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(box->SegmentDistance({nan, 0, 0}, {0, 0, 0}).has_value()) << "left to GJK, which says no overlap";
}

TEST_F(ClosedFormOverlapTest, ShearedBoxesAreLeftToGjk) {
    GameObject& parent = scene.CreateObject("sheared");
    // The stretch acts after the child's turn, so the child's x and y axes become (0.707, 2.121)
    // and (-0.707, 2.121) before the parent's own turn. Their dot product is 4, not 0, so clamping
    // along the axes would not give the nearest point.
    parent.transform().SetLocal(glm::vec3(0.0f), EulerDegrees({0, 0, 30}), {1.0f, 3.0f, 1.0f});
    GameObject& child = parent.AddChild("box");
    child.transform().SetLocalRotation(EulerDegrees({0, 0, 45}));
    auto& sheared = child.AddComponent<BoxCollider>();
    EXPECT_FALSE(sheared.SegmentDistance({0, 0, 0}, {1, 0, 0}).has_value());
    // The capsule sits at the box's centre, so the general path has to find an overlap where the
    // closed form declines.
    capsule->transform().SetPositionAndRotation({0.0f, 0.0f, 0.0f}, glm::quat(1, 0, 0, 0));
    EXPECT_TRUE(Physics::Overlap(sheared, *capsule));
}

} // namespace
} // namespace sonotouch

namespace sonotouch {
namespace {

/// The capsules of a posed hand keep the segments they were placed from; under a scaled hand
/// object they are taken from their matrices instead.
TEST(KeptCapsuleSegmentTest, PosedCapsulesKeepTheirSegmentUnlessScaled) {
    struct Case {
        const char* name;
        float handScale;
    };
    const Case cases[] = {{"unit scale", 1.0f}, {"scaled hand object", 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        GameObject& hand = scene.CreateObject("hand");
        // The scale is set before the pose is applied, so the capsules are placed under an already
        // scaled hand.
        hand.transform().SetLocalScale(glm::vec3(c.handScale));
        auto& skeleton = hand.AddComponent<HandSkeleton>();
        HandPose pose;
        pose.bones = PlaceHand(0, {0.1f, 1.1f, 0.3f}, {10, 30, 0}, 0.3f);
        skeleton.ApplyPose(pose);
        int checked = 0;
        scene.ForEachObject([&](GameObject& o) {
            const auto* capsule = o.GetComponent<CapsuleCollider>();
            if (capsule == nullptr) return;
            glm::vec3 a, b;
            float r = 0.0f;
            capsule->WorldSegment(a, b, r);
            // The segment the capsule's matrix gives.
            const glm::mat4& m = o.transform().localToWorldMatrix();
            const glm::vec3 centre(m[3]);
            // Column 1 is the local y axis, along which these capsules lie; its length is the
            // scale along the capsule.
            const float along = glm::length(glm::vec3(m[1]));
            const glm::vec3 axis = glm::vec3(m[1]) / along;
            const float radius = capsule->radius * std::max(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[2])));
            // Half the scaled height less the radius, held at 0 for a capsule shorter than its
            // diameter. Height 0.06 and radius 0.01 under scale 2 give 0.06 - 0.02 = 0.04.
            const float core = std::max(0.0f, capsule->height * 0.5f * along - radius);
            EXPECT_NEAR(r, radius, 1e-6f) << o.name();
            // The end on the negative side of the axis comes first, so swapped ends fail here too.
            EXPECT_NEAR(glm::length(a - (centre - axis * core)), 0.0f, 2e-6f) << o.name();
            EXPECT_NEAR(glm::length(b - (centre + axis * core)), 0.0f, 2e-6f) << o.name();
            ++checked;
        });
        // Without this count a hand that made no capsules would pass with nothing compared.
        EXPECT_EQ(checked, kBoneCount);
    }
}

} // namespace
} // namespace sonotouch
