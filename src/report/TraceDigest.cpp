/*
 * Reads a trace once, front to back, and condenses it into a TraceDigest. DigestRunTrace opens the
 * run's trace.csv and checks the row count; DigestTrace classifies the columns and feeds the rows
 * to a Digester. That class keeps one state object per layout entry, updates them frame by frame
 * in Add, and gathers their results in Finish, which has to be the last call. Layout, states and
 * output share the same indices, so their vectors must stay in step.
 */
#include "report/TraceDigest.h"

#include "platform/base/Errors.h"
#include "report/PageText.h"
#include "report/RunFolder.h"

#include <algorithm>
#include <filesystem>

namespace sonotouch {

namespace {

/// The builders of one pass; each Add takes the next frame's row.
class Digester {
public:
    Digester(TraceLayout layout, long long frames, bool restartWhilePlaying) : m_bucket(BucketFrames(frames)) {
        m_out.layout = std::move(layout);
        m_out.frames = frames;
        const TraceLayout& l = m_out.layout;
        // From here on l refers to the layout stored in m_out, since the parameter has been moved
        // from. The vectors are sized from it, and Add indexes them without checks.
        m_out.values.resize(l.values.size());
        m_values.assign(l.values.size(), StepThinner(m_bucket));
        m_out.sources.resize(l.sources.size());
        m_sources.assign(l.sources.size(), SourceState{PlayingSegmentBuilder(m_bucket), {}, CueCounter(restartWhilePlaying), {}, {}});
        m_out.renderers.resize(l.renderers.size());
        m_renderers.resize(l.renderers.size());
        m_out.labels.resize(l.labels.size());
        m_labels.assign(l.labels.size(), TextChangeKeeper(frames));
        for (int side = 0; side < 2; ++side) {
            m_contact[static_cast<std::size_t>(side)] = ContactBasisOf(l, side == 0 ? HandOf::Left : HandOf::Right);
            m_out.contactBasis[static_cast<std::size_t>(side)] = m_contact[static_cast<std::size_t>(side)].text;
        }
    }

    void Add(TraceRow& row) {
        const long long k = m_frame++;
        const TraceLayout& l = m_out.layout;
        // There is no check for -1 here, so callers must test optional columns first. Playing and
        // r, g, b need no test, because ClassifyColumns drops groups without them.
        auto at = [&](int column) { return row.numbers[static_cast<std::size_t>(column)]; };
        for (std::size_t i = 0; i < l.values.size(); ++i) {
            const float x = at(l.values[i].column);
            m_values[i].Add(x);
            TraceDigest::Value& v = m_out.values[i];
            if (k == 0) v.first = x;
            v.last = x;
            // NaN reaches the line and the first and last values above, but not the extremes or
            // the count below: 2, NaN, -1 gives lo -1, hi 2 and one frame at or below zero.
            if (std::isnan(x)) continue;
            v.lo = std::min(v.lo, static_cast<double>(x));
            v.hi = std::max(v.hi, static_cast<double>(x));
            if (x <= 0.0f) ++v.atOrBelowZero;
        }
        for (std::size_t i = 0; i < l.sources.size(); ++i) AddSource(k, l.sources[i], m_sources[i], m_out.sources[i], at);
        for (std::size_t i = 0; i < l.renderers.size(); ++i) AddRenderer(k, l.renderers[i], m_renderers[i], m_out.renderers[i], at);
        // Moves the text out of the row to save a copy, which is why Add takes a non-const row; a
        // label's text cell must not be read after this.
        for (std::size_t i = 0; i < l.labels.size(); ++i) m_labels[i].Add(std::move(row.texts[static_cast<std::size_t>(l.labels[i].text)]));
        for (std::size_t side = 0; side < 2; ++side) {
            if (!m_contact[side].text.empty()) m_contactSpans[side].Add(m_contact[side].InContact(row));
        }
    }

    TraceDigest Finish(long long rows) {
        m_out.rows = rows;
        for (std::size_t i = 0; i < m_values.size(); ++i) m_out.values[i].points = m_values[i].Points();
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            SourceState& s = m_sources[i];
            TraceDigest::Source& d = m_out.sources[i];
            // AddSource files a span when the next one begins, so the last one is still open here;
            // end 0 means the source did not play at all.
            if (s.open.end > 0) d.spans.Add(s.open);
            d.segments = s.segments.Segments();
            d.starts = s.starts.Runs();
            d.cues = s.cues.Count();
            d.firstCue = s.cues.FirstFrame();
            d.audible = s.audible.Take();
        }
        for (std::size_t i = 0; i < m_renderers.size(); ++i) {
            // A renderer's last colour is still running too, and ends after the last row added;
            // with no rows there is nothing to close.
            if (m_frame > 0) m_out.renderers[i].spans.Add({m_renderers[i].colour, m_renderers[i].begin, m_frame});
        }
        for (std::size_t i = 0; i < m_labels.size(); ++i) {
            m_out.labels[i].changes = m_labels[i].Changes();
            m_out.labels[i].marks = m_labels[i].Marks();
        }
        for (std::size_t side = 0; side < 2; ++side) m_out.contact[side] = m_contactSpans[side].Take();
        return std::move(m_out);
    }

private:
    struct SourceState {
        PlayingSegmentBuilder segments;
        StartRunBuilder starts;
        CueCounter cues;
        TraceDigest::PlayingSpan open; // the span of playing going on (end 0: none yet)
        SpanBuilder audible;
    };
    struct RendererState {
        std::string colour; // the frame before's
        long long begin = 0;
    };

