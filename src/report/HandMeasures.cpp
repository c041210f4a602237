/*
 * Works out each hand's contact and cue figures. ContactBasis, SpanBuilder and CueCounter take a
 * trace one frame at a time and keep their own frame count, so they must be fed every frame in
 * order. MeasureHands then combines the digested trace with the run's records, which take
 * precedence where they exist, and turns frames into seconds.
 */
#include "report/HandMeasures.h"

#include "report/HandRecords.h"
#include "report/TraceDigest.h"

#include <algorithm>
#include <cmath>

namespace sonotouch {

bool ContactBasis::InContact(const TraceRow& row) const {
    // The test for -1 must come first, as the cast would make it a huge index. A NaN distance
    // compares false and so is no contact.
    return distance >= 0 && row.numbers[static_cast<std::size_t>(distance)] <= 0.0f;
}

ContactBasis ContactBasisOf(const TraceLayout& layout, HandOf hand) {
    ContactBasis b;
    // A published distance is the condition's own measure of contact (0 or below: on or
    // inside the shape).
    for (const auto& v : layout.values) {
        // The first match in layout order wins; without one the basis keeps column -1 and an empty
        // text.
        if (v.isDistance && v.hand == hand) {
            b.distance = v.column;
            b.text = v.name + " <= 0";
            return b;
        }
    }
    return b;
}

void SpanBuilder::Add(bool holds) {
    // Counts the frame even when the condition fails, or later spans would shift. False, true,
    // true, false, true gives [1, 3) and [4, 5).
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
    // Judged by the frame before, so m_wasPlaying is updated only afterwards. With starts in
    // frames 5 and 6 and playing from 5 on, only 5 counts, or both when starts restart the clip.
    if (starts > 0.0f && (!m_wasPlaying || m_restart)) {
        ++m_count;
        if (!m_first) m_first = k;
    }
    m_wasPlaying = playing > 0.5f;
}

std::array<HandMeasures, 2> MeasureHands(const TraceDigest& trace, const HandRecords& records, int fps) {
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
                // Several sources can share a role; the earliest cue among them is kept.
                if (!first || t < *first) first = t;
            }
        }
        const auto i = static_cast<std::size_t>(side);
        if (records.hasEvents) {
            // events.tsv counts the cues by the same rule, frame by frame as the run went.
            m.edgeCues = records.edgeCues[i].count;
            m.cornerCues = records.cornerCues[i].count;
            // Cleared first, so a time from the trace can't survive beside a count from events.tsv
            // that has no first cue.
            m.firstEdgeCue.reset();
            m.firstCornerCue.reset();
            if (records.edgeCues[i].first) m.firstEdgeCue = static_cast<double>(*records.edgeCues[i].first) / fps;
            if (records.cornerCues[i].first) m.firstCornerCue = static_cast<double>(*records.cornerCues[i].first) / fps;
            m.edgeTime = static_cast<double>(records.edgeFrames[i]) / fps;
            m.cornerTime = static_cast<double>(records.cornerFrames[i]) / fps;
        }
        if (records.hasHands) {
            const HandRecords::Hand& h = records.hands[i];
            // A hand without rows keeps an empty basis, even though the file exists.
            if (h.present) m.contactBasis = "hands.csv contact";
            m.contactSpans = h.contact;
            // A minimum that isn't finite leaves the field unset.
            if (std::isfinite(h.minDistance)) m.minDistance = h.minDistance;
        } else {
            m.contactBasis = trace.contactBasis[i];
            m.contactSpans = trace.contact[i];
        }
        long long frames = 0;
        // Spans are half-open, so end minus begin is the length: [10, 40) and [50, 65) make 45
        // frames, 1.5 s at 30 fps.
        for (const FrameSpan& s : m.contactSpans) frames += s.end - s.begin;
        m.contactTime = static_cast<double>(frames) / fps;
        // Takes the front span as the earliest, which needs the spans in ascending order.
        if (!m.contactSpans.empty()) m.firstContact = static_cast<double>(m.contactSpans.front().begin) / fps;
    }
    return out;
}

} // namespace sonotouch
