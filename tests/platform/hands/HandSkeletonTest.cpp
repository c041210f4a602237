#include "platform/hands/Bones.h"
#include "platform/hands/HandPose.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/hands/TrackedHand.h"

#include "TestSupport.h"

#include "platform/hands/HandModel.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <string>

namespace sonotouch {
namespace {

constexpr float kTol = 1e-4f;

void ExpectNearVec(glm::vec3 a, glm::vec3 b, float tol = kTol) { test::ExpectVecNear(a, b, tol); }

GameObject* Child(const GameObject& parent, const std::string& name) {
    for (const auto& c : parent.children()) {
        if (c->name() == name) return c.get();
    }
    return nullptr;
}

HandPose Pose(int side, glm::vec3 wrist, glm::vec3 euler, float curl) {
    HandPose pose;
    pose.bones = PlaceHand(side, wrist, euler, curl);
    return pose;
}

// One hand object under a moved and turned anchor, as in the rig.
class HandSkeletonTest : public ::testing::Test {
protected:
    HandSkeletonTest() {
        GameObject& anchor = scene.CreateObject("Anchor");
        anchor.transform().SetLocal({0.5f, -0.2f, 0.3f}, EulerDegrees({10, 70, -20}), glm::vec3(1.0f));
        hand = &anchor.AddChild("Hand");
        hand->transform().SetLocalPosition({0.05f, 0.1f, 0.0f});
        tracked = &hand->AddComponent<TrackedHand>();
        skeleton = &hand->AddComponent<HandSkeleton>();
    }

    GameObject& Bones() const { return *Child(*hand, "Bones"); }
    GameObject& Capsules() const { return *Child(*hand, "Capsules"); }
    CapsuleCollider& Capsule(int bone) const {
        return *Capsules().children()[static_cast<std::size_t>(bone)]->GetComponent<CapsuleCollider>();
    }

