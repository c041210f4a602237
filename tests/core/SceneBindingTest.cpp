/*
 * Checks how hand objects, their colliders and audio sources are found in a scene and turned into
 * references, contact ids and distances. A fixture builds two hands and binds them once per test;
 * its tests then hang colliders by name under a hand, or pose the left skeleton and measure from
 * it. Two failure styles are kept apart throughout: a lookup that does not apply gives -1, an
 * empty optional or the start value, while a missing object or a malformed name throws.
 */
#include "core/HandRig.h"
#include "core/SceneBinding.h"
#include "core/SceneNames.h"
#include "platform/base/Errors.h"
#include "platform/hands/HandModel.h"
#include "platform/hands/HandPose.h"
#include "platform/math/Math.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SphereCollider.h"
#include "platform/scene/Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

namespace sonotouch {
namespace {

/// Two hand objects at the rig paths, each with a hand and a skeleton component, and a way
/// to hang named colliders under either hand or elsewhere.
class RigFixture : public ::testing::Test {
protected:
    // Objects and their components have to exist before BindHandRig runs, as it looks them up in
    // the scene. Both hand objects bear the same name, so only the anchor above tells left from
    // right.
    void SetUp() override {
        GameObject& space = scene.CreateObject("OVRCameraRig").AddChild("TrackingSpace");
        left = &space.AddChild("LeftHandAnchor").AddChild("OVRHandPrefab");
        right = &space.AddChild("RightHandAnchor").AddChild("OVRHandPrefab");
        for (GameObject* h : {left, right}) {
            h->AddComponent<TrackedHand>();
            h->AddComponent<HandSkeleton>();
        }
        elsewhere = &scene.CreateObject("OtherRig");
        BindHandRig(scene, m_hands, m_skeletons);
    }
    // Puts the collider two levels below the parent, so the hand it belongs to can only be found
    // by going up through its ancestors. Each call adds another "Capsules" child, even under the
    // same hand.
    Collider& ColliderUnder(GameObject& parent, const std::string& name) {
        return parent.AddChild("Capsules").AddChild(name).AddComponent<CapsuleCollider>();
    }

