#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace sonotouch {

// The charts' series, built frame by frame as the trace is read (one Add per frame, in
// order), so that no column is ever held whole.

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

/// The frames in which a source plays, split where the volume changes. Within one span of
/// playing, segments that start in the same bucket merge (their loudest volume). Every start
/// and end of playing stays exact whatever the bucket.
class PlayingSegmentBuilder {
public:
    explicit PlayingSegmentBuilder(long long bucket) : m_bucket(bucket) {}
    /// The next frame: its `.playing` and `.volume` (1 for a source without one; NaN sounds as 0).
    void Add(float playing, float volume);
    const std::vector<PlayingSegment>& Segments() const { return m_out; }

private:
    long long m_bucket;
    long long m_frame = 0;
    std::vector<PlayingSegment> m_out;
};

/// Start requests in consecutive frames [begin, end), `count` requests in all. Never thinned.
struct StartRun {
    long long begin = 0;
    long long end = 0;
    long long count = 0;
};

class StartRunBuilder {
public:
    /// The next frame's `.starts`.
    void Add(float starts);
    const std::vector<StartRun>& Runs() const { return m_out; }

private:
    long long m_frame = 0;
    std::vector<StartRun> m_out;
};

/// A value's line: the first frame, every frame where it changes, and the last frame. When
/// that gives more than 4 × kChartBuckets points and bucket > 1, each bucket keeps its first,
/// lowest, highest and last value instead. NaN (a missing list element) is a value of its own.
/// Holds at most both forms' budgets, however long the run.
class StepThinner {
public:
    explicit StepThinner(long long bucket) : m_bucket(bucket) {}
    /// The next frame's value.
    void Add(float v);
    /// The line of every frame added so far.
    std::vector<std::pair<long long, float>> Points() const;

private:
    void CloseBucket(long long last, float lastValue);

    long long m_bucket;
    long long m_frame = 0;
    float m_last = 0.0f;
    bool m_changesKept = true;
    std::vector<std::pair<long long, float>> m_changes;
    std::vector<std::pair<long long, float>> m_buckets; // the buckets closed so far
    long long m_lo = 0, m_hi = 0;                       // the open bucket's extremes
    float m_loValue = 0.0f, m_hiValue = 0.0f;
    float m_bucketFirst = 0.0f;
};

/// Frames where a text changes (and frame 0): every change, or the first change in each of
/// kLabelMarks equal parts of a run of `frames` frames when there are more.
class TextChangeKeeper {
public:
    explicit TextChangeKeeper(long long frames);
    /// The next frame's text.
    void Add(std::string&& text);
    /// Changes so far, frame 0 included.
    long long Changes() const { return m_changes; }
    /// The changes shown.
    const std::vector<std::pair<long long, std::string>>& Marks() const;

private:
    long long m_part;
    long long m_frame = 0;
    long long m_changes = 0;
    std::string m_last;
    std::vector<std::pair<long long, std::string>> m_all; // while there are at most kLabelMarks
    std::vector<std::pair<long long, std::string>> m_firstOfPart;
    long long m_lastPart = -1;
};

} // namespace sonotouch
