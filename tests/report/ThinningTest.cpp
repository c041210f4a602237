#include "report/Thinning.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sonotouch {
namespace {

// The builders fed a whole column, frame by frame, as the report's pass feeds them.

std::vector<PlayingSegment> PlayingSegments(const std::vector<float>& playing, const std::vector<float>& volume, long long bucket) {
    PlayingSegmentBuilder b(bucket);
    for (std::size_t k = 0; k < playing.size(); ++k) b.Add(playing[k], volume[k]);
    return b.Segments();
}

std::vector<StartRun> StartRuns(const std::vector<float>& starts) {
    StartRunBuilder b;
    for (float s : starts) b.Add(s);
    return b.Runs();
}

std::vector<std::pair<long long, float>> ThinSteps(const std::vector<float>& values, long long bucket) {
    StepThinner t(bucket);
    for (float v : values) t.Add(v);
    return t.Points();
}

std::vector<std::pair<long long, std::string>> TextChanges(std::vector<std::string> texts, long long* changes) {
    TextChangeKeeper t(static_cast<long long>(texts.size()));
    for (std::string& text : texts) t.Add(std::move(text));
    *changes = t.Changes();
    return t.Marks();
}

/// An hour at 90 fps: playing switches at irregular frames, the volume changes every frame,
/// and start requests come alone and in runs.
class LongRun : public ::testing::Test {
protected:
    void SetUp() override {
        const std::size_t n = 3600 * 90;
        playing.resize(n);
        volume.resize(n);
        starts.resize(n);
        unsigned state = 12345u;
        bool on = false;
        for (std::size_t k = 0; k < n; ++k) {
            state = state * 1103515245u + 12345u;
            if ((state >> 16) % 97 == 0) on = !on; // a change about every 97 frames
            playing[k] = on ? 1.0f : 0.0f;
            volume[k] = static_cast<float>(k % 1000) / 1000.0f;
            starts[k] = (state >> 8) % 211 == 0 ? 1.0f : 0.0f;
            if (k % 5000 < 40) starts[k] = 2.0f; // a start every frame for a while
        }
    }
    std::vector<float> playing, volume, starts;
};

TEST_F(LongRun, SegmentsKeepEveryChangeOfPlaying) {
    const long long bucket = BucketFrames(static_cast<long long>(playing.size()));
    ASSERT_GT(bucket, 1);
    const auto segments = PlayingSegments(playing, volume, bucket);
    // Frame by frame, a frame lies in a segment exactly when the source plays.
    std::vector<float> covered(playing.size(), 0.0f);
    for (const PlayingSegment& s : segments) {
        ASSERT_LT(s.begin, s.end);
        for (long long k = s.begin; k < s.end; ++k) covered[static_cast<std::size_t>(k)] = 1.0f;
    }
    EXPECT_EQ(covered, playing);
    // Thinned: far fewer pieces than frames with a new volume.
    EXPECT_LT(segments.size(), playing.size() / 20);
    // Each piece shows its loudest frame.
    for (const PlayingSegment& s : segments) {
        float loudest = 0.0f;
        for (long long k = s.begin; k < s.end; ++k) loudest = std::max(loudest, volume[static_cast<std::size_t>(k)]);
        ASSERT_EQ(s.volume, loudest);
    }
}

TEST_F(LongRun, StartRunsKeepEveryStart) {
    const auto runs = StartRuns(starts);
    std::vector<float> covered(starts.size(), 0.0f);
    long long total = 0, expected = 0;
    for (const StartRun& r : runs) {
        for (long long k = r.begin; k < r.end; ++k) covered[static_cast<std::size_t>(k)] = 1.0f;
        total += r.count;
    }
    for (std::size_t k = 0; k < starts.size(); ++k) {
        expected += static_cast<long long>(starts[k]);
        ASSERT_EQ(covered[k], starts[k] > 0.0f ? 1.0f : 0.0f) << "frame " << k;
    }
    EXPECT_EQ(total, expected);
}

TEST(Thinning, ShortRunsKeepEveryFrame) {
    EXPECT_EQ(BucketFrames(0), 1);
    EXPECT_EQ(BucketFrames(kChartBuckets), 1);
    EXPECT_EQ(BucketFrames(kChartBuckets + 1), 2);
    const std::vector<float> playing = {0, 1, 1, 1, 0, 1};
    const std::vector<float> volume = {1, 0.5f, 0.5f, 0.7f, 0.7f, NAN};
    const auto s = PlayingSegments(playing, volume, 1);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ((std::vector<long long>{s[0].begin, s[0].end, s[1].begin, s[1].end, s[2].begin, s[2].end}),
              (std::vector<long long>{1, 3, 3, 4, 5, 6}));
    EXPECT_EQ(s[0].volume, 0.5f);
    EXPECT_EQ(s[1].volume, 0.7f);
    EXPECT_EQ(s[2].volume, 0.0f); // NaN sounds as silence
}

TEST(Thinning, StepsKeepChangesAndExtremes) {
    const std::vector<float> flat = {2, 2, 2, 3, 3, NAN, NAN, 1};
    const auto steps = ThinSteps(flat, 1);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], (std::pair<long long, float>{0, 2.0f}));
    EXPECT_EQ(steps[1], (std::pair<long long, float>{3, 3.0f}));
    EXPECT_EQ(steps[2].first, 5);
    EXPECT_TRUE(std::isnan(steps[2].second));
    EXPECT_EQ(steps[3], (std::pair<long long, float>{7, 1.0f}));

    // A value that changes every frame of an hour: each bucket keeps its lowest and highest.
    std::vector<float> wave(324000);
    for (std::size_t k = 0; k < wave.size(); ++k) wave[k] = std::sin(static_cast<float>(k) * 0.01f) + (k == 123457 ? 5.0f : 0.0f);
    const long long bucket = BucketFrames(static_cast<long long>(wave.size()));
    const auto thin = ThinSteps(wave, bucket);
    EXPECT_LE(thin.size(), static_cast<std::size_t>(4 * kChartBuckets + 4));
    bool peak = false;
    for (const auto& [k, v] : thin) peak = peak || (k == 123457 && v == wave[123457]);
    EXPECT_TRUE(peak) << "the one spike survives thinning";
    EXPECT_EQ(thin.front().first, 0);
    EXPECT_EQ(thin.back().first, static_cast<long long>(wave.size()) - 1);
}

