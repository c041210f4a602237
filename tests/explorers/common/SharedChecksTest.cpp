// The two-hand surface check and the guidance tone.
#include "explorers/common/GuidanceTone.h"
#include "explorers/common/SurfaceCheck.h"

#include "core/Colors.h"
#include "explorers/ExplorerFixture.h"
#include "platform/scene/BoxCollider.h"

#include <cmath>
#include <limits>

namespace sonotouch {
namespace {

/// A sphere of scale 0.3 (radius 0.15) at (0, 1.2, 0.4) with touch, check and guidance sources.
class SharedChecksTest : public testing::ExplorerFixture {
protected:
    void SetUp() override {
        BuildRig();
        GameObject& shape = scene.CreateObject("Shape");
        // The transform's scale of 0.2 only matters to the box collider used for guidance. The
        // surface check gets its sphere from the center and scale members instead.
        shape.transform().SetLocal(kCenter, glm::quat(1, 0, 0, 0), glm::vec3(0.2f));
        renderer = &shape.AddComponent<Renderer>();
        box = &shape.AddComponent<BoxCollider>();
        rendererRef = renderer;
        for (HandSide h : {kLeft, kRight}) {
            touch[h] = &AddSource(h == kLeft ? "TouchL" : "TouchR");
            guide[h] = &AddSource(h == kLeft ? "GuideL" : "GuideR");
            touchRefs[h] = touch[h];
            guideRefs[h] = guide[h];
        }
        check = &AddSource("Check");
        checkRef = check;
        // One slot per bone, with 0 for not touching. The tests index these lists by bone number,
        // so they need their full length before a flag is set.
        flags[kLeft].assign(kBoneCount, 0.0f);
        flags[kRight].assign(kBoneCount, 0.0f);
    }
    // Points at the fixture's members, so each call sees the current centre, scale and sources.
    // The parameter chooses whether a failed check also stops the check sound.
    SurfaceCheck Surface(bool stopCheckWhenNot) {
        return {.center = &center,
                .scale = &scale,
                .touch = {&touchRefs[kLeft], &touchRefs[kRight]},
                .check = &checkRef,
                .renderer = &rendererRef,
                .stopCheckWhenNot = stopCheckWhenNot};
    }
    // The law is the only thing that varies; both variants drive the same two guidance sources.
    GuidanceTone Guidance(GuidanceLaw law) { return {.sources = {&guideRefs[kLeft], &guideRefs[kRight]}, .law = law}; }
    /// Every surface probe of a hand at `distance` from the centre (each in its own direction),
    /// the wrist at `wrist`; the other bones far off.
    void Probes(HandSide h, float distance, float wrist) {
        std::vector<std::pair<int, glm::vec3>> bones;
        // One direction per fingertip and -z for the wrist, so the probes share a distance but not
        // a position. A check that looked along one axis only would not pass.
        const glm::vec3 dirs[5] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}};
        for (int k = 0; k < 5; ++k) bones.push_back({kFingertips[static_cast<size_t>(k)], kCenter + dirs[k] * distance});
        bones.push_back({Hand_WristRoot, kCenter + glm::vec3(0, 0, -1) * wrist});
        // The remaining bones sit 3 m to the side. The check still holds in the good cases, which
        // shows that they are not probed.
        Pose(h, kCenter + glm::vec3(h == kLeft ? -3 : 3, 0, 0), bones);
    }
    glm::vec4 Colour() const { return renderer->material->color; }

    static constexpr glm::vec3 kCenter{0.0f, 1.2f, 0.4f};
    // Members of their own, because SurfaceCheck takes pointers to the centre and the scale.
    glm::vec3 center = kCenter;
    float scale = 0.3f;
    Renderer* renderer = nullptr;
    BoxCollider* box = nullptr;
    Ref<Renderer> rendererRef{"m_renderer"};
    HandPair<AudioSource*> touch{};
    HandPair<AudioSource*> guide{};
    HandPair<Ref<AudioSource>> touchRefs{Ref<AudioSource>("touch[0]"), Ref<AudioSource>("touch[1]")};
    HandPair<Ref<AudioSource>> guideRefs{Ref<AudioSource>("guide[0]"), Ref<AudioSource>("guide[1]")};
    AudioSource* check = nullptr;
    Ref<AudioSource> checkRef{"audio_diagcheck"};
    HandPair<std::vector<float>> flags;
};

