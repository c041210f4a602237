#pragma once

#include "report/TraceColumns.h"
#include "report/TraceTable.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonotouch {

/// Frames [begin, end).
struct FrameSpan {
    long long begin = 0;
    long long end = 0;
};

/// One hand's exploration figures, from the trace alone (definitions: docs/analysis.md).
struct HandMeasures {
    HandOf hand = HandOf::None;
    /// What contact is read from: a shared distance ("var.distance_l <= 0") or the hand's touch
    /// sources ("Audio/Audio_trigger_left playing"); empty when the trace shows neither.
    std::string contactBasis;
    std::vector<FrameSpan> contactSpans;
    std::optional<double> firstContact; // seconds
    double contactTime = 0.0;           // seconds
    std::vector<std::string> edgeSources, cornerSources;
    long long edgeCues = 0, cornerCues = 0;
    std::optional<double> firstEdgeCue, firstCornerCue; // seconds
};

/// Cue onsets of one audio source: frames with a start request in which the source was not
/// already playing in the frame before (every start request when starts restart the clip).
std::vector<long long> CueFrames(const TraceTable& trace, const TraceLayout::Source& source, bool restartWhilePlaying);

/// Both hands' figures (index HandSide) of a trace at `fps`.
std::array<HandMeasures, 2> MeasureHands(const TraceTable& trace, const TraceLayout& layout, bool restartWhilePlaying, int fps);

} // namespace sonotouch
