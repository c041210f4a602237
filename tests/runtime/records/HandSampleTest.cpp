// What a hand's sample measures, and that the shortcuts taken for speed (the likely tip first,
// bounds carried between frames, capsules known to be clear) never change an answer.
#include "runtime/records/HandSample.h"

#include "core/BoneId.h"
#include "platform/hands/Bones.h"
#include "platform/hands/HandModel.h"
#include "platform/hands/HandPose.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/math/Math.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SphereCollider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace sonotouch {
namespace {

class HandSampleTest : public ::testing::Test {
protected:
    HandSampleTest() {
        GameObject& rig = scene.CreateObject("rig");
        rig.transform().SetLocal({0.1f, -0.2f, 0.3f}, EulerDegrees({0, 30, 0}), glm::vec3(1.0f));
        GameObject& hand = rig.AddChild("hand");
        skeleton = &hand.AddComponent<HandSkeleton>();
        capsules = HandCapsules(*skeleton);
    }

    /// The hand placed by the hand model.
    void Pose(glm::vec3 wrist, glm::vec3 euler, float curl) {
        HandPose p;
        p.bones = PlaceHand(0, wrist, euler, curl);
        skeleton->ApplyPose(p);
    }

    template <class T>
    T& Shape(glm::vec3 at, glm::vec3 euler = glm::vec3(0.0f), glm::vec3 scale = glm::vec3(1.0f)) {
        GameObject& o = scene.CreateObject("shape");
        o.transform().SetLocal(at, EulerDegrees(euler), scale);
        return o.AddComponent<T>();
    }

    /// Poses the hand at `frames` times t in [0, 1) and checks each frame that the sample and
    /// overlap with every shortcut are the plain ones; the frames in contact.
    int SweepGivesPlainAnswers(const std::vector<const Collider*>& shape, int frames, const std::function<void(float)>& pose) {
        SurfaceBounds bounds;
        SurfaceBounds clearance(kBoneCount);
        int likely = 1;
        int contacts = 0;
        for (int k = 0; k < frames; ++k) {
            SCOPED_TRACE(k);
            pose(static_cast<float>(k) / static_cast<float>(frames));
            const HandSample plain = MeasureHand(*skeleton, shape, 0, nullptr);
            const HandSample quick = MeasureHand(*skeleton, shape, likely, &bounds);
            EXPECT_TRUE(plain.measured);
            EXPECT_EQ(quick.nearestTip, plain.nearestTip);
            EXPECT_EQ(quick.distance, plain.distance);
            EXPECT_EQ(quick.nearestCollider, plain.nearestCollider);
            likely = quick.nearestTip;
            const CapsuleCollider* first = capsules[static_cast<std::size_t>(kFingertips[static_cast<std::size_t>(likely)])];
            const bool overlap = AnyOverlap(capsules, shape);
            EXPECT_EQ(AnyOverlap(capsules, shape, false, first, &clearance), overlap);
            contacts += overlap ? 1 : 0;
        }
        return contacts;
    }