TEST_F(SharedChecksTest, SurfaceCheckNeedsEveryProbeOfBothHandsNearTheSurface) {
    struct Case {
        const char* name;
        float left;
        float leftWrist;
        float right;
        float rightWrist;
        bool holds;
    };
    // The radius is half the scale, 0.3 / 2 = 0.15, and the tolerance is 0.05, so a probe must lie
    // between 0.10 and 0.20 from the centre. 0.101 and 0.199 are each 0.049 off and hold; 0.21 and
    // 0.09 are each 0.06 off and fail. One bad probe on either hand is enough.
    const Case cases[] = {
        {"all on the surface", 0.15f, 0.15f, 0.15f, 0.15f, true},
        {"inner band", 0.101f, 0.11f, 0.12f, 0.199f, true},
        {"right wrist at 0.21", 0.15f, 0.15f, 0.15f, 0.21f, false},
        {"left wrist at 0.09", 0.15f, 0.09f, 0.15f, 0.15f, false},
        {"left tips off the surface", 0.25f, 0.15f, 0.15f, 0.15f, false},
        {"right tips at the centre", 0.15f, 0.15f, 0.0f, 0.15f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probes(kLeft, c.left, c.leftWrist);
        Probes(kRight, c.right, c.rightWrist);
        // All three sources play before the check, so that each stop becomes visible: a check that
        // holds silences both touch tones, and one that fails silences the check sound.
        touch[kLeft]->Play();
        touch[kRight]->Play();
        check->Play();
        SetColor(rendererRef, colors::kBlue);
        EXPECT_EQ(Surface(true).Run({skeletons[kLeft], skeletons[kRight]}), c.holds);
        EXPECT_EQ(check->isPlaying(), c.holds);
        EXPECT_EQ(touch[kLeft]->isPlaying(), !c.holds);
        EXPECT_EQ(touch[kRight]->isPlaying(), !c.holds);
        // A failed check leaves the colour as it was, here the blue set above.
        EXPECT_TRUE(ColorEquals(Colour(), c.holds ? colors::kYellow : colors::kBlue));
    }
}

TEST_F(SharedChecksTest, SurfaceCheckStartsEveryFrameAndMayLeaveTheCheckSoundPlaying) {
    const SkeletonArray rig{skeletons[kLeft], skeletons[kRight]};
    Probes(kLeft, 0.15f, 0.15f);
    Probes(kRight, 0.15f, 0.15f);
    ASSERT_TRUE(Surface(false).Run(rig));
    // Nothing moved between the two runs, yet the second one starts the check sound again.
    ASSERT_TRUE(Surface(false).Run(rig));
    EXPECT_EQ(check->startsThisFrame, 2) << "no is-playing test";
    // Only the right wrist leaves the band: 0.3 - 0.15 = 0.15 is more than the tolerance.
    Probes(kRight, 0.15f, 0.3f);
    EXPECT_FALSE(Surface(false).Run(rig));
    EXPECT_TRUE(check->isPlaying()) << "a check that does not stop its sound";
    // Same pose as before; only stopCheckWhenNot differs, and now the sound ends.
    EXPECT_FALSE(Surface(true).Run(rig));
    EXPECT_FALSE(check->isPlaying());
}

TEST_F(SharedChecksTest, SurfaceDeviationIsWidenedAndAShortBoneListFails) {
    // As a double, 0.05f is about 0.0500000007 and so just too large. A comparison in float would
    // hide that difference.
    EXPECT_FALSE(SurfaceHolds({0.05f, 0.0f}, SurfaceCheck::kTolerance)) << "0.05f lies above 0.05";
    // The next float below 0.05f is about 0.049999997, which passes.
    EXPECT_TRUE(SurfaceHolds({0.0f, std::nextafter(0.05f, 0.0f)}, SurfaceCheck::kTolerance));
    // Comparisons with NaN are false, so the test has to be written such that a false comparison
    // means the check does not hold.
    EXPECT_FALSE(SurfaceHolds({std::numeric_limits<float>::quiet_NaN(), 0.0f}, SurfaceCheck::kTolerance));
    Probes(kLeft, 0.2f, 0.15f);
    // The tips are 0.2 - 0.15 = 0.05 off and the wrist 0, so the result is the largest deviation,
    // not a mean or the last one.
    EXPECT_NEAR(SurfaceDeviation(skeletons[kLeft], kCenter, 0.3f), 0.05f, 1e-6f);
    // An uninitialised pose leaves the right hand without the bones the check needs, while the
    // left hand is still complete.
    HandPose empty;
    empty.initialised = false;
    skeletons[kRight]->ApplyPose(empty);
    check->Play();
    EXPECT_THROW(Surface(true).Run({skeletons[kLeft], skeletons[kRight]}), IndexError);
    // Surface(true) would have stopped this sound on an ordinary failed check, so its playing on
    // shows that the error came first.
    EXPECT_TRUE(check->isPlaying()) << "the call ended before any output";
}

TEST(GuidanceLawTest, VolumesOfTheLaws) {
    struct Case {
        const char* name;
        GuidanceLaw law;
        float m;
        float volume;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both named laws fall in a straight line and stop at 0: near gives 0.5 - m, so 0.4 at 0.1,
    // and far gives 0.8 - 2m, so 0.6 at 0.1. The law with true as its third value is silent at
    // exactly 0 and otherwise runs like the near one here. A NaN distance has to give 0, not a NaN
    // volume.
    const Case cases[] = {
        {"near at contact", kNearGuidance, 0.0f, 0.5f},
        {"near at 0.1", kNearGuidance, 0.1f, 0.4f},
        {"near at 0.2", kNearGuidance, 0.2f, 0.3f},
        {"near at its reach", kNearGuidance, 0.5f, 0.0f},
        {"near beyond", kNearGuidance, 0.6f, 0.0f},
        {"far at contact", kFarGuidance, 0.0f, 0.8f},
        {"far at 0.1", kFarGuidance, 0.1f, 0.6f},
        {"far at its reach", kFarGuidance, 0.4f, 0.0f},
        {"silent on contact at 0", {0.5f, 1.0f, true}, 0.0f, 0.0f},
        {"silent on contact at 0.2", {0.5f, 1.0f, true}, 0.2f, 0.3f},
        {"no distance", kNearGuidance, nan, 0.0f},
        {"no distance, silent on contact", {0.5f, 1.0f, true}, nan, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(GuidanceVolume(c.m, c.law), c.volume, 1e-6f);
    }
}

TEST_F(SharedChecksTest, FollowSetsTheVolumeAndStartsOnlyASilentSource) {
    // The cube spans x in [-0.1, 0.1]: every left bone 0.1 m left of it.
    Pose(kLeft, kCenter + glm::vec3(-0.2f, 0, 0));
    const GuidanceTone g = Guidance(kNearGuidance);
    // The nearest bone counts: the hand is at -0.2 and the cube's face at -0.1, which leaves 0.1
    // and a volume of 0.5 - 0.1 = 0.4. The last argument is the value the search for the minimum
    // starts from, so it must be large for a bone to win.
    EXPECT_NEAR(g.Follow(kLeft, skeletons[kLeft], *box, 100000.0f), 0.1f, 1e-5f);
    EXPECT_NEAR(guide[kLeft]->volume(), 0.4f, 1e-5f);
    EXPECT_TRUE(guide[kLeft]->isPlaying());
    g.Follow(kLeft, skeletons[kLeft], *box, 100000.0f);
    EXPECT_EQ(guide[kLeft]->startsThisFrame, 1) << "started only unless it plays";
    EXPECT_FALSE(guide[kRight]->isPlaying());
    // A start value below every bone's distance stays the answer.
    EXPECT_EQ(g.Follow(kRight, skeletons[kRight], *box, 0.05f), 0.05f);
    // The volume follows the returned value, 0.5 - 0.05 = 0.45, though no bone was that near.
    EXPECT_NEAR(guide[kRight]->volume(), 0.45f, 1e-6f);
    // Only the volume: no start.
    guide[kRight]->Stop();
    Guidance(kFarGuidance).SetVolume(kRight, 0.1f);
    // The far law at 0.1 gives 0.8 - 0.2 = 0.6.
    EXPECT_NEAR(guide[kRight]->volume(), 0.6f, 1e-6f);
    EXPECT_FALSE(guide[kRight]->isPlaying());
}

TEST_F(SharedChecksTest, StopTouchingStopsOnlyTouchingHandsNotSpared) {
    struct Case {
        const char* name;
        int leftBone;  // -1: no flag
        int rightBone;
        // A hand marked here keeps its tone even while it touches.
        HandPair<bool> spare;
        bool anyTouching;
        bool leftPlays;
        bool rightPlays;
    };
    // The flagged bones are not only fingertips, since a flag on the wrist or a finger's base
    // counts as a touch too. In the last row both hands touch, but only the right tone stops.
    const Case cases[] = {
        {"nobody", -1, -1, {false, false}, false, true, true},
        {"left touches", Hand_Index1, -1, {false, false}, true, false, true},
        {"right touches", -1, Hand_PinkyTip, {false, false}, true, true, false},
        {"both, left spared", Hand_WristRoot, Hand_Thumb0, {true, false}, true, true, false},
    };
    const GuidanceTone g = Guidance(kNearGuidance);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the flags of the previous row, which would otherwise count as touches here.
        flags[kLeft].assign(kBoneCount, 0.0f);
        flags[kRight].assign(kBoneCount, 0.0f);
        if (c.leftBone >= 0) flags[kLeft][static_cast<size_t>(c.leftBone)] = 1.0f;
        if (c.rightBone >= 0) flags[kRight][static_cast<size_t>(c.rightBone)] = 1.0f;
        // Both tones play before the call, so a stop can be told from a tone that never started.
        guide[kLeft]->Play();
        guide[kRight]->Play();
        // This answer looks at the flags alone; sparing a hand has no effect on it.
        EXPECT_EQ(AnyHandTouching({&flags[kLeft], &flags[kRight]}), c.anyTouching);
        g.StopTouching({&flags[kLeft], &flags[kRight]}, c.spare);
        EXPECT_EQ(guide[kLeft]->isPlaying(), c.leftPlays);
        EXPECT_EQ(guide[kRight]->isPlaying(), c.rightPlays);
    }
}

} // namespace
} // namespace sonotouch
