/*
 * Gives explorer tests a scene with two posable hands, audio sources found by name and an engine
 * to start it. BuildRig comes first, because it fills the skeleton and hand pointers that Pose,
 * SetConfident and Capsule use. Tests then add sources and shapes, start the engine themselves and
 * move the hands by applying whole poses.
 */
#pragma once

#include "core/BoneId.h"
#include "core/SceneNames.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/hands/Bones.h"
#include "platform/hands/HandPose.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/hands/TrackedHand.h"
#include "platform/scene/Collider.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonotouch::testing {

/// A scene with the hand rig, named audio sources and one shape carrying an explorer.
/// Trigger events are sent straight to the explorer; hands are posed directly.
class ExplorerFixture : public ::testing::Test {
protected:
    // The object names form the path by which scripts look up the hands, such as
    // OVRCameraRig/TrackingSpace/LeftHandAnchor/OVRHandPrefab, so renaming one breaks their start.
    void BuildRig() {
        GameObject& space = scene.CreateObject("OVRCameraRig").AddChild("TrackingSpace");
        for (HandSide side : {kLeft, kRight}) {
            GameObject& hand = space.AddChild(side == kLeft ? "LeftHandAnchor" : "RightHandAnchor").AddChild("OVRHandPrefab");
            hand.AddComponent<TrackedHand>().side = side == kLeft ? "left" : "right";
            skeletons[side] = &hand.AddComponent<HandSkeleton>();
            handObjects[side] = &hand;
        }
        // Hands far away, confident, initialised.
        Pose(kLeft, glm::vec3(-5, 0, 0));
        Pose(kRight, glm::vec3(5, 0, 0));
    }

    AudioSource& AddSource(const std::string& name) {
        return scene.CreateObject(name).AddComponent<AudioSource>();
    }
    AudioSource& Source(const std::string& name) {
        GameObject* o = scene.Find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o->GetComponent<AudioSource>();
    }

    /// Places every bone of a hand at `at` except the ones given.
    void Pose(HandSide side, glm::vec3 at, std::vector<std::pair<int, glm::vec3>> bones = {}, bool confident = true) {
        HandPose p;
        p.confident = confident;
        // Fill first, then override: the listed bones replace the common position, and if an id is
        // listed twice the later entry wins. Ids are used as array indexes.
        p.bones.fill(at);
        for (auto& [id, pos] : bones) p.bones[static_cast<size_t>(id)] = pos;
        skeletons[side]->ApplyPose(p);
    }
    void SetConfident(HandSide side, bool confident) {
        HandPose p;
        p.confident = confident;
        // ApplyPose takes a complete pose, so the current bone positions are read back and sent
        // again; otherwise changing the confidence would also move the hand.
        for (int i = 0; i < kBoneCount; ++i) p.bones[static_cast<size_t>(i)] = skeletons[side]->bones()[static_cast<size_t>(i)].transform->position();
        skeletons[side]->ApplyPose(p);
    }

    /// The capsule collider of bone `bone` of a hand.
    Collider& Capsule(HandSide side, int bone) {
        // Both hands use the same collider names, so the search also asks that the object lie
        // below the wanted hand.
        const std::string name = std::string(BoneNames()[static_cast<size_t>(bone)]) + "_CapsuleCollider";
        Collider* found = nullptr;
        scene.ForEachObject([&](GameObject& o) {
            if (found == nullptr && o.name() == name && o.transform().IsChildOf(handObjects[side]->transform())) {
                found = o.GetComponent<Collider>();
            }
        });
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    glm::vec4 Colour(GameObject& shape) { return shape.GetComponent<Renderer>()->material->color; }

    Scene scene;
    Engine engine{scene};
    // Null until BuildRig has run.
    HandPair<HandSkeleton*> skeletons{};
    HandPair<GameObject*> handObjects{};
};

} // namespace sonotouch::testing