    Scene scene;
    HandSkeleton* skeleton = nullptr;
    std::vector<const CapsuleCollider*> capsules;
};

TEST_F(HandSampleTest, BonePositionsAreTheTransformsOwnToTheBit) {
    Pose({0.2f, 1.1f, 0.4f}, {10, 20, 30}, 0.4f);
    ASSERT_EQ(capsules.size(), static_cast<std::size_t>(kBoneCount));
    for (const HandBone& bone : skeleton->bones()) {
        const glm::vec3 mine = WorldPositionOf(*bone.transform);
        const glm::vec3 theirs = bone.transform->position();
        EXPECT_TRUE(mine.x == theirs.x && mine.y == theirs.y && mine.z == theirs.z) << BoneNames()[static_cast<std::size_t>(bone.id)];
    }
}

// A hand sweeping through a cube mesh, a sphere and a box, its fingers curling as it goes:
// carried bounds, the likely tip and clear capsules leave every answer as a plain measure gives.
TEST_F(HandSampleTest, ShortcutsGiveThePlainAnswersFrameByFrame) {
    auto& cube = Shape<MeshCollider>({0, 1, 0.4f}, {0, 25, 0}, glm::vec3(0.2f));
    cube.sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
    auto& moved = Shape<MeshCollider>({0.3f, 1, 0.4f}, {}, glm::vec3(0.1f)); // only moves: searched in its frame
    moved.sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
    auto& sphere = Shape<SphereCollider>({-0.3f, 1.05f, 0.45f});
    sphere.radius = 0.08f;
    auto& box = Shape<BoxCollider>({0, 1.3f, 0.4f});
    box.size = glm::vec3(0.05f);
    const std::vector<const Collider*> shape = {&cube, &moved, &sphere, &box};
    const int contacts = SweepGivesPlainAnswers(shape, 400, [&](float t) {
        Pose({-0.6f + 1.2f * t, 1.0f + 0.15f * std::sin(9.0f * t), 0.25f + 0.1f * std::cos(7.0f * t)},
             {20.0f * std::sin(5.0f * t), 40.0f * t, 0}, 0.5f + 0.5f * std::sin(11.0f * t));
    });
    EXPECT_GT(contacts, 20) << "the sweep touches";
    EXPECT_LT(contacts, 380) << "and leaves";
}

// A hand that goes into a solid mesh and stays there a while, turning and curling (points
// surely inside skip the inside test), then leaves it.
TEST_F(HandSampleTest, AHandWithinAMeshGetsThePlainAnswers) {
    auto& block = Shape<MeshCollider>({0, 1, 0.4f}, {10, 25, 0}, glm::vec3(0.5f));
    block.sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
    auto& other = Shape<MeshCollider>({0.1f, 1.1f, 0.5f}, {}, glm::vec3(0.15f)); // overlapping it
    other.sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
    const std::vector<const Collider*> shape = {&block, &other};
    const int contacts = SweepGivesPlainAnswers(shape, 300, [&](float t) {
        const float depth = std::min(1.0f, 3.0f * std::sin(3.14159f * t)); // in, a while inside, out
        Pose({-0.9f + 0.8f * depth, 1.0f + 0.05f * std::sin(13.0f * t), 0.35f}, {30.0f * std::sin(6.0f * t), 20.0f * t, 0},
             0.5f + 0.5f * std::sin(17.0f * t));
    });
    EXPECT_GT(contacts, 100) << "mostly within";
    EXPECT_LT(contacts, 290) << "and out at either end";
}

TEST_F(HandSampleTest, NearestTipAndItsSignedDistance) {
    auto& sphere = Shape<SphereCollider>({0, 1, 0.5f});
    sphere.radius = 0.1f;
    const std::vector<const Collider*> shape = {&sphere};
    HandPose p;
    p.bones = PlaceHand(0, {-0.5f, 1, 0}, {}, 0);
    // Thumb and index tips mirrored about the sphere: the same distance, and the thumb comes first.
    p.bones[Hand_ThumbTip] = {-0.25f, 1, 0.5f};
    p.bones[Hand_IndexTip] = {0.25f, 1, 0.5f};
    skeleton->ApplyPose(p);
    for (int likely : {0, 1, 4}) {
        SCOPED_TRACE(likely);
        SurfaceBounds bounds;
        const HandSample s = MeasureHand(*skeleton, shape, likely, &bounds);
        EXPECT_EQ(s.nearestTip, 0);
        EXPECT_NEAR(s.distance, 0.15f, 1e-6f);
        EXPECT_EQ(s.nearestCollider, &sphere);
    }
    p.bones[Hand_MiddleTip] = {0, 1, 0.45f}; // inside: negative
    skeleton->ApplyPose(p);
    const HandSample inside = MeasureHand(*skeleton, shape);
    EXPECT_EQ(inside.nearestTip, 2);
    EXPECT_NEAR(inside.distance, -0.05f, 1e-6f);
    EXPECT_TRUE(AnyOverlap(capsules, shape)) << "the middle tip's capsule is in the sphere";
    // Without bones there is nothing to measure.
    HandPose gone;
    gone.initialised = false;
    skeleton->ApplyPose(gone);
    const HandSample none = MeasureHand(*skeleton, shape);
    EXPECT_FALSE(none.tracked);
    EXPECT_FALSE(none.measured);
    EXPECT_FALSE(AnyOverlap(capsules, shape)) << "its capsules are off";
}

TEST_F(HandSampleTest, StepPairsAreLeftToTheTriggerStep) {
    auto& sphere = Shape<SphereCollider>({0, 1, 0.5f});
    sphere.radius = 0.1f;
    sphere.isTrigger = true;
    const std::vector<const Collider*> shape = {&sphere};
    HandPose p;
    p.bones = PlaceHand(0, {-0.5f, 1, 0}, {}, 0);
    p.bones[Hand_IndexTip] = {0, 1, 0.5f};
    skeleton->ApplyPose(p);
    EXPECT_TRUE(AnyOverlap(capsules, shape));
    EXPECT_FALSE(AnyOverlap(capsules, shape, true)) << "a trigger and rigid-body capsules: the step's pair";
    const_cast<CapsuleCollider*>(capsules[Hand_IndexTip])->rigidbody = false;
    EXPECT_TRUE(AnyOverlap(capsules, shape, true)) << "a capsule without its rigid body is no pair of the step";
}

} // namespace
} // namespace sonotouch
