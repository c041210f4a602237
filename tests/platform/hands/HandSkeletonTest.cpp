/*
 * Checks how a HandSkeleton turns hand poses into bone transforms and capsule colliders below its
 * game object. The fixture places one hand under a moved and turned anchor; the tests feed poses
 * in through ApplyPose and read the outcome from bones(), BonePosition(), WorldBones(), the
 * capsules and the pinch flags of the TrackedHand on the same object. Expected values come from
 * the pose's own world positions or from glm sums made again here. A skeleton keeps state from
 * pose to pose, so the order of calls within a test matters, and it has to be attached to an
 * object before its first pose.
 */
#include "platform/hands/Bones.h"
#include "platform/hands/HandPose.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/hands/TrackedHand.h"

#include "TestSupport.h"

#include "platform/base/Errors.h"
#include "platform/hands/HandModel.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Scene.h"

#include <glm/gtx/quaternion.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace sonotouch {
namespace {

// Slack for positions that pass through the anchor's turn and back, where rounding adds up. The
// tests that promise equality to the bit compare bytes instead.
constexpr float kTol = 1e-4f;

void ExpectNearVec(glm::vec3 a, glm::vec3 b, float tol = kTol) { test::ExpectVecNear(a, b, tol); }

// Looks at direct children only and returns the first match, or null when there is none. The test
// with a second "Capsules" child relies on the first one winning.
GameObject* Child(const GameObject& parent, const std::string& name) {
    for (const auto& c : parent.children()) {
        if (c->name() == name) return c.get();
    }
    return nullptr;
}

// Fills in only the bones, as world positions. The flags keep HandPose's defaults, and the tests
// that expect 24 bones and high confidence from such a pose depend on them.
HandPose Pose(int side, glm::vec3 wrist, glm::vec3 euler, float curl) {
    HandPose pose;
    pose.bones = PlaceHand(side, wrist, euler, curl);
    return pose;
}

// One hand object under a moved and turned anchor, as in the rig.
class HandSkeletonTest : public ::testing::Test {
protected:
    // The anchor's offset and turn make local and world positions differ, so world positions
    // written as local ones would fail the tests. All scales start at one; the pose box test
    // changes that itself.
    HandSkeletonTest() {
        GameObject& anchor = scene.CreateObject("Anchor");
        anchor.transform().SetLocal({0.5f, -0.2f, 0.3f}, EulerDegrees({10, 70, -20}), glm::vec3(1.0f));
        hand = &anchor.AddChild("Hand");
        hand->transform().SetLocalPosition({0.05f, 0.1f, 0.0f});
        tracked = &hand->AddComponent<TrackedHand>();
        skeleton = &hand->AddComponent<HandSkeleton>();
    }

    // Dereferences without a check, so the child has to exist. The attach test asserts that for
    // both roots before it uses these helpers.
    GameObject& Bones() const { return *Child(*hand, "Bones"); }
    GameObject& Capsules() const { return *Child(*hand, "Capsules"); }
    // Finds a capsule by its place among the children, which must therefore stand in bone order;
    // the attach test checks that by name. The index has to lie in 0 to 23.
    CapsuleCollider& Capsule(int bone) const {
        return *Capsules().children()[static_cast<std::size_t>(bone)]->GetComponent<CapsuleCollider>();
    }

    // Declared before the pointers because they point into objects that live in this scene.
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
        // Without a pose there is no place for the hand, so an enabled capsule would report
        // contacts where nothing is.
        EXPECT_FALSE(c.enabled);
        // Axis 1 is local y, the axis the pose test turns along the bone.
        EXPECT_EQ(c.direction, 1);
        EXPECT_FLOAT_EQ(c.radius, HandSkeleton::CapsuleRadius(i));
        // The height includes both round caps, so it can't be less than twice the radius; the two
        // are equal when the core has no length and the capsule is a ball.
        EXPECT_GE(c.height, 2.0f * c.radius);
    }
    // Counts bones that have pose data, not the objects built for them: 24 objects exist here and
    // the count is still 0.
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
        // Both sides are world positions, although the bone hangs below the anchor, the hand and
        // the bones' root.
        ExpectNearVec(bone.transform->position(), pose.bones[static_cast<std::size_t>(i)]);

        const CapsuleCollider& c = Capsule(i);
        EXPECT_TRUE(c.enabled);
        // Gives the two ends of the capsule's core in world space, worked out from the same pose
        // that was applied.
        const BoneSegment s = CapsuleSegment(pose.bones, i);
        const Transform& t = c.transform();
        ExpectNearVec(t.position(), 0.5f * (s.start + s.end));
        const float length = glm::length(s.end - s.start);
        // A core 0.03 long with a radius of 0.01 gives a height of 0.05: the core plus one cap at
        // each end.
        EXPECT_NEAR(c.height, length + 2.0f * c.radius, kTol);
        // The capsule's local y axis, scaled to the core, reaches both ends.
        const glm::vec3 halfAxis = t.rotation() * glm::vec3(0.0f, 0.5f * length, 0.0f);
        ExpectNearVec(t.position() + halfAxis, s.end);
        ExpectNearVec(t.position() - halfAxis, s.start);
    }
}

