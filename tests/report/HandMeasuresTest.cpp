#include "report/HandMeasures.h"
#include "report/InputTimeline.h"
#include "report/TraceDigest.h"
#include "runtime/Motion.h"
#include "runtime/MotionCsv.h"
#include "runtime/RunTestSupport.h"

#include <gtest/gtest.h>

namespace sonotouch {
namespace {

/// Ten frames at 10 fps: the left touch source plays in frames 2-3 and 6, the right hand's
/// published distance reaches 0 in frames 4-5; the left edge sound is started in frames 1, 2
/// (while already playing) and 7.
const char* kTrace =
    "frame,time,Audio/Audio_trigger_left.playing,Audio/Audio_trigger_left.starts,"
    "Audio/Audio_edge_left_0529.playing,Audio/Audio_edge_left_0529.starts,var.distance_r\n"
    "0,0,0,0,0,0,0.3\n"
    "1,0.1,0,0,1,1,0.2\n"
    "2,0.2,1,1,1,1,0.1\n"
    "3,0.3,1,0,1,0,0.05\n"
    "4,0.4,0,0,0,0,0\n"
    "5,0.5,0,0,0,0,-0.01\n"
    "6,0.6,1,1,0,0,0.02\n"
    "7,0.7,0,0,1,1,0.1\n"
    "8,0.8,0,0,1,0,0.2\n"
    "9,0.9,0,0,0,0,0.3\n";

std::array<HandMeasures, 2> Measure(bool restartWhilePlaying) {
    TraceReader r = TraceReader::FromText(kTrace, "t.csv");
    return MeasureHands(DigestTrace(r, 10, restartWhilePlaying), 10);
}

TEST(HandMeasures, ContactFromTouchSoundsOrPublishedDistance) {
    const auto hands = Measure(false);
    const HandMeasures& left = hands[0];
    EXPECT_EQ(left.contactBasis, "Audio/Audio_trigger_left playing");
    EXPECT_EQ(left.contactSpans.size(), 2u);
    EXPECT_NEAR(*left.firstContact, 0.2, 1e-12);
    EXPECT_NEAR(left.contactTime, 0.3, 1e-12);
    const HandMeasures& right = hands[1];
    EXPECT_EQ(right.contactBasis, "var.distance_r <= 0");
    ASSERT_EQ(right.contactSpans.size(), 1u);
    EXPECT_EQ(right.contactSpans[0].begin, 4);
    EXPECT_EQ(right.contactSpans[0].end, 6);
    EXPECT_NEAR(right.contactTime, 0.2, 1e-12);
    EXPECT_TRUE(right.edgeSources.empty());
}

TEST(HandMeasures, CuesCountOnsetsUnlessStartsRestart) {
    const auto onsets = Measure(false)[0];
    EXPECT_EQ(onsets.edgeCues, 2); // frame 2 starts a sound already playing
    EXPECT_NEAR(*onsets.firstEdgeCue, 0.1, 1e-12);
    EXPECT_EQ(onsets.cornerCues, 0);
    EXPECT_FALSE(onsets.firstCornerCue);
    EXPECT_EQ(Measure(true)[0].edgeCues, 3);
}

TEST(InputTimeline, TrialsFollowTheTimer) {
    // Presses at frames 10 and 35 (and 50, left running) at 20 fps.
    const std::vector<InputTimeline::KeyPress> keys = {{10, "space"}, {20, "a"}, {35, "space"}, {50, "space"}};
    const auto trials = TrialsOf(keys, 60, 20);
    ASSERT_EQ(trials.size(), 2u);
    EXPECT_EQ(trials[0].stopFrame, 35);
    EXPECT_NEAR(trials[0].duration, 34.0 / 20 - 10.0 / 20, 1e-12); // the frame before the stop
    EXPECT_EQ(trials[1].stopFrame, -1);
    EXPECT_NEAR(trials[1].duration, 59.0 / 20 - 50.0 / 20, 1e-12);
}

TEST(InputTimeline, SpansOfLostTrackingFromEitherForm) {
    MotionFile m;
    m.duration = 1.0;
    MotionKeyframe a;
    a.t = 0.0;
    a.wrist = {-0.2f, 1.1f, 0.3f};
    MotionKeyframe lost = a;
    lost.t = 0.25;
    lost.confident = false;
    MotionKeyframe gone = a;
    gone.t = 0.5;
    gone.initialised = false;
    gone.confident = false;
    MotionKeyframe back = a;
    back.t = 0.75;
    m.hands[0] = {a, lost, gone, back};
    m.events = {{0.3, "space"}};

    // The same motion as a CSV motion, a row per keyframe: the report reads it as the run does.
    test::TempDir dir;
    const std::string csv = (dir / "motion.csv").string();
    {
        CsvMotionWriter out(csv);
        out.Comment("duration", "1");
        for (const MotionKeyframe& k : m.hands[0]) {
            if (k.t == 0.5) out.Key(0.3, "space");
            out.Hand(k.t, 0, SampleHand(m, 0, k.t));
        }
        out.Close();
    }
    struct Case {
        const char* name;
        std::unique_ptr<MotionSource> motion;
    };
    Case cases[] = {{"json", MotionSourceOf(m)}, {"csv", OpenMotion(csv, "test")}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InputTimeline t = SampleInputs(*c.motion, 10, 10);
        ASSERT_EQ(t.tracking[0].size(), 2u);
        EXPECT_EQ(t.tracking[0][0].begin, 3);
        EXPECT_EQ(t.tracking[0][0].end, 5);
        EXPECT_EQ(t.tracking[0][0].state, InputTimeline::Tracking::NotConfident);
        EXPECT_EQ(t.tracking[0][1].begin, 5);
        EXPECT_EQ(t.tracking[0][1].end, 8);
        EXPECT_EQ(t.tracking[0][1].state, InputTimeline::Tracking::NotInitialised);
        // The right hand has no keyframes: never initialised.
        ASSERT_EQ(t.tracking[1].size(), 1u);
        EXPECT_EQ(t.tracking[1][0].end, 10);
        ASSERT_EQ(t.keys.size(), 1u);
        EXPECT_EQ(t.keys[0].frame, 3);
    }
}

} // namespace
} // namespace sonotouch
