#include "report/HandMeasures.h"

#include <cmath>

namespace sonotouch {

namespace {

float At(const TraceTable& trace, int column, std::size_t row) {
    return trace.Columns()[static_cast<std::size_t>(column)].numbers[row];
}

/// Spans of the frames for which `inContact(row)` holds.
template <class Pred>
std::vector<FrameSpan> SpansWhere(std::size_t rows, Pred inContact) {
    std::vector<FrameSpan> spans;
    for (std::size_t k = 0; k < rows; ++k) {
        if (!inContact(k)) continue;
        const long long f = static_cast<long long>(k);
        if (!spans.empty() && spans.back().end == f) {
            spans.back().end = f + 1;
        } else {
            spans.push_back({f, f + 1});
        }
    }
    return spans;
}

void AddCues(const TraceTable& trace, const TraceLayout::Source& s, bool restart, int fps, long long& count,
             std::optional<double>& first) {
    for (long long f : CueFrames(trace, s, restart)) {
        ++count;
        const double t = static_cast<double>(f) / fps;
        if (!first || t < *first) first = t;
    }
}

} // namespace

std::vector<long long> CueFrames(const TraceTable& trace, const TraceLayout::Source& s, bool restartWhilePlaying) {
    std::vector<long long> frames;
    if (s.starts < 0) return frames;
    for (std::size_t k = 0; k < trace.Rows(); ++k) {
        const float starts = At(trace, s.starts, k);
        if (!(starts > 0.0f)) continue;
        const bool wasPlaying = k > 0 && At(trace, s.playing, k - 1) > 0.5f;
        if (!wasPlaying || restartWhilePlaying) frames.push_back(static_cast<long long>(k));
    }
    return frames;
}

std::array<HandMeasures, 2> MeasureHands(const TraceTable& trace, const TraceLayout& layout, bool restartWhilePlaying, int fps) {
    std::array<HandMeasures, 2> out;
    for (int side = 0; side < 2; ++side) {
        HandMeasures& m = out[static_cast<std::size_t>(side)];
        m.hand = side == 0 ? HandOf::Left : HandOf::Right;
        // A published distance is the condition's own measure of contact (0 or below: on or
        // inside the shape); without one, the hand's touch sound says it.
        const TraceLayout::Value* distance = nullptr;
        for (const auto& v : layout.values) {
            if (v.isDistance && v.hand == m.hand) {
                distance = &v;
                break;
            }
        }
        std::vector<const TraceLayout::Source*> touch;
        for (const auto& s : layout.sources) {
            if (s.hand != m.hand) continue;
            if (s.role == SourceRole::Touch) touch.push_back(&s);
            if (s.role == SourceRole::Edge) m.edgeSources.push_back(s.path);
            if (s.role == SourceRole::Corner) m.cornerSources.push_back(s.path);
            if (s.role == SourceRole::Edge) AddCues(trace, s, restartWhilePlaying, fps, m.edgeCues, m.firstEdgeCue);
            if (s.role == SourceRole::Corner) AddCues(trace, s, restartWhilePlaying, fps, m.cornerCues, m.firstCornerCue);
        }
        if (distance) {
            m.contactBasis = distance->name + " <= 0";
            m.contactSpans = SpansWhere(trace.Rows(), [&](std::size_t k) { return At(trace, distance->column, k) <= 0.0f; });
        } else if (!touch.empty()) {
            for (const auto* s : touch) {
                if (!m.contactBasis.empty()) m.contactBasis += " or ";
                m.contactBasis += s->path;
            }
            m.contactBasis += " playing";
            m.contactSpans = SpansWhere(trace.Rows(), [&](std::size_t k) {
                for (const auto* s : touch) {
                    if (At(trace, s->playing, k) > 0.5f) return true;
                }
                return false;
            });
        }
        long long frames = 0;
        for (const FrameSpan& s : m.contactSpans) frames += s.end - s.begin;
        m.contactTime = static_cast<double>(frames) / fps;
        if (!m.contactSpans.empty()) m.firstContact = static_cast<double>(m.contactSpans.front().begin) / fps;
    }
    return out;
}

} // namespace sonotouch
