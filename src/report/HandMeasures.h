#pragma once

#include "report/TraceColumns.h"
#include "report/TraceReader.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonotouch {

struct HandRecords;
struct TraceDigest;

/// Frames [begin, end).
struct FrameSpan {
    long long begin = 0;
    long long end = 0;
};

/// One hand's exploration figures (definitions: docs/analysis.md): from the run's hands.csv
/// and events.tsv, or from the trace of a run made before they were written.
struct HandMeasures {
    HandOf hand = HandOf::None;
    /// What contact is read from: hands.csv ("hands.csv contact"), or in a run without it a
    /// distance the condition publishes ("var.distance_l <= 0"); empty when neither is there.
    std::string contactBasis;
    std::optional<double> minDistance; // metres, hands.csv's nearest over the run
    std::vector<FrameSpan> contactSpans;
    std::optional<double> firstContact; // seconds
    double contactTime = 0.0;           // seconds
    std::vector<std::string> edgeSources, cornerSources;
    long long edgeCues = 0, cornerCues = 0;
    std::optional<double> firstEdgeCue, firstCornerCue; // seconds
    std::optional<double> edgeTime, cornerTime;         // seconds an edge (corner) sound is audible; events.tsv
};

/// What one hand's contact is read from in a run without hands.csv: the first distance of that
/// hand the condition publishes (in contact at or below 0); none: no contact shown. A touch
/// sound is no measure of contact: many conditions play their touch loops at volume 0 always.
struct ContactBasis {
    std::string text;  // as HandMeasures::contactBasis
    int distance = -1; // the distance's column
    bool InContact(const TraceRow& row) const;
};
ContactBasis ContactBasisOf(const TraceLayout& layout, HandOf hand);

/// Frames [begin, end) for which a condition held, frame by frame.
class SpanBuilder {
public:
    /// The next frame: whether the condition holds in it.
    void Add(bool holds);
    const std::vector<FrameSpan>& Spans() const { return m_spans; }
    std::vector<FrameSpan> Take() { return std::move(m_spans); }

private:
    long long m_frame = 0;
    std::vector<FrameSpan> m_spans;
};

/// Cue onsets of one audio source, frame by frame: frames with a start request in which the
/// source was not already playing in the frame before (every start request when starts
/// restart the clip).
class CueCounter {
public:
    explicit CueCounter(bool restartWhilePlaying) : m_restart(restartWhilePlaying) {}
    /// The next frame's `.starts` and `.playing`.
    void Add(float starts, float playing);
    long long Count() const { return m_count; }
    std::optional<long long> FirstFrame() const { return m_first; }

private:
    bool m_restart;
    long long m_frame = 0;
    bool m_wasPlaying = false;
    long long m_count = 0;
    std::optional<long long> m_first;
};

/// Both hands' figures (index HandSide) at `fps`: contact and distance from `records`' hands.csv,
/// cues from its events.tsv, each from the digested trace where the run has no such file.
std::array<HandMeasures, 2> MeasureHands(const TraceDigest& trace, const HandRecords& records, int fps);

} // namespace sonotouch
