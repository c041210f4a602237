// The trial timer, log gate, volume laws and feature checks the conditions share.
#include "explorers/common/FeatureCheck.h"
#include "explorers/common/LogGate.h"
#include "explorers/common/TrialTimer.h"
#include "explorers/common/VolumeLaws.h"

#include "explorers/ExplorerFixture.h"

#include <cmath>

namespace sonotouch {
namespace {

// Expected times of one trial under one rule. The trial starts at t = 10, so the numbers below are
// the clock minus 10.
struct TimerCase {
    const char* name;
    TrialTimerRule rule;
    float deltaWhileRunning; // at t = 11, one second into the trial
    float deltaAfterStop;    // after the press at 12.5 (the frame before was 12.48)
};

TEST(TrialTimer, TwoPressesToggleAndMeasureByRule) {
    // MeasureOnStop writes deltatime only at the second press: 0 while running, then 12.5 - 10 =
    // 2.5. FollowWhileRunning writes it on running frames but not on the frame of the stop press,
    // so the last value is 12.48 - 10 = 2.48.
    const TimerCase cases[] = {
        {"explorer", TrialTimerRule::MeasureOnStop, 0.0f, 2.5f},
        {"readout", TrialTimerRule::FollowWhileRunning, 1.0f, 2.48f},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool record_time = false;
        // The start time is deliberately not 0: a timer that measured while idle would show 9 - 3
        // = 6 after the first step.
        float starttime = 3.0f, deltatime = 0.0f;
        const TrialTimer timer{.record_time = &record_time, .starttime = &starttime, .deltatime = &deltatime, .rule = c.rule};
        timer.Step(false, 9.0f);
        EXPECT_FALSE(record_time);
        EXPECT_EQ(deltatime, 0.0f) << "an idle timer measures nothing";
        timer.Step(true, 10.0f);
        EXPECT_TRUE(record_time);
        EXPECT_EQ(starttime, 10.0f);
        timer.Step(false, 11.0f);
        EXPECT_NEAR(deltatime, c.deltaWhileRunning, 1e-6);
        timer.Step(false, 12.48f);
        // The same press that started the trial now ends it, as record_time is true when it
        // arrives.
        timer.Step(true, 12.5f);
        EXPECT_FALSE(record_time);
        EXPECT_NEAR(deltatime, c.deltaAfterStop, 1e-5);
        // Far past the stop, so a rule that kept following the clock would show 10 here.
        timer.Step(false, 20.0f);
        EXPECT_NEAR(deltatime, c.deltaAfterStop, 1e-5) << "a stopped timer keeps its trial";
    }
}

// Covers the overload of Step() that takes the press from the keyboard and the time from the frame
// clock.
TEST(TrialTimer, ReadsTheSpaceBarOfTheFrame) {
    bool record_time = false;
    float starttime = 0.0f, deltatime = 0.0f;
    const TrialTimer timer{.record_time = &record_time,
                           .starttime = &starttime,
                           .deltatime = &deltatime,
                           .rule = TrialTimerRule::MeasureOnStop};
    Keyboard keys;
    FrameClock clock;
    clock.time = 4.0f;
    keys.SetFrameKeys({"a", "return"});
    // Other keys held in the frame must not count as a press.
    timer.Step(keys, clock);
    EXPECT_FALSE(record_time) << "only the space bar starts a trial";
    keys.SetFrameKeys({"space"});
    timer.Step(keys, clock);
    EXPECT_TRUE(record_time);
    EXPECT_EQ(starttime, 4.0f);
}

// The gate starts open on purpose, so that the first step has to close it. Each step writes the
// flag either way, and an opening therefore lasts for one step only.
TEST(LogGate, OpensAtMostOncePerSecond) {
    bool print_debug_log = true;
    float last_time = 0.0f;
    const LogGate gate{.print_debug_log = &print_debug_log, .last_time = &last_time};
    struct Step {
        float now;
        bool open;
    };
    // Opens once now - last_time reaches 1 and then takes now as the new last_time. At 1.0 the gap
    // is 1, at the second 1.0 it is 0, at 2.25 it is 1.25, and at 3.0 it is only 0.75.
    const Step steps[] = {{0.0f, false}, {0.5f, false}, {0.999f, false}, {1.0f, true},
                          {1.0f, false}, {1.5f, false}, {2.25f, true},   {3.0f, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        gate.Step(s.now);
        EXPECT_EQ(print_debug_log, s.open);
    }
    // The time of the opening itself is stored, not the full second below it; with 2.0 stored, the
    // step at 3.0 would have opened.
    EXPECT_EQ(last_time, 2.25f);
}

struct LawCase {
    const char* name;
    // A plain function pointer, so laws with a second argument or another result type need the
    // small wrappers below.
    float (*law)(float);
    float x;
    float volume;
};

// The second argument is the depth of the innermost node in centimetres, negative inwards, whereas
// x is in metres: x = -0.03 reaches the node at -3.
float Tip3(float x) { return ExpTipVolume(x, -3.0f); }
float Touch3(float x) { return RootTouchVolume(x, -3.0f); }
float Feature2cm(float x) { return ExpFeatureVolume(x, 0.02f); }
// The cast brings the result to the float that LawCase expects.
float RootGuide(float x) { return static_cast<float>(RootGuideVolume(x)); }

TEST(VolumeLaws, MeetTheirEnds) {
    // Tip and touch distances are negative inside the shape. The tip law is 0 outside and 0.8 on
    // the surface, then decays by exp(-5 * depth / 3 cm): 1 mm gives exp(-0.5 / 3), the full 3 cm
    // exp(-5). The feature law matches 0.4 + 0.6 * exp(-5x / 0.02), so 1 cm gives 0.4 + 0.6 *
    // 0.082 = 0.449. The guide at 0.3 m is exp(-3) = 0.0498.
    const LawCase cases[] = {
        {"tip outside", Tip3, 0.001f, 0.0f},
        {"tip on surface", Tip3, 0.0f, 0.8f},
        {"tip 1 mm in", Tip3, -0.001f, 0.8f * std::exp(-0.5f / 3.0f)},
        {"tip at innermost node", Tip3, -0.03f, 0.8f * std::exp(-5.0f)},
        {"guide at surface", ExpGuideVolume, 0.0f, 1.0f},
        {"guide at 0.3 m", ExpGuideVolume, 0.3f, 0.0498f},
        {"feature on it", Feature2cm, 0.0f, 1.0f},
        {"feature at 1 cm", Feature2cm, 0.01f, 0.449f},
        {"feature at 1.5 cm", Feature2cm, 0.015f, 0.414f},
        {"root touch on surface", Touch3, 0.0f, 1.0f},
        {"root touch at innermost node", Touch3, -0.03f, 0.2f},
        {"root feature on it", RootFeatureVolume, 0.0f, 0.7f},
        {"root feature at 1 cm", RootFeatureVolume, 0.01f, 0.316f},
        {"root feature at 2 cm", RootFeatureVolume, 0.02f, 0.2f},
        {"root feature far", RootFeatureVolume, 1.0f, 0.0f},
        {"root guide at surface", RootGuide, 0.0f, 1.0f},
        {"root guide at 0.25 m", RootGuide, 0.25f, 0.231f},
        {"root guide at 0.5 m", RootGuide, 0.5f, 0.0f},
    };
    for (const LawCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance fits the expected values, which are mostly rounded to three decimals.
        EXPECT_NEAR(c.law(c.x), c.volume, 1e-3);
    }
}

/// One hand near a placed corner at the origin and an edge along x at y = 0.015.
class FeatureCheckTest : public testing::ExplorerFixture, public ::testing::WithParamInterface<HandSide> {
protected:
    void SetUp() override {
        BuildRig();
        // A corner is one point; an edge is a row of six floats, the x, y, z of its one end
        // followed by those of the other.
        features.sharp_corner = {glm::vec3(0.0f)};
        features.sharp_edge = {{-1.0f, 0.015f, 0.0f, 1.0f, 0.015f, 0.0f}};
        for (HandSide s : {kLeft, kRight}) {
            const std::string side = s == kLeft ? "left" : "right";
            corner[s] = &AddSource("corner_" + side);
            edge[s] = &AddSource("edge_" + side);
            touch[s] = &AddSource("touch_" + side);
            guide[s] = &AddSource("guide_" + side);
            // Volumes other than 0, and different from each other, so that the muting by a cue can
            // be seen.
            touch[s]->SetVolume(0.6f);
            guide[s]->SetVolume(0.3f);
        }
    }
    // Points at the fixture's sources and flags, so the effects of one Run() are still there for
    // the next. Both thresholds are 2 cm, the same length that scales the volume law.
    GradedFeatureCheck Graded() {
        return {.features = &features,
                .bones = kFingertips,
                .audio_corner = &corner,
                .audio_edge = &edge,
                .touchingcorner = &touchingcorner,
                .touchingedge = &touchingedge,
                .cornerThreshold = 0.02f,
                .edgeThreshold = 0.02f,
                .volume = [](float x) { return ExpFeatureVolume(x, 0.02f); }};
    }
    // One threshold of 1 cm serves corners and edges alike. The touch and guide sources are handed
    // over only to be muted; the cues themselves play on the corner and edge sources.
    CueFeatureCheck Cue() {
        return {.features = &features,
                .bones = kFingertips,
                .audio_corner = &corner,
                .audio_edge = &edge,
                .audio_trigger = &touch,
                .audio_guide = &guide,
                .touchingcorner = &touchingcorner,
                .touchingedge = &touchingedge,
                .threshold = 0.01f};
    }
    /// Index tip of hand h at p, the other bones far away.
    void Tip(HandSide h, glm::vec3 p) { Pose(h, glm::vec3(5, 5, 5), {{Hand_IndexTip, p}}); }
    Ref<HandSkeleton> Skeleton(HandSide h) { return Ref<HandSkeleton>("skeleton", skeletons[h]); }

    SharpFeatureSet features;
    AudioPair corner, edge, touch, guide;
    TouchFlags touchingcorner{}, touchingedge{};
};

TEST_P(FeatureCheckTest, GradedStartsBothSoundsAtTheirVolumesForThatHandOnly) {
    const HandSide h = GetParam();
    Tip(h, glm::vec3(0.01f, 0.0f, 0.0f)); // 1 cm from the corner, 1.5 cm from the edge
    // Both features are within 2 cm, and here the corner does not suppress the edge: each sound
    // starts with the volume for its own distance.
    Graded().Run(Skeleton(h), h);
    EXPECT_TRUE(touchingcorner[h]);
    EXPECT_TRUE(touchingedge[h]);
    EXPECT_FALSE(touchingcorner[Other(h)]);
    EXPECT_TRUE(corner[h]->isPlaying());
    EXPECT_NEAR(corner[h]->volume(), 0.449f, 1e-3);
    EXPECT_NEAR(edge[h]->volume(), 0.414f, 1e-3);
    EXPECT_FALSE(corner[Other(h)]->isPlaying());

    Tip(h, glm::vec3(0.5f, 0.5f, 0.5f));
    // Out of reach of both features, the run clears the flags but does not touch the sources.
    Graded().Run(Skeleton(h), h);
    EXPECT_FALSE(touchingcorner[h]);
    EXPECT_FALSE(touchingedge[h]);
    EXPECT_TRUE(corner[h]->isPlaying()) << "nothing stops a feature sound";
    EXPECT_NEAR(corner[h]->volume(), 0.449f, 1e-3) << "nor lowers it";
}

TEST_P(FeatureCheckTest, CueCornerCutsOffTheEdgeCueAndMutesTheHand) {
    const HandSide h = GetParam();
    Tip(h, glm::vec3(0.3f, 0.012f, 0.0f)); // on the edge only
    // The tip is 0.015 - 0.012 = 3 mm from the edge and 0.3 m from the corner, so only the edge
    // fires. The result tells the caller that a feature is touched.
    EXPECT_TRUE(Cue().Run(Skeleton(h), h));
    EXPECT_TRUE(touchingedge[h]);
    EXPECT_TRUE(edge[h]->isPlaying());
    EXPECT_EQ(touch[h]->volume(), 0.0f);
    EXPECT_EQ(guide[h]->volume(), 0.0f);
    EXPECT_EQ(touch[Other(h)]->volume(), 0.6f);

    // Undoes the mute of the last run, so that the 0 expected below must come from the corner cue.
    touch[h]->SetVolume(0.6f);
    Tip(h, glm::vec3(0.005f, 0.0f, 0.0f)); // the corner
    // The corner is 5 mm away and the edge 15 mm, beyond the threshold of 1 cm.
    EXPECT_TRUE(Cue().Run(Skeleton(h), h));
    EXPECT_TRUE(touchingcorner[h]);
    EXPECT_TRUE(corner[h]->isPlaying());
    EXPECT_FALSE(edge[h]->isPlaying()) << "a corner cue cuts off the edge cue";
    EXPECT_EQ(touch[h]->volume(), 0.0f);

    touch[h]->SetVolume(0.6f);
    // The hand hasn't moved and the corner sound still plays, so the run reports the touch but
    // does not mute again.
    EXPECT_TRUE(Cue().Run(Skeleton(h), h));
    EXPECT_EQ(touch[h]->volume(), 0.6f) << "a playing cue is left alone";

    Tip(h, glm::vec3(0.3f, 0.012f, 0.0f));
    // Back on the edge while the corner sound is still playing: the flags follow the new position,
    // the edge cue stays silent, and the result is still true.
    EXPECT_TRUE(Cue().Run(Skeleton(h), h));
    EXPECT_FALSE(edge[h]->isPlaying()) << "an edge cue never interrupts a corner cue";
    EXPECT_FALSE(touchingcorner[h]);

    Tip(h, glm::vec3(0.3f, 0.3f, 0.3f));
    // Nothing is within reach, so the result is false and both flags are cleared.
    EXPECT_FALSE(Cue().Run(Skeleton(h), h));
    EXPECT_FALSE(touchingedge[h]);
    EXPECT_FALSE(touchingcorner[h]);
}

TEST_P(FeatureCheckTest, EmptyListsNeverFire) {
    const HandSide h = GetParam();
    features = {};
    // The tip sits exactly where the corner was, so only the empty lists can keep the checks from
    // firing.
    Tip(h, glm::vec3(0.0f));
    Graded().Run(Skeleton(h), h);
    EXPECT_FALSE(Cue().Run(Skeleton(h), h));
    EXPECT_FALSE(touchingcorner[h] || touchingedge[h]);
    const FeatureDistances d = NearestFeatures(features, Skeleton(h), kFingertips);
    // With nothing to compare, the search returns its starting values. Both are far above the
    // thresholds, which is why the checks need no special case for empty lists.
    EXPECT_EQ(d.corner, 100.0f);
    EXPECT_EQ(d.edge, 1000.0f);
}

TEST_P(FeatureCheckTest, PrunedSearchMatchesTheFullOneAndItsErrors) {
    const HandSide h = GetParam();
    // The limits given to the pruned search are the 2 cm thresholds of the graded check.
    const auto within = [&] { return NearestFeaturesWithin(features, Skeleton(h), kFingertips, 0.02f, 0.02f); };
    Tip(h, glm::vec3(0.01f, 0.0f, 0.0f));
    const FeatureDistances full = NearestFeatures(features, Skeleton(h), kFingertips);
    // Compared exactly, not with a tolerance: inside its limits the pruned search has to return
    // the very same floats.
    EXPECT_EQ(within().corner, full.corner);
    EXPECT_EQ(within().edge, full.edge);

    // A row of two floats lacks most of an edge's six coordinates. Pruning must not skip the error
    // this causes in the full search.
    features.sharp_edge.push_back({1.0f, 2.0f});
    // Turns the error into its text, so that the two searches can be compared by message and not
    // just by type.
    auto message = [](const auto& search) -> std::string {
        try {
            search();
        } catch (const IndexError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(message(within), message([&] { NearestFeatures(features, Skeleton(h), kFingertips); }));
    // A valid bone followed by an index past the bone list. Two errors are possible, and both
    // searches must report the same one first.
    const int lost[] = {Hand_IndexTip, kBoneCount + 3};
    EXPECT_EQ(message([&] { NearestFeaturesWithin(features, Skeleton(h), lost, 0.02f, 0.02f); }),
              message([&] { NearestFeatures(features, Skeleton(h), lost); }))
        << "a short row is met before a later bone outside the list";
}

INSTANTIATE_TEST_SUITE_P(Hands, FeatureCheckTest, ::testing::Values(kLeft, kRight),
                         [](const auto& p) { return p.param == kLeft ? "Left" : "Right"; });

} // namespace
} // namespace sonotouch
