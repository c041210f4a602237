#pragma once

#include "report/HandMeasures.h"
#include "report/Thinning.h"
#include "report/TraceColumns.h"
#include "report/TraceReader.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonotouch {

struct RunFolder;

/// Items a chart's text alternative lists at most; the rest are counted.
constexpr std::size_t kListed = 12;

/// The first kListed items of a list, and how many it has.
template <class T>
struct FirstItems {
    std::vector<T> items;
    long long count = 0;
    void Add(T item) {
        if (items.size() < kListed) items.push_back(std::move(item));
        ++count;
    }
};

/// What the report shows of a trace, gathered in one pass over its rows so that the trace is
/// never held: the charts' series (thinned to their budgets, Thinning.h), the figures of the
/// text alternatives, and each hand's contact. What the page keeps of every frame (each start
/// and end of playing, each start request, each contact span) grows with those changes only.
/// Lists follow the layout's (values[i] is layout.values[i], and so on).
struct TraceDigest {
    struct Value {
        std::vector<std::pair<long long, float>> points; // the chart's line
        double lo = INFINITY, hi = -INFINITY;            // over the frames with a value
        float first = NAN, last = NAN;                   // the first and last frame's
        long long atOrBelowZero = 0;
    };
    /// A span of playing at every frame's resolution, with its volume's range.
    struct PlayingSpan {
        long long begin = 0, end = 0;
        float lo = 0.0f, hi = 0.0f;
    };
    struct Source {
        std::vector<PlayingSegment> segments; // the chart's, thinned
        std::vector<StartRun> starts;
        FirstItems<PlayingSpan> spans;
        long long cues = 0;
        std::optional<long long> firstCue; // frame
        long long playingFrames = 0;
        long long audibleFrames = 0; // playing at a volume above 0
        std::vector<FrameSpan> audible; // every span of those frames (the 3D view's tones)
        /// Heard at some point: the page draws a lane only for such a source.
        bool Audible() const { return audibleFrames > 0; }
    };
    /// Frames [begin, end) of one colour: "#rrggbb", or "off" while the renderer is off.
    struct ColourSpan {
        std::string colour;
        long long begin = 0, end = 0;
    };
    struct Renderer {
        std::vector<ColourSpan> strip; // the chart's: each bucket's first colour
        FirstItems<ColourSpan> spans;  // at every frame's resolution
        /// Every frame whose r, g, b, a or on/off (1/0) differs from the frame before's, with
        /// them (the 3D view's colours); frame 0 always.
        std::vector<std::pair<long long, std::array<float, 5>>> changes;
    };
    struct Label {
        long long changes = 0;
        std::vector<std::pair<long long, std::string>> marks;
    };

    TraceLayout layout;
    long long frames = 0; // the rows digested
    long long rows = 0;   // the rows the trace has
    std::vector<Value> values;
    std::vector<Source> sources;
    std::vector<Renderer> renderers;
    std::vector<Label> labels;
    std::array<std::string, 2> contactBasis;           // index HandSide; as HandMeasures
    std::array<std::vector<FrameSpan>, 2> contact;     // index HandSide
};

/// Reads `reader` to its end and digests its first `frames` rows (buckets as BucketFrames
/// of `frames`); rows past them are checked and counted only. `handPairs` as ClassifyColumns.
TraceDigest DigestTrace(TraceReader& reader, long long frames, bool restartWhilePlaying, const std::vector<std::string>& handPairs = {});

/// The run's trace.csv digested; InputError unless it holds one row per frame run.
TraceDigest DigestRunTrace(const RunFolder& run);

} // namespace sonotouch
