#include "report/HandMeasures.h"

#include "report/TraceDigest.h"

#include <algorithm>

namespace sonotouch {

bool ContactBasis::InContact(const TraceRow& row) const {
    if (distance >= 0) return row.numbers[static_cast<std::size_t>(distance)] <= 0.0f;
    return std::any_of(touchPlaying.begin(), touchPlaying.end(), [&](int c) { return row.numbers[static_cast<std::size_t>(c)] > 0.5f; });
}

ContactBasis ContactBasisOf(const TraceLayout& layout, HandOf hand) {
    ContactBasis b;
    // A published distance is the condition's own measure of contact (0 or below: on or
    // inside the shape); without one, the hand's touch sound says it.
    for (const auto& v : layout.values) {
        if (v.isDistance && v.hand == hand) {
            b.distance = v.column;
            b.text = v.name + " <= 0";
            return b;
        }
    }
    for (const auto& s : layout.sources) {
        if (s.hand != hand || s.role != SourceRole::Touch) continue;
        b.text += (b.text.empty() ? "" : " or ") + s.path;
        b.touchPlaying.push_back(s.playing);
    }
    if (!b.text.empty()) b.text += " playing";
    return b;
}

void SpanBuilder::Add(bool holds) {
    const long long f = m_frame++;
    if (!holds) return;
    if (!m_spans.empty() && m_spans.back().end == f) {
        m_spans.back().end = f + 1;
    } else {
        m_spans.push_back({f, f + 1});
    }
}

void CueCounter::Add(float starts, float playing) {
    const long long k = m_frame++;
    if (starts > 0.0f && (!m_wasPlaying || m_restart)) {
        ++m_count;
        if (!m_first) m_first = k;
    }
    m_wasPlaying = playing > 0.5f;
}

std::array<HandMeasures, 2> MeasureHands(const TraceDigest& trace, int fps) {
    std::array<HandMeasures, 2> out;
    for (int side = 0; side < 2; ++side) {
        HandMeasures& m = out[static_cast<std::size_t>(side)];
        m.hand = side == 0 ? HandOf::Left : HandOf::Right;
        for (std::size_t i = 0; i < trace.layout.sources.size(); ++i) {
            const TraceLayout::Source& s = trace.layout.sources[i];
            if (s.hand != m.hand || (s.role != SourceRole::Edge && s.role != SourceRole::Corner)) continue;
            const bool edge = s.role == SourceRole::Edge;
            (edge ? m.edgeSources : m.cornerSources).push_back(s.path);
            const TraceDigest::Source& d = trace.sources[i];
            (edge ? m.edgeCues : m.cornerCues) += d.cues;
            std::optional<double>& first = edge ? m.firstEdgeCue : m.firstCornerCue;
            if (d.firstCue) {
                const double t = static_cast<double>(*d.firstCue) / fps;
                if (!first || t < *first) first = t;
            }
        }
        m.contactBasis = trace.contactBasis[static_cast<std::size_t>(side)];
        m.contactSpans = trace.contact[static_cast<std::size_t>(side)];
        long long frames = 0;
        for (const FrameSpan& s : m.contactSpans) frames += s.end - s.begin;
        m.contactTime = static_cast<double>(frames) / fps;
        if (!m.contactSpans.empty()) m.firstContact = static_cast<double>(m.contactSpans.front().begin) / fps;
    }
    return out;
}

} // namespace sonotouch
