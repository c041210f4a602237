#include "report/HandMeasures.h"
#include "report/HandRecords.h"
#include "report/InputTimeline.h"
#include "report/TraceDigest.h"
#include "RunTestSupport.h"
#include "runtime/motion/Motion.h"
#include "runtime/motion/MotionCsv.h"

#include <gtest/gtest.h>

#include <fstream>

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

std::array<HandMeasures, 2> Measure(bool restartWhilePlaying, const HandRecords& records = {}) {
    TraceReader r = TraceReader::FromText(kTrace, "t.csv");
    return MeasureHands(DigestTrace(r, 10, restartWhilePlaying), records, 10);
}

const char* kHandsHeader =
    "frame,time,hand,tracked,confident,wrist_x,wrist_y,wrist_z,thumb_x,thumb_y,thumb_z,index_x,index_y,index_z,middle_x,middle_y,"
    "middle_z,ring_x,ring_y,ring_z,pinky_x,pinky_y,pinky_z,contact,nearest_tip,distance,shape\n";

/// A hands.csv row of `hand` in `frame`: contact "1", "0" or "" (no shape), distance "" when
/// the hand was not measured.
std::string HandsRow(int frame, const char* hand, const char* contact, const char* distance) {
    std::string row = std::to_string(frame) + "," + std::to_string(frame / 10.0) + "," + hand + ",1,1";
    for (int i = 0; i < 18; ++i) row += ",0.5";
    return row + "," + contact + "," + (*distance ? "index," : ",") + distance + "," + (*distance ? "Cube" : "") + "\n";
}

void Write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(HandMeasures, WithoutHandsRecordContactIsThePublishedDistanceNeverASound) {
    const auto hands = Measure(false);
    // The left touch source plays in frames 2-3 and 6: that is no contact.
    const HandMeasures& left = hands[0];
    EXPECT_EQ(left.contactBasis, "");
    EXPECT_TRUE(left.contactSpans.empty());
    EXPECT_FALSE(left.firstContact);
    const HandMeasures& right = hands[1];
    EXPECT_EQ(right.contactBasis, "var.distance_r <= 0");
    ASSERT_EQ(right.contactSpans.size(), 1u);
    EXPECT_EQ(right.contactSpans[0].begin, 4);
    EXPECT_EQ(right.contactSpans[0].end, 6);
    EXPECT_NEAR(right.contactTime, 0.2, 1e-12);
    EXPECT_FALSE(right.minDistance);
    EXPECT_TRUE(right.edgeSources.empty());
}

/// A run folder with hands.csv, events.tsv and trials.csv over the trace above's ten frames.
class HandRecordsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string hands = kHandsHeader;
        // Left: contact in frames 1-2 and 7 (not where its touch sound plays); not measured in
        // frame 9. Right: never in contact, no shape to measure against in frame 0.
        const char* leftContact[] = {"0", "1", "1", "0", "0", "0", "0", "1", "0", "0"};
        const char* leftDistance[] = {"0.1", "-0.002", "-0.004", "0.01", "0.02", "0.03", "0.01", "-0.001", "0.05", ""};
        for (int k = 0; k < 10; ++k) {
            hands += HandsRow(k, "left", leftContact[k], leftDistance[k]);
            hands += HandsRow(k, "right", k == 0 ? "" : "0", k == 0 ? "" : "0.25");
        }
        Write(dir / "hands.csv", hands);
        Write(dir / "events.tsv",
              "onset\tduration\ttrial_type\thand\tsource\tvalue\tframe\n"
              "0.3\t0\tcorner_cue\tright\tAudio/Audio_corner_right\tn/a\t3\n"
              "0.5\t0\tedge_cue\tleft\tAudio/Audio_edge_left_0529\tn/a\t5\n"
              "0.5\t0\tedge_cue\tn/a\tAudio/Audio_edge\tn/a\t5\n"
              "0.5\t0.3\taudible\tleft\tAudio/Audio_edge_left_0529\t1\t5\n"
              "0.6\t0.3\taudible\tleft\tAudio/Audio_edge_left_0529(Clone)\t1\t6\n"
              "0.8\t0\tedge_cue\tleft\tAudio/Audio_edge_left_0529\tn/a\t8\n"
              "0.8\t0.1\taudible\tleft\tAudio/Audio_edge_left_0529\t1\t8\n"
              "0.8\t0.2\taudible\tright\tAudio/Audio_guide_right\t1\t8\n");
        Write(dir / "trials.csv", "trial,start_time,end_time\n1,0.1,0.6\n");
    }
    test::TempDir dir;
};