// Stricter than ==: it tells 0 from -0, and it accepts two NaNs with equal bits. It works because
// a vec3 is three floats with no padding between them.
bool SameBitsVec(glm::vec3 a, glm::vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The kept positions are what each bone's transform gives, bit for bit, after every kind of
// move: a new pose, one bone moved by hand, the bones' root or the hand's anchor moved.
TEST_F(HandSkeletonTest, KeptBonePositionsFollowEveryMoveToTheBit) {
    struct Case {
        const char* what;
        std::function<void()> move;
    };
    GameObject& anchor = hand->transform().parent()->gameObject();
    // The cases run in order on one skeleton, each starting from what the last one left. The final
    // case repeats the second pose's numbers after a bone, the root and the anchor have moved, so
    // equal input must not leave old positions behind.
    const Case cases[] = {
        {"first pose", [&] { skeleton->ApplyPose(Pose(0, {0.1f, 1.0f, 0.3f}, {5, 10, 15}, 0.2f)); }},
        {"next pose", [&] { skeleton->ApplyPose(Pose(0, {0.12f, 1.01f, 0.29f}, {6, 12, 14}, 0.3f)); }},
        {"one bone moved", [&] { Bones().children()[7]->transform().SetLocalPosition({0.3f, -0.1f, 0.7f}); }},
        {"bones root moved", [&] { Bones().transform().SetLocalPosition({0.01f, 0.02f, -0.03f}); }},
        {"anchor turned", [&] { anchor.transform().SetLocalRotation(EulerDegrees({-30, 45, 5})); }},
        {"same pose again", [&] { skeleton->ApplyPose(Pose(0, {0.12f, 1.01f, 0.29f}, {6, 12, 14}, 0.3f)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read before the move, so that a stale position would show.
        (void)skeleton->WorldBones();
        c.move();
        for (int i = 0; i < kBoneCount; ++i) {
            const glm::vec3 own = skeleton->bones()[static_cast<std::size_t>(i)].transform->position();
            EXPECT_TRUE(SameBitsVec(skeleton->BonePosition(i), own)) << BoneNames()[static_cast<std::size_t>(i)];
            EXPECT_TRUE(SameBitsVec(skeleton->WorldBones()[static_cast<std::size_t>(i)], own));
        }
    }
    // The nearest indices outside the range on either side, -1 and 24.
    for (const int bone : {-1, kBoneCount}) {
        try {
            (void)skeleton->BonePosition(bone);
            ADD_FAILURE() << "no failure for bone " << bone;
        } catch (const IndexError& e) {
            // The whole message is compared, so a change of its wording or of the bone count has
            // to be made here too.
            EXPECT_EQ(std::string(e.what()), "index error: HandSkeleton::BonePosition(): bone " + std::to_string(bone) + " outside 0…23");
        }
    }
}

// Each capsule's height, place and local rotation are glm's sums, to the bit (the rotation is
// the normalized turn from +y under its root), for cores in any direction: straight up and
// straight down (glm's two special cases), ordinary ones, and one of no length (it keeps the
// rotation it had).
TEST_F(HandSkeletonTest, CapsulesAreGlmsSumsToTheBit) {
    struct Case {
        int side;
        glm::vec3 wrist;
        glm::vec3 euler;
        float curl;
    };
    const Case cases[] = {
        {0, {0.2f, 1.0f, 0.3f}, {25, -40, 12}, 0.5f},
        {1, {-0.31f, 1.27f, 0.45f}, {-70, 160, 33}, 0.9f},
        {0, {1.7f, 0.4f, -2.2f}, {3, 91, -178}, 0.05f},
    };
    // A quaternion and its negative are the same rotation but differ in their bits, so the sign
    // has to match as well.
    const auto sameQuat = [](glm::quat a, glm::quat b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curl);
        HandPose pose = Pose(c.side, c.wrist, c.euler, c.curl);
        // This first, ordinary pose gives capsule 12 a rotation that the second pose, where its
        // core has no length, must leave alone.
        skeleton->ApplyPose(pose);
        const glm::quat keptRing1 = Capsule(12).transform().localRotation();
        // Moving a core's far end sets its direction: bones 7, 10 and 13 are the far ends for
        // capsules 6, 9 and 12. Other cores that touch these bones change too, which does no harm
        // because the expected values are computed from the altered pose.
        pose.bones[7] = pose.bones[6] - glm::vec3(0.0f, 0.03f, 0.0f); // index 1 core points down
        pose.bones[10] = pose.bones[9] + glm::vec3(0.0f, 0.04f, 0.0f); // middle 1 core points up
        pose.bones[13] = pose.bones[12];                               // ring 1 core has no length
        skeleton->ApplyPose(pose);
        const Transform& root = Capsules().transform();
        // The turn from +y onto the core is a world rotation. Multiplying it from the left by the
        // root's inverse makes it local to the capsules' root.
        const glm::quat unturn = glm::inverse(root.rotation());
        for (int i = 0; i < kBoneCount; ++i) {
            SCOPED_TRACE(BoneNames()[static_cast<std::size_t>(i)]);
            const BoneSegment seg = CapsuleSegment(pose.bones, i);
            const glm::vec3 along = seg.end - seg.start;
            const float length = glm::length(along);
            const Transform& t = Capsule(i).transform();
            EXPECT_TRUE(SameBitsVec(t.localPosition(), TransformPoint(root.worldToLocalMatrix(), 0.5f * (seg.start + seg.end))));
            // Exact equality holds only while both sides add in the same way; a formula that is
            // equal on paper may round to another last bit.
            EXPECT_EQ(Capsule(i).height, length + 2.0f * Capsule(i).radius);
            // A shorter core has no usable direction, and dividing by its length would give
            // garbage or NaN. Capsule 12 is checked after the loop instead.
            if (length > 1e-6f) {
                const glm::quat expected = glm::normalize(unturn * glm::rotation(glm::vec3(0.0f, 1.0f, 0.0f), along / length));
                EXPECT_TRUE(sameQuat(t.localRotation(), expected));
            }
        }
        EXPECT_TRUE(sameQuat(Capsule(12).transform().localRotation(), keptRing1)) << "no length: the last rotation";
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
        // Asks only that the box contains each capsule on all three axes. A box larger than
        // necessary would pass.
        EXPECT_TRUE(glm::all(glm::lessThanEqual(box.min, own.min)) && glm::all(glm::greaterThanEqual(box.max, own.max)));
    }

    const unsigned count = skeleton->poseCount();
    skeleton->ApplyPose(pose); // held: nothing placed afresh
    // A repeated pose still raises the count, although it leaves no box behind.
    EXPECT_EQ(skeleton->poseCount(), count + 1);
    EXPECT_FALSE(skeleton->posedCapsuleBounds().has_value());

    hand->transform().SetLocalScale(glm::vec3(2.0f)); // capsules answer from their matrices now
    // A pose unlike the last one, so that the missing box is due to the scale and not to a held
    // pose.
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
    // One skeleton goes through these in order, so the last case shows that the bones come back
    // after two poses without them.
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
        // Fingers 1 and 4 pinch in every case, even the lost ones, so the flags read below must
        // come out false because the hand is not initialised.
        pose.pinch = {false, true, false, false, true};
        skeleton->ApplyPose(pose);
        EXPECT_EQ(skeleton->IsDataHighConfidence(), c.expectConfident);
        EXPECT_EQ(skeleton->boneCount(), c.expectBones);
        // Capsules follow the initialised flag alone: low confidence leaves them on, and
        // confidence without bones leaves them off.
        for (int i = 0; i < kBoneCount; ++i) EXPECT_EQ(Capsule(i).enabled, c.initialised) << i;
        EXPECT_EQ(tracked->GetFingerIsPinching(1), c.initialised);
        EXPECT_EQ(tracked->GetFingerIsPinching(4), c.initialised);
        EXPECT_FALSE(tracked->GetFingerIsPinching(0));
    }
    // Finger numbers run from 0 to 4. Outside them the answer is false rather than an exception,
    // even though the last pose has two fingers pinching.
    EXPECT_FALSE(tracked->GetFingerIsPinching(-1));
    EXPECT_FALSE(tracked->GetFingerIsPinching(5));
}

TEST_F(HandSkeletonTest, CopyBuildsAndDrivesItsOwnBonesNotTheOriginals) {
    const HandPose first = Pose(0, {-0.3f, 1.1f, 0.2f}, {0, 0, 0}, 0.0f);
    skeleton->ApplyPose(first);
    GameObject& other = scene.CreateObject("OtherHand");
    // AddComponent hands back a more general reference here. The cast holds because the clone of a
    // HandSkeleton is one too.
    auto& copy = static_cast<HandSkeleton&>(other.AddComponent(skeleton->Clone()));
    // The original has a pose by now, but the clone starts without data.
    EXPECT_EQ(copy.boneCount(), 0);
    EXPECT_FALSE(copy.IsDataHighConfidence());

    const HandPose moved = Pose(0, {0.4f, 0.9f, 0.6f}, {0, 90, 0}, 0.5f);
    copy.ApplyPose(moved);
    ASSERT_EQ(copy.boneCount(), 24);
    for (int i = 0; i < kBoneCount; ++i) {
        SCOPED_TRACE(i);
        const Transform* own = copy.bones()[static_cast<std::size_t>(i)].transform;
        // A clone that had kept the original's transform pointers would fail here, since those lie
        // under the first hand.
        EXPECT_TRUE(own->IsChildOf(other.transform()));
        ExpectNearVec(own->position(), moved.bones[static_cast<std::size_t>(i)]);
        // Posing the copy must leave the original where its own pose put it.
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
    // Shows that only children with the skeleton's own root names are switched off, not everything
    // beside them.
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
        // Pins only the method's name, so the rest of the message may change.
        EXPECT_NE(std::string(e.what()).find("HandSkeleton::ApplyPose()"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace sonotouch