    template <class At>
    void AddSource(long long k, const TraceLayout::Source& l, SourceState& s, TraceDigest::Source& d, At at) {
        const float playing = at(l.playing);
        const float volume = l.volume >= 0 ? at(l.volume) : 1.0f;
        s.segments.Add(playing, volume);
        // The builders are fed before the early return below, because they must see silent frames
        // as well to keep their frame count right.
        s.audible.Add(playing > 0.5f && volume > 0.0f);
        if (l.starts >= 0) {
            s.starts.Add(at(l.starts));
            s.cues.Add(at(l.starts), playing);
        }
        if (!(playing > 0.5f)) return;
        const float v = std::isnan(volume) ? 0.0f : volume;
        ++d.playingFrames;
        if (v > 0.0f) ++d.audibleFrames;
        // A span goes on when it ended exactly at this frame. One begun at frame 3 has end 4, so
        // frame 4 extends it, while playing again at frame 6 files it and opens a new one. The k >
        // 0 test keeps frame 0 from extending the unused span, whose end is also 0.
        if (s.open.end == k && k > 0) {
            s.open.lo = std::min(s.open.lo, v);
            s.open.hi = std::max(s.open.hi, v);
            s.open.end = k + 1;
            return;
        }
        if (s.open.end > 0) d.spans.Add(s.open);
        s.open = {k, k + 1, v, v};
    }

    template <class At>
    void AddRenderer(long long k, const TraceLayout::Renderer& l, RendererState& s, TraceDigest::Renderer& d, At at) {
        const bool enabled = l.enabled < 0 || at(l.enabled) > 0.5f;
        const std::array<float, 5> now{at(l.r), at(l.g), at(l.b), l.a >= 0 ? at(l.a) : 1.0f, enabled ? 1.0f : 0.0f};
        auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
        // Compares the raw numbers, alpha included, with NaN equal to NaN. The spans below compare
        // the colour text instead, so a change in alpha alone is recorded here without splitting a
        // span.
        if (d.changes.empty() || !std::equal(now.begin(), now.end(), d.changes.back().second.begin(), same)) d.changes.emplace_back(k, now);
        std::string colour = enabled ? ColourHex(at(l.r), at(l.g), at(l.b)) : "off";
        if (k > 0 && colour != s.colour) {
            d.spans.Add({s.colour, s.begin, k});
            s.begin = k;
        }
        // The strip shows each bucket's first colour, one piece while it stays.
        if (k % m_bucket == 0) {
            // The last bucket may be short: with 25 frames in buckets of 10, the piece begun at
            // frame 20 ends at 25.
            const long long end = std::min(m_out.frames, k + m_bucket);
            if (!d.strip.empty() && d.strip.back().colour == colour) {
                d.strip.back().end = end;
            } else {
                d.strip.push_back({colour, k, end});
            }
        }
        s.colour = std::move(colour);
    }

    long long m_bucket;
    long long m_frame = 0;
    TraceDigest m_out;
    std::vector<StepThinner> m_values;
    std::vector<SourceState> m_sources;
    std::vector<RendererState> m_renderers;
    std::vector<TextChangeKeeper> m_labels;
    std::array<ContactBasis, 2> m_contact;
    std::array<SpanBuilder, 2> m_contactSpans;
};

} // namespace

TraceDigest DigestTrace(TraceReader& reader, long long frames, bool restartWhilePlaying, const std::vector<std::string>& handPairs) {
    Digester d(ClassifyColumns(reader.Columns(), handPairs), frames, restartWhilePlaying);
    TraceRow row;
    while (reader.Next(row)) {
        // Rows beyond the expected number are still read, so that the total is right for the
        // caller's check, but they are not added, which keeps the digest within the length its
        // buckets were sized for.
        if (reader.Rows() <= frames) d.Add(row);
    }
    return d.Finish(reader.Rows());
}

TraceDigest DigestRunTrace(const RunFolder& run) {
    const std::string path = (std::filesystem::path(run.dir) / "trace.csv").string();
    TraceReader reader = TraceReader::Open(path);
    TraceDigest d = DigestTrace(reader, run.manifest.framesRun, run.restartWhilePlaying, run.handPairs);
    // One row per frame that ran: another count means the trace is not this run's.
    if (d.rows != run.manifest.framesRun) {
        throw InputError(path + ": expected " + std::to_string(run.manifest.framesRun) + " rows, one per frame run (run.json: /framesRun), got " +
                         std::to_string(d.rows));
    }
    return d;
}

} // namespace sonotouch