TEST_F(HandRecordsFolder, ContactDistanceAndCuesFromTheRecords) {
    const HandRecords records = ReadHandRecords(dir.path().string(), 10, 10);
    const auto hands = Measure(false, records);
    const HandMeasures& left = hands[0];
    EXPECT_EQ(left.contactBasis, "hands.csv contact");
    ASSERT_EQ(left.contactSpans.size(), 2u);
    EXPECT_EQ(left.contactSpans[0].begin, 1);
    EXPECT_EQ(left.contactSpans[0].end, 3);
    EXPECT_EQ(left.contactSpans[1].begin, 7);
    EXPECT_EQ(left.contactSpans[1].end, 8);
    EXPECT_NEAR(*left.firstContact, 0.1, 1e-12);
    EXPECT_NEAR(left.contactTime, 0.3, 1e-12);
    EXPECT_NEAR(*left.minDistance, -0.004, 1e-7);
    // events.tsv's cues, not the trace's (which has three edge onsets at frames 1, 7).
    EXPECT_EQ(left.edgeCues, 2);
    EXPECT_NEAR(*left.firstEdgeCue, 0.5, 1e-12);
    // Near an edge in frames 5-7 and 6-8 (two sources) and 8 again: frames 5-8, each once.
    EXPECT_NEAR(*left.edgeTime, 0.4, 1e-12);
    EXPECT_NEAR(*left.cornerTime, 0.0, 1e-12);
    const HandMeasures& right = hands[1];
    EXPECT_EQ(right.contactBasis, "hands.csv contact");
    EXPECT_TRUE(right.contactSpans.empty());
    EXPECT_NEAR(*right.minDistance, 0.25, 1e-7);
    EXPECT_EQ(right.cornerCues, 1);
    EXPECT_NEAR(*right.firstCornerCue, 0.3, 1e-12);
    EXPECT_NEAR(*right.edgeTime, 0.0, 1e-12) << "a guidance sound is no edge";
    // The distance line: NaN where the hand was not measured.
    ASSERT_FALSE(records.hands[0].distance.empty());
    EXPECT_EQ(records.hands[0].distance.back().first, 9);
    EXPECT_TRUE(std::isnan(records.hands[0].distance.back().second));
    EXPECT_EQ(records.trialColumns, (std::vector<std::string>{"trial", "start_time", "end_time"}));
    ASSERT_EQ(records.trials.size(), 1u);
    EXPECT_EQ(records.trials[0][2], "0.6");
}

/// hands.csv quotes a shape path as trace.csv does: a comma or a line break in it stays in its cell.
TEST_F(HandRecordsFolder, AQuotedShapePathIsOneCell) {
    std::string hands = kHandsHeader;
    for (int k = 0; k < 10; ++k) {
        std::string row = HandsRow(k, "left", k == 3 ? "1" : "0", "0.1");
        row.replace(row.rfind("Cube"), 4, "\"Cube, the\nbig one\"");
        hands += row + HandsRow(k, "right", "0", "0.25");
    }
    Write(dir / "hands.csv", hands);
    const HandRecords records = ReadHandRecords(dir.path().string(), 10, 10);
    ASSERT_EQ(records.hands[0].contact.size(), 1u);
    EXPECT_EQ(records.hands[0].contact[0].begin, 3);
    EXPECT_EQ(records.hands[0].contact[0].end, 4);
    EXPECT_TRUE(records.hands[1].present);
}

TEST_F(HandRecordsFolder, RecordsNotAsTheRunWritesThemAreInputErrors) {
    const std::string hands = (dir / "hands.csv").string();
    struct Case {
        const char* name;
        std::string text;
        long long frames;
        std::string message;
    };
    const Case cases[] = {
        {"no contact column", "frame,time,hand,distance\n", 10, hands + ":1: expected a header with a column contact"},
        {"a hand of neither side", kHandsHeader + HandsRow(0, "both", "0", "0.1"), 10, hands + ":2: expected hand left or right"},
        {"a frame left out", kHandsHeader + HandsRow(0, "left", "0", "0.1") + HandsRow(2, "left", "0", "0.1"), 10,
         hands + ":3: expected frame 1 of the left hand"},
        {"a contact that is no flag", kHandsHeader + HandsRow(0, "left", "yes", "0.1"), 10, hands + ":2: expected contact 0, 1 or empty"},
        {"a distance that is no number", kHandsHeader + HandsRow(0, "left", "0", "near"), 10,
         hands + ":2: expected a distance in metres or an empty cell"},
        {"fewer rows than frames", kHandsHeader + HandsRow(0, "left", "0", "0.1"), 2,
         hands + ": expected 2 rows of the left hand, one per frame run (run.json: /framesRun), got 1"},
        {"more rows than frames", kHandsHeader + HandsRow(0, "left", "0", "0.1") + HandsRow(1, "left", "0", "0.1"), 1,
         hands + ":3: expected no more than 1 frames, the frames run (run.json: /framesRun)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(dir / "hands.csv", c.text);
        try {
            ReadHandRecords(dir.path().string(), c.frames, 10);
            ADD_FAILURE() << "no error";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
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