    Scene scene;
    GameObject* hand = nullptr;
    TrackedHand* tracked = nullptr;
    HandSkeleton* skeleton = nullptr;
};

TEST_F(HandSkeletonTest, AttachBuildsNamedBonesAndRigidCapsulesWithNoDataYet) {
    ASSERT_NE(Child(*hand, "Bones"), nullptr);
    ASSERT_NE(Child(*hand, "Capsules"), nullptr);
    ASSERT_EQ(Bones().children().size(), 24u);
    ASSERT_EQ(Capsules().children().size(), 24u);
    for (int i = 0; i < kBoneCount; ++i) {
        const std::string name = BoneNames()[static_cast<std::size_t>(i)];
        SCOPED_TRACE(name);
        EXPECT_EQ(Bones().children()[static_cast<std::size_t>(i)]->name(), name);
        EXPECT_EQ(Capsules().children()[static_cast<std::size_t>(i)]->name(), name + "_CapsuleCollider");
        const CapsuleCollider& c = Capsule(i);
        EXPECT_TRUE(c.rigidbody);
        EXPECT_FALSE(c.isTrigger);
        EXPECT_FALSE(c.enabled);
        EXPECT_EQ(c.direction, 1);
        EXPECT_FLOAT_EQ(c.radius, HandSkeleton::CapsuleRadius(i));
        EXPECT_GE(c.height, 2.0f * c.radius);
    }
    EXPECT_EQ(skeleton->boneCount(), 0);
    EXPECT_FALSE(skeleton->IsDataHighConfidence());
}

TEST_F(HandSkeletonTest, PoseMovesBonesAndLaysEachCapsuleAlongItsBone) {
    const HandPose pose = Pose(1, {0.3f, 1.1f, 0.2f}, {20, -35, 15}, 0.4f);
    skeleton->ApplyPose(pose);

    ASSERT_EQ(skeleton->boneCount(), 24);
    EXPECT_TRUE(skeleton->IsDataHighConfidence());
    for (int i = 0; i < kBoneCount; ++i) {
        SCOPED_TRACE(BoneNames()[static_cast<std::size_t>(i)]);
        const HandBone& bone = skeleton->bones()[static_cast<std::size_t>(i)];
        EXPECT_EQ(bone.id, i);
        ASSERT_NE(bone.transform, nullptr);
        EXPECT_EQ(bone.transform->gameObject().name(), BoneNames()[static_cast<std::size_t>(i)]);
        ExpectNearVec(bone.transform->position(), pose.bones[static_cast<std::size_t>(i)]);

        const CapsuleCollider& c = Capsule(i);
        EXPECT_TRUE(c.enabled);
        const BoneSegment s = CapsuleSegment(pose.bones, i);
        const Transform& t = c.transform();
        ExpectNearVec(t.position(), 0.5f * (s.start + s.end));
        const float length = glm::length(s.end - s.start);
        EXPECT_NEAR(c.height, length + 2.0f * c.radius, kTol);
        // The capsule's local y axis, scaled to the core, reaches both ends.
        const glm::vec3 halfAxis = t.rotation() * glm::vec3(0.0f, 0.5f * length, 0.0f);
        ExpectNearVec(t.position() + halfAxis, s.end);
        ExpectNearVec(t.position() - halfAxis, s.start);
    }
}

// Readers skip a hand whose pose box meets nothing: the box must hold every capsule whole,
// and exist only where the capsules answer from the pose just placed.
TEST_F(HandSkeletonTest, PoseBoxHoldsEveryCapsuleAndOnlyForAFreshPlacement) {
    Capsule(5).radius = 0.05f; // a radius a component set counts in the next pose
    const HandPose pose = Pose(1, {0.3f, 1.1f, 0.2f}, {20, -35, 15}, 0.4f);
    skeleton->ApplyPose(pose);
    ASSERT_TRUE(skeleton->posedCapsuleBounds().has_value());
    const Bounds box = *skeleton->posedCapsuleBounds();
    for (int i = 0; i < kBoneCount; ++i) {
        SCOPED_TRACE(BoneNames()[static_cast<std::size_t>(i)]);
        const Bounds own = Capsule(i).WorldBounds();
        EXPECT_TRUE(glm::all(glm::lessThanEqual(box.min, own.min)) && glm::all(glm::greaterThanEqual(box.max, own.max)));
    }

    const unsigned count = skeleton->poseCount();
    skeleton->ApplyPose(pose); // held: nothing placed afresh
    EXPECT_EQ(skeleton->poseCount(), count + 1);
    EXPECT_FALSE(skeleton->posedCapsuleBounds().has_value());

    hand->transform().SetLocalScale(glm::vec3(2.0f)); // capsules answer from their matrices now
    skeleton->ApplyPose(Pose(1, {0.1f, 1.0f, 0.2f}, {0, 0, 0}, 0.2f));
    EXPECT_FALSE(skeleton->posedCapsuleBounds().has_value());
}

TEST_F(HandSkeletonTest, FlagsFollowThePoseAndAnUninitialisedHandHasNoBones) {
    struct Case {
        const char* name;
        bool initialised;
        bool confident;
        bool expectConfident;
        int expectBones;
    };
    const Case cases[] = {
        {"tracked", true, true, true, 24},
        {"low confidence keeps the bones", true, false, false, 24},
        {"lost: empty list and no confidence", false, false, false, 0},
        // A pose may report confidence without bones: the conditions' failure paths need it.
        {"lost yet confident: empty list", false, true, true, 0},
        {"tracked again", true, true, true, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandPose pose = Pose(0, {-0.3f, 1.1f, 0.2f}, {0, 0, 0}, 0.2f);
        pose.initialised = c.initialised;
        pose.confident = c.confident;
        pose.pinch = {false, true, false, false, true};
        skeleton->ApplyPose(pose);
        EXPECT_EQ(skeleton->IsDataHighConfidence(), c.expectConfident);
        EXPECT_EQ(skeleton->boneCount(), c.expectBones);
        for (int i = 0; i < kBoneCount; ++i) EXPECT_EQ(Capsule(i).enabled, c.initialised) << i;
        EXPECT_EQ(tracked->GetFingerIsPinching(1), c.initialised);
        EXPECT_EQ(tracked->GetFingerIsPinching(4), c.initialised);
        EXPECT_FALSE(tracked->GetFingerIsPinching(0));
    }
    EXPECT_FALSE(tracked->GetFingerIsPinching(-1));
    EXPECT_FALSE(tracked->GetFingerIsPinching(5));
}

TEST_F(HandSkeletonTest, CopyBuildsAndDrivesItsOwnBonesNotTheOriginals) {
    const HandPose first = Pose(0, {-0.3f, 1.1f, 0.2f}, {0, 0, 0}, 0.0f);
    skeleton->ApplyPose(first);
    GameObject& other = scene.CreateObject("OtherHand");
    auto& copy = static_cast<HandSkeleton&>(other.AddComponent(skeleton->Clone()));
    EXPECT_EQ(copy.boneCount(), 0);
    EXPECT_FALSE(copy.IsDataHighConfidence());

    const HandPose moved = Pose(0, {0.4f, 0.9f, 0.6f}, {0, 90, 0}, 0.5f);
    copy.ApplyPose(moved);
    ASSERT_EQ(copy.boneCount(), 24);
    for (int i = 0; i < kBoneCount; ++i) {
        SCOPED_TRACE(i);
        const Transform* own = copy.bones()[static_cast<std::size_t>(i)].transform;
        EXPECT_TRUE(own->IsChildOf(other.transform()));
        ExpectNearVec(own->position(), moved.bones[static_cast<std::size_t>(i)]);
        ExpectNearVec(skeleton->bones()[static_cast<std::size_t>(i)].transform->position(),
                      first.bones[static_cast<std::size_t>(i)]);
    }
}

TEST_F(HandSkeletonTest, CopiedBoneAndCapsuleObjectsBesideItsOwnAreSilenced) {
    // Copying a hand object copies the original's children after the new skeleton built its
    // own; a stale capsule left enabled would report contacts where the hand no longer is.
    GameObject& staleCapsules = hand->AddChild("Capsules");
    auto& stale = staleCapsules.AddChild("Hand_IndexTip_CapsuleCollider").AddComponent<CapsuleCollider>();
    stale.enabled = true;
    GameObject& staleBones = hand->AddChild("Bones");
    GameObject& unrelated = hand->AddChild("Label");

    skeleton->ApplyPose(Pose(1, {0.3f, 1.1f, 0.2f}, {0, 0, 0}, 0.1f));
    EXPECT_FALSE(stale.enabled);
    EXPECT_FALSE(staleCapsules.activeSelf());
    EXPECT_FALSE(staleBones.activeSelf());
    EXPECT_TRUE(unrelated.activeSelf());
    EXPECT_TRUE(Child(*hand, "Capsules")->activeSelf()); // the first one is ours
    EXPECT_TRUE(Capsule(20).enabled);
}

TEST(HandSkeleton, PoseBeforeAttachIsAProgrammingError) {
    HandSkeleton loose;
    try {
        loose.ApplyPose(HandPose{});
        ADD_FAILURE() << "no throw";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("HandSkeleton::ApplyPose()"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace sonotouch