    Scene scene;
    GameObject* left = nullptr;
    GameObject* right = nullptr;
    GameObject* elsewhere = nullptr;
    // Filled by SetUp and indexed by kLeft and kRight.
    HandArray m_hands;
    SkeletonArray m_skeletons;
};

// The order matters beyond this test: contact ids of the right hand are shifted, so swapped
// entries would give each touch to the other hand.
TEST_F(RigFixture, BindsLeftThenRight) {
    EXPECT_EQ(&m_hands[kLeft]->gameObject(), left);
    EXPECT_EQ(&m_hands[kRight]->gameObject(), right);
    EXPECT_EQ(&m_skeletons[kLeft]->gameObject(), left);
    EXPECT_EQ(&m_skeletons[kRight]->gameObject(), right);
}

TEST_F(RigFixture, CollidersBecomeContactIds) {
    struct Case {
        const char* name;
        const char* bone;
        int where; // 0 left hand, 1 right hand, 2 neither
        // The bone id for the left hand, the bone id plus 24 for the right, -1 under neither.
        // Hand_IndexTip is 20, so it gives 20 or 44; Hand_Index3 is 8 and gives 8 or 32.
        ContactId boneContact;
        // Set only for Hand_Index3; the neighbouring Hand_Index2 leaves it empty.
        std::optional<HandSide> knuckle;
        std::optional<HandSide> anyBone;
    };
    const Case cases[] = {
        {"index tip left", "Hand_IndexTip", 0, 20, std::nullopt, kLeft},
        {"index tip right", "Hand_IndexTip", 1, 44, std::nullopt, kRight},
        {"index tip elsewhere", "Hand_IndexTip", 2, -1, std::nullopt, std::nullopt},
        {"wrist alias", "Hand_Start", 0, 0, std::nullopt, kLeft},
        {"thumb tip alias right", "Hand_MaxSkinnable", 1, 43, std::nullopt, kRight},
        {"knuckle right", "Hand_Index3", 1, 32, kRight, kRight},
        {"knuckle left", "Hand_Index3", 0, 8, kLeft, kLeft},
        {"index2 left", "Hand_Index2", 0, 7, std::nullopt, kLeft},
        {"pinky1 left", "Hand_Pinky1", 0, 16, std::nullopt, kLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* parent = c.where == 0 ? left : c.where == 1 ? right : elsewhere;
        // The suffix marks the object as a bone collider; what stands before it is parsed as the
        // bone name, aliases included.
        Collider& col = ColliderUnder(*parent, std::string(c.bone) + "_CapsuleCollider");
        EXPECT_EQ(BoneContactId(col, m_hands), c.boneContact);
        EXPECT_EQ(IndexKnuckleHand(col, m_hands), c.knuckle);
        EXPECT_EQ(AnyBoneHand(col, m_hands), c.anyBone);
    }
}

TEST_F(RigFixture, NamesWithoutMarkerAreIgnoredAndBadRestsFail) {
    // A valid bone name under a real hand, but without the collider suffix: it is passed over
    // quietly, not treated as an error.
    Collider& plain = ColliderUnder(*left, "Hand_IndexTip");
    EXPECT_EQ(BoneContactId(plain, m_hands), -1);
    EXPECT_EQ(AnyBoneHand(plain, m_hands), std::nullopt);

    // Removing the last 16 characters leaves "Hand_Index3_Caps" here: no bone name.
    Collider& copied = ColliderUnder(*left, "Hand_Index3_CapsuleCollider (1)");
    // With the marker present, a rest that is no bone name throws from all three functions, so a
    // misnamed collider is not mistaken for one that touches nothing.
    EXPECT_THROW(BoneContactId(copied, m_hands), FormatError);
    EXPECT_THROW(IndexKnuckleHand(copied, m_hands), FormatError);
    EXPECT_THROW(AnyBoneHand(copied, m_hands), FormatError);
    // A good name under this object gives -1, as the "elsewhere" case above shows, so the
    // exception here comes from the name alone.
    Collider& stray = ColliderUnder(*elsewhere, "Wrist_CapsuleCollider");
    EXPECT_THROW(BoneContactId(stray, m_hands), FormatError) << "the name is parsed before the hand test";
}

TEST_F(RigFixture, RigReadyNeedsTwentyFourBones) {
    EXPECT_FALSE(RigReady(m_skeletons)) << "bone lists are empty before initialisation";
    // A skeleton field left unset is a failure of the step, not a quiet "not ready".
    SkeletonArray unset{Ref<HandSkeleton>("m_skeletons[0]"), m_skeletons[kRight]};
    try {
        // Only the left entry is unset. The label given to the Ref comes back in the message,
        // which tells a maintainer which field to fill.
        RigReady(unset);
        ADD_FAILURE() << "no failure";
    } catch (const NullReferenceError& e) {
        EXPECT_STREQ(e.what(), "null reference: m_skeletons[0] is not set");
    }
}

// The hand distance as every bone's own transform and the collider's closest point give it.
float PlainHandDistance(const HandSkeleton& skeleton, const Collider& collider, float start) {
    // The start is an upper bound: it is returned unchanged when there are no bones or none is
    // nearer.
    float best = start;
    for (const HandBone& bone : skeleton.bones()) {
        const glm::vec3 p = bone.transform->position();
        const float d = glm::length(collider.ClosestPoint(p) - p);
        // The strict comparison keeps the earlier value on a tie, and a NaN distance never
        // replaces it.
        if (d < best) best = d;
    }
    return best;
}

// Spheres and boxes the hand reaches into, grazes, and misses by far, small and large, near
// and far from the origin: the shared positions and the passed-over bones leave each
// distance the plain measure's, to the bit.
TEST_F(RigFixture, HandDistanceIsThePlainMeasureToTheBit) {
    HandPose pose;
    pose.bones = PlaceHand(0, {0.2f, 1.1f, 0.4f}, {15, -30, 10}, 0.3f);
    // Only the left hand gets a pose. The right one stays without bones, which the last check of
    // this test needs.
    m_skeletons[kLeft]->ApplyPose(pose);
    const glm::vec3 tip = pose.bones[Hand_IndexTip];
    struct Case {
        const char* what;
        glm::vec3 at;
        float radius;
        float start;
    };
    // Offsets from the tip set tiny gaps: 0.0301 away with radius 0.03 leaves 0.0001 between tip
    // and surface. The two cases at y = 1.4 differ only in their start, 0.1 against 0.01. An
    // infinite start lets any finite distance win.
    const Case cases[] = {
        {"around the index tip", tip, 0.03f, 100000.0f},
        {"just beyond the tip", tip + glm::vec3(0.0f, 0.0f, 0.0301f), 0.03f, 100000.0f},
        {"a grain beside the tip", tip + glm::vec3(1e-4f, 0.0f, 0.0f), 1e-6f, 100000.0f},
        {"far and large", {40.0f, -25.0f, 60.0f}, 5.0f, 100000.0f},
        {"nearer than the start", {0.2f, 1.4f, 0.4f}, 0.05f, 0.1f},
        {"farther than the start", {0.2f, 1.4f, 0.4f}, 0.05f, 0.01f},
        {"no start", {0.25f, 1.0f, 0.5f}, 0.02f, std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject& o = scene.CreateObject(c.what);
        o.transform().SetLocalPosition(c.at);
        auto& sphere = o.AddComponent<SphereCollider>();
        sphere.radius = c.radius;
        const float expected = PlainHandDistance(*m_skeletons[kLeft], sphere, c.start);
        const float got = HandDistance(m_skeletons[kLeft], sphere, c.start);
        // Comparing bytes is stricter than ==, which would take 0.0 and -0.0 as equal. A change in
        // HandDistance that alters the order of rounding can fail here though the result is as
        // good.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " vs " << expected;
    }
    struct BoxCase {
        const char* what;
        glm::vec3 at;
        glm::vec3 euler;
        glm::vec3 scale;
        float start;
    };
    // For a box of unit size, scale 0.01 makes the half side 0.005, so an offset of 0.005 on each
    // axis puts a corner on the fingertip. The stretched box has three different scales and a
    // turn, where distances cannot be found by scaling a single number.
    const BoxCase boxes[] = {
        {"turned, beside the hand", {0.3f, 1.2f, 0.45f}, {0, 30, 0}, glm::vec3(0.1f), 100000.0f},
        {"the tip's corner", tip + glm::vec3(0.005f), {}, glm::vec3(0.01f), 100000.0f},
        {"around the hand", {0.2f, 1.1f, 0.4f}, {10, 20, 30}, glm::vec3(1.0f), 100000.0f},
        {"far, turned and stretched", {-30.0f, 12.0f, 8.0f}, {45, 45, 0}, {3.0f, 0.2f, 1.0f}, 100000.0f},
        {"beyond the start", {0.3f, 1.2f, 0.45f}, {}, glm::vec3(0.05f), 0.001f},
    };
    for (const BoxCase& c : boxes) {
        SCOPED_TRACE(c.what);
        GameObject& o = scene.CreateObject(c.what);
        o.transform().SetLocal(c.at, EulerDegrees(c.euler), c.scale);
        const auto& box = o.AddComponent<BoxCollider>();
        const float expected = PlainHandDistance(*m_skeletons[kLeft], box, c.start);
        const float got = HandDistance(m_skeletons[kLeft], box, c.start);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " vs " << expected;
        EXPECT_EQ(HandDistance(m_skeletons[kRight], box, 7.0f), 7.0f) << "a hand without bones keeps the start";
    }
}

TEST_F(RigFixture, MissingHandObjectFailsBinding) {
    Scene empty;
    HandArray hands;
    SkeletonArray skeletons;
    try {
        BindHandRig(empty, hands, skeletons);
        ADD_FAILURE() << "bound";
    } catch (const NullReferenceError& e) {
        // Both hands are missing here and the error names the left one, so that is the one looked
        // up first.
        EXPECT_NE(std::string(e.what()).find(names::kLeftHand), std::string::npos) << e.what();
    }
    // A failed binding must leave the caller's array unset, not half filled.
    EXPECT_FALSE(hands[kLeft]);
}

TEST(SceneBinding, FindPairStopsAtTheMissingName) {
    Scene scene;
    scene.CreateObject("Audio_touch_left_0529").AddComponent<AudioSource>();
    AudioPair field;
    try {
        // FindPair throws before the assignment happens, so the source it could find does not
        // reach the field either.
        field = FindPair(scene, "Audio_touch_left_0529", "Audio_touch_right_0529");
        ADD_FAILURE() << "found";
    } catch (const NullReferenceError& e) {
        EXPECT_NE(std::string(e.what()).find("Audio_touch_right_0529"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(field[0]) << "the pair field stays unset";
    EXPECT_FALSE(field[1]);

    scene.CreateObject("Audio_touch_right_0529").AddComponent<AudioSource>();
    field = FindPair(scene, "Audio_touch_left_0529", "Audio_touch_right_0529");
    EXPECT_EQ(&field[0]->gameObject(), scene.Find("Audio_touch_left_0529"));
    EXPECT_EQ(&field[1]->gameObject(), scene.Find("Audio_touch_right_0529"));
}

TEST(SceneBinding, ObjectWithoutSourceGivesAnUnsetReference) {
    Scene scene;
    scene.CreateObject("Audio_diagcheck");
    // The object exists but has no AudioSource. Neither the lookup nor building the Ref throws;
    // the failure comes at the first use through the arrow.
    Ref<AudioSource> source("audio_diagcheck", FindSource(scene, "Audio_diagcheck"));
    EXPECT_THROW(source->Play(), NullReferenceError);
}

} // namespace
} // namespace sonotouch