TEST(Thinning, StepsKeepEveryChangeUpToTheirBudget) {
    // 20000 frames (buckets of 14): a ramp then a flat line. 5998 changes give 6000 points with
    // the first and last frame, which is the budget; one change more and the line is drawn
    // from the buckets: a rising or flat bucket keeps its first and last frame, the bucket
    // where the ramp ends (frames 5992-6005) its highest too.
    struct Case {
        const char* name;
        long long rampFrames;
        std::size_t points;
    };
    const Case cases[] = {{"at the budget", 5999, 6000}, {"one change more", 6000, 2 * 1429 + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values(20000);
        for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>(std::min<long long>(static_cast<long long>(k), c.rampFrames - 1));
        const auto steps = ThinSteps(values, BucketFrames(20000));
        EXPECT_EQ(steps.size(), c.points);
        EXPECT_EQ(steps.front(), (std::pair<long long, float>{0, 0.0f}));
        EXPECT_EQ(steps.back(), (std::pair<long long, float>{19999, static_cast<float>(c.rampFrames - 1)}));
    }
}

TEST(Thinning, TextChangesAreCountedAndCapped) {
    long long changes = 0;
    const auto few = TextChanges({"a", "a", "b", "b", "a"}, &changes);
    EXPECT_EQ(changes, 3);
    ASSERT_EQ(few.size(), 3u);
    EXPECT_EQ(few[1], (std::pair<long long, std::string>{2, "b"}));
    std::vector<std::string> many;
    for (int k = 0; k < 10000; ++k) many.push_back(std::to_string(k));
    const auto capped = TextChanges(many, &changes);
    EXPECT_EQ(changes, 10000);
    EXPECT_LE(capped.size(), static_cast<std::size_t>(kLabelMarks));
    EXPECT_EQ(capped.front().first, 0);

    // Spread over 1000 frames: 200 changes are all shown (every 5th frame); 201 keep the first
    // change in each part of 5 frames, the last part's at frame 996.
    struct Case {
        long long changes;
        long long lastShown;
    };
    for (const Case c : {Case{200, 995}, Case{201, 996}}) {
        std::vector<std::string> texts(1000);
        for (long long k = 0; k < 1000; ++k) texts[static_cast<std::size_t>(k)] = std::to_string(k * c.changes / 1000);
        const auto marks = TextChanges(texts, &changes);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(marks.size(), 200u) << c.changes;
        EXPECT_EQ(marks.back().first, c.lastShown) << c.changes;
    }
}

} // namespace
} // namespace sonotouch
