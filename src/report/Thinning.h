#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace sonotouch {

/// About how many pieces a chart lane shows at most: a run longer than this many frames is
/// drawn in buckets of BucketFrames frames, so an hour's page opens in a few seconds.
constexpr long long kChartBuckets = 1500;
/// Label texts shown per label lane at most.
constexpr long long kLabelMarks = 200;

/// Frames per bucket for a run of `frames` frames: 1 (every frame) up to kChartBuckets frames.
long long BucketFrames(long long frames);

/// A span of frames [begin, end) in which an audio source played, at `volume`.
struct PlayingSegment {
    long long begin = 0;
    long long end = 0;
    float volume = 0.0f;
};

/// The frames in which `playing` is set, split where the volume changes. Within one span of
/// playing, segments that start in the same bucket merge (their loudest volume). Every start
/// and end of playing stays exact whatever the bucket.
std::vector<PlayingSegment> PlayingSegments(const std::vector<float>& playing, const std::vector<float>* volume, long long bucket);

/// Start requests in consecutive frames [begin, end), `count` requests in all. Never thinned.
struct StartRun {
    long long begin = 0;
    long long end = 0;
    long long count = 0;
};
std::vector<StartRun> StartRuns(const std::vector<float>& starts);

/// A value's line: the first frame, every frame where it changes, and the last frame. When
/// that gives more than 4 × kChartBuckets points and bucket > 1, each bucket keeps its first,
/// lowest, highest and last value instead. NaN (a missing list element) is a value of its own.
std::vector<std::pair<long long, float>> ThinSteps(const std::vector<float>& values, long long bucket);

/// Frames where a text changes (and frame 0): every change, or the first change in each of
/// kLabelMarks equal parts of the run when there are more.
std::vector<std::pair<long long, std::string>> TextChanges(const std::vector<std::string>& texts, long long* changes);

} // namespace sonotouch
