/*
 * Checks that a middle-finger pinch of either hand asks the probe's audio source for one start in
 * each frame it lasts. The fixture builds the hand rig, puts source and probe on one object and
 * starts the scene; the tests then set pinch flags on the tracked hands and call the probe's
 * Update directly, without engine frames. Two further tests leave out the rig or the source and
 * pin the failure text.
 */
#include "experiment/hand_pitch.h"
#include "experiment/handaudio.h"

#include "explorers/ExplorerFixture.h"

#include <string>

namespace sonotouch {
namespace {

/// The rig and one object with a source and `handaudio`, started.
class HandAudioTest : public testing::ExplorerFixture {
protected:
    // The rig has to stand before StartScene, because the probe's start fails without the hands. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        BuildRig();
        GameObject& o = scene.CreateObject("Pinch");
        source = &o.AddComponent<AudioSource>();
        probe = &o.AddComponent<handaudio>();
        // Started along with the probe, so a failure in its start would show in the assertion
        // below.
        o.AddComponent<hand_pitch>();
        engine.StartScene();
        ASSERT_TRUE(engine.failures().empty()) << engine.failures()[0].cause;
    }
    void SetPinch(HandSide side, int finger, bool on) {
        handObjects[side]->GetComponent<TrackedHand>()->pinch[static_cast<std::size_t>(finger)] = on;
    }
    /// Starts issued by one frame step.
    int FrameStarts() {
        // Update is called without an engine frame, so the count is cleared here; otherwise a
        // second step would include the first one's starts.
        source->startsThisFrame = 0;
        probe->Update();
        return source->startsThisFrame;
    }

    AudioSource* source = nullptr;
    handaudio* probe = nullptr;
};

TEST_F(HandAudioTest, OneStartPerFrameOfAMiddleFingerPinch) {
    struct Case {
        const char* name;
        int leftFinger;  // pinching finger of the left hand, -1 none
        int rightFinger;
        int starts;
    };
    // Two pinching hands still give 1, not 2, and a thumb or index pinch adds nothing.
    const Case cases[] = {
        {"nobody pinches", -1, -1, 0},
        {"left middle", kMiddleFinger, -1, 1},
        {"right middle", -1, kMiddleFinger, 1},
        {"both middle: still one start", kMiddleFinger, kMiddleFinger, 1},
        {"index fingers do not count", kIndexFinger, kIndexFinger, 0},
        {"left thumb, right middle", kThumbFinger, kMiddleFinger, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pinch flags stay set until cleared, so each case first releases all fingers of both
        // hands.
        for (HandSide side : {kLeft, kRight}) {
            for (int f = 0; f < kFingerCount; ++f) SetPinch(side, f, false);
        }
        // -1 means no finger and must not reach SetPinch, which uses the number as an array index.
        if (c.leftFinger >= 0) SetPinch(kLeft, c.leftFinger, true);
        if (c.rightFinger >= 0) SetPinch(kRight, c.rightFinger, true);
        // Every frame of the pinch asks again, playing or not.
        EXPECT_EQ(FrameStarts(), c.starts);
        EXPECT_EQ(FrameStarts(), c.starts);
    }
    EXPECT_TRUE(source->isPlaying()) << "never stopped by the probe";
}

// Uses no fixture, since the scene must lack the rig. One failure is expected, for the left hand.
TEST(HandAudio, NeedsTheHandsAndItsOwnSource) {
    Scene scene;
    Engine engine(scene);
    GameObject& o = scene.CreateObject("Pinch");
    o.AddComponent<handaudio>();
    engine.StartScene();
    ASSERT_EQ(engine.failures().size(), 1u);
    EXPECT_EQ(engine.failures()[0].cause,
              "null reference: scene object \"OVRCameraRig/TrackingSpace/LeftHandAnchor/OVRHandPrefab\" not found");
}

// The probe is added after SetUp has started the scene, hence the second StartScene. The absent
// source shows up at the first pinching frame, not before.
TEST_F(HandAudioTest, WithoutASourceEachPinchFrameFails) {
    GameObject& o = scene.CreateObject("Silent");
    auto& p = o.AddComponent<handaudio>();
    engine.StartScene();
    EXPECT_NO_THROW(p.Update()) << "no pinch: nothing to start, nothing fails";
    SetPinch(kRight, kMiddleFinger, true);
    try {
        p.Update();
        ADD_FAILURE() << "expected a throw";
    } catch (const NullReferenceError& e) {
        EXPECT_STREQ(e.what(), "null reference: audioSource is not set");
    }
}

} // namespace
} // namespace sonotouch
