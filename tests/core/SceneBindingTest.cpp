#include "core/HandRig.h"
#include "core/SceneBinding.h"
#include "core/SceneNames.h"
#include "platform/base/Errors.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <optional>

namespace sonotouch {
namespace {

/// Two hand objects at the rig paths, each with a hand and a skeleton component, and a way
/// to hang named colliders under either hand or elsewhere.
class RigFixture : public ::testing::Test {
protected:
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
    Collider& ColliderUnder(GameObject& parent, const std::string& name) {
        return parent.AddChild("Capsules").AddChild(name).AddComponent<CapsuleCollider>();
    }

    Scene scene;
    GameObject* left = nullptr;
    GameObject* right = nullptr;
    GameObject* elsewhere = nullptr;
    HandArray m_hands;
    SkeletonArray m_skeletons;
};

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
        ContactId boneContact;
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
        Collider& col = ColliderUnder(*parent, std::string(c.bone) + "_CapsuleCollider");
        EXPECT_EQ(BoneContactId(col, m_hands), c.boneContact);
        EXPECT_EQ(IndexKnuckleHand(col, m_hands), c.knuckle);
        EXPECT_EQ(AnyBoneHand(col, m_hands), c.anyBone);
    }
}

TEST_F(RigFixture, NamesWithoutMarkerAreIgnoredAndBadRestsFail) {
    Collider& plain = ColliderUnder(*left, "Hand_IndexTip");
    EXPECT_EQ(BoneContactId(plain, m_hands), -1);
    EXPECT_EQ(AnyBoneHand(plain, m_hands), std::nullopt);

    // Removing the last 16 characters leaves "Hand_Index3_Caps" here: no bone name.
    Collider& copied = ColliderUnder(*left, "Hand_Index3_CapsuleCollider (1)");
    EXPECT_THROW(BoneContactId(copied, m_hands), FormatError);
    EXPECT_THROW(IndexKnuckleHand(copied, m_hands), FormatError);
    EXPECT_THROW(AnyBoneHand(copied, m_hands), FormatError);
    Collider& stray = ColliderUnder(*elsewhere, "Wrist_CapsuleCollider");
    EXPECT_THROW(BoneContactId(stray, m_hands), FormatError) << "the name is parsed before the hand test";
}

TEST_F(RigFixture, RigReadyNeedsTwentyFourBones) {
    EXPECT_FALSE(RigReady(m_skeletons)) << "bone lists are empty before initialisation";
    // A skeleton field left unset is a failure of the step, not a quiet "not ready".
    SkeletonArray unset{Ref<HandSkeleton>("m_skeletons[0]"), m_skeletons[kRight]};
    try {
        RigReady(unset);
        ADD_FAILURE() << "no failure";
    } catch (const NullReferenceError& e) {
        EXPECT_STREQ(e.what(), "null reference: m_skeletons[0] is not set");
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
        EXPECT_NE(std::string(e.what()).find(names::kLeftHand), std::string::npos) << e.what();
    }
    EXPECT_FALSE(hands[kLeft]);
}

TEST(SceneBinding, FindPairStopsAtTheMissingName) {
    Scene scene;
    scene.CreateObject("Audio_touch_left_0529").AddComponent<AudioSource>();
    AudioPair field;
    try {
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
    Ref<AudioSource> source("audio_diagcheck", FindSource(scene, "Audio_diagcheck"));
    EXPECT_THROW(source->Play(), NullReferenceError);
}

} // namespace
} // namespace sonotouch
