// What the scene keeps between frames (world segments of capsules, activity in the hierarchy,
// the last hand pose, untouched transforms) must follow every change that bears on it.
#include "platform/Collider.h"
#include "platform/HandModel.h"
#include "platform/HandTracking.h"
#include "platform/Physics.h"
#include "platform/Scene.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

using test::ExpectVecNear;

// Each case resets the transform to p, r and s, notes the version, runs one setter and compares.
// Setting values already held must leave the version alone, so that nothing kept from the
// transform looks out of date.
TEST(KeptTransform, SettingWhatItHoldsKeepsTheVersionAnythingElseBumpsIt) {
    Scene scene;
    GameObject& parent = scene.CreateObject("P");
    GameObject& child = parent.AddChild("C");
    Transform& t = child.transform();
    // y is +0, so the negative zero case differs from it in the sign bit alone.
    const glm::vec3 p(0.25f, 0.0f, -1.5f);
    const glm::quat r = glm::normalize(EulerDegrees({10, 20, 30}));
    const glm::vec3 s(1.0f, 2.0f, 0.5f);

    struct Case {
        const char* name;
        std::function<void(Transform&)> set;
        bool changes;
    };
    const std::vector<Case> cases = {
        {"same position", [&](Transform& x) { x.SetLocalPosition(p); }, false},
        {"same rotation", [&](Transform& x) { x.SetLocalRotation(r); }, false},
        {"same scale", [&](Transform& x) { x.SetLocalScale(s); }, false},
        {"same everything", [&](Transform& x) { x.SetLocal(p, r, s); }, false},
        {"other position", [&](Transform& x) { x.SetLocalPosition(p + glm::vec3(0, 1e-6f, 0)); }, true},
        // Bit for bit: -0 and 0 compare equal yet may print differently downstream.
        {"negative zero", [&](Transform& x) { x.SetLocalPosition({p.x, -0.0f, p.z}); }, true},
        {"other rotation", [&](Transform& x) { x.SetLocalRotation(EulerDegrees({10, 20, 31})); }, true},
        {"other scale", [&](Transform& x) { x.SetLocalScale({1, 2, 0.25f}); }, true},
        {"one part of three", [&](Transform& x) { x.SetLocal(p, r, {2, 2, 0.5f}); }, true},
        {"world pose moved", [&](Transform& x) { x.SetPositionAndRotation({3, 0, 0}, r); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case. The version is read afterwards, since this reset may bump it
        // too.
        t.SetLocal(p, r, s);
        const unsigned before = t.version();
        c.set(t);
        EXPECT_EQ(t.version() != before, c.changes);
    }
}

TEST(KeptTransform, AChildSetToItsOwnValuesStillFollowsItsMovedParent) {
    Scene scene;
    GameObject& parent = scene.CreateObject("P");
    GameObject& child = parent.AddChild("C");
    child.transform().SetLocalPosition({0, 0, 1});
    ExpectVecNear(child.transform().position(), {0, 0, 1});

    const unsigned before = child.transform().version();
    parent.transform().SetLocalPosition({5, 0, 0});
    EXPECT_NE(child.transform().version(), before) << "a parent's move reaches the subtree";
    child.transform().SetLocalPosition({0, 0, 1}); // unchanged: nothing to redo, yet the world moved
    ExpectVecNear(child.transform().position(), {5, 0, 1});
    // With the parent at x = 5, world (5, 0, 1) becomes local (0, 0, 1). A parent pose kept from
    // before the move would give (5, 0, 1).
    child.transform().SetPosition({5, 0, 1});
    ExpectVecNear(child.transform().localPosition(), {0, 0, 1});
}

// A tracked hand given the same pose again, after something else changed.
class KeptPoseTest : public ::testing::Test {
protected:
    // The pose is applied once here, so applying it again in a test is already a repeat. The
    // anchor lets a test move the hand without touching the hand's own local transform.
    KeptPoseTest() {
        anchor = &scene.CreateObject("Anchor");
        hand = &anchor->AddChild("Hand");
        skeleton = &hand->AddComponent<HandSkeleton>();
        pose.bones = PlaceHand(0, {0.1f, 1.0f, 0.3f}, {10, 20, 0}, 0.3f);
        skeleton->ApplyPose(pose);
    }

    // Takes the collider from child number `bone` of the hand's Capsules child, so the capsules
    // must stand in bone order. The index is not checked; a hand without that child throws.
    CapsuleCollider& Capsule(int bone) const {
        for (const auto& c : hand->children()) {
            if (c->name() == "Capsules") return *c->children()[static_cast<std::size_t>(bone)]->GetComponent<CapsuleCollider>();
        }
        throw std::logic_error("no capsules");
    }

    void ExpectPosed() const {
        for (int i = 0; i < kBoneCount; ++i) {
            SCOPED_TRACE(i);
            const auto k = static_cast<std::size_t>(i);
            ExpectVecNear(skeleton->bones()[k].transform->position(), pose.bones[k], 1e-5f);
            const BoneSegment s = CapsuleSegment(pose.bones, i);
            ExpectVecNear(Capsule(i).transform().position(), 0.5f * (s.start + s.end), 1e-5f);
            // The height is the segment plus one radius beyond each end: 0.03 with radius 0.02
            // needs 0.07. The radius is read as it stands, so changing it calls for a new height.
            EXPECT_NEAR(Capsule(i).height, glm::length(s.end - s.start) + 2.0f * Capsule(i).radius, 1e-6f);
            EXPECT_TRUE(Capsule(i).enabled);
        }
    }

    Scene scene;
    GameObject* anchor = nullptr;
    GameObject* hand = nullptr;
    HandSkeleton* skeleton = nullptr;
    HandPose pose;
};

// The cases share one skeleton with no reset between them: the anchor stays at y = -2 and the hand
// stays turned for the cases after them, yet the bones must land on the same world positions.
TEST_F(KeptPoseTest, TheSamePoseAgainPutsBackWhatElseMoved) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}},
        {"a capsule moved", [this] { Capsule(20).transform().SetPosition({3, 3, 3}); }},
        {"a bone moved", [this] { skeleton->bones()[5].transform->SetLocalPosition({1, 0, 0}); }},
        {"the hand's parent moved", [this] { anchor->transform().SetLocalPosition({0, -2, 0}); }},
        {"the hand turned", [this] { hand->transform().SetLocalRotation(EulerDegrees({0, 90, 0})); }},
        {"a radius changed", [this] { Capsule(7).radius = 0.02f; }},
        {"a capsule disabled", [this] { Capsule(3).enabled = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        skeleton->ApplyPose(pose);
        ExpectPosed();
    }
}

// The lost pose differs in the flag alone, so comparing bone positions would not show the change.
// After the loss, the old pose must be applied in full again although its positions are the ones
// last given.
TEST_F(KeptPoseTest, LostAndFoundAgainInTheSamePlaceReportsTheBones) {
    HandPose lost = pose;
    lost.initialised = false;
    skeleton->ApplyPose(lost);
    EXPECT_EQ(skeleton->boneCount(), 0);
    EXPECT_FALSE(Capsule(0).enabled);
    skeleton->ApplyPose(pose);
    EXPECT_EQ(skeleton->boneCount(), kBoneCount);
    ExpectPosed();
}

} // namespace
} // namespace sonotouch
