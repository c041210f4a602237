/*
 * Reduces per-frame streams to short lists that a chart can draw. The four builders number frames
 * with a counter of their own, so Add has to be called once per frame, in order, even for silent
 * or unchanged frames; a skipped call would shift everything after it. StepThinner and
 * TextChangeKeeper build an exact and a reduced form side by side and return the exact one while
 * it is within budget.
 */
#include "report/Thinning.h"

#include <algorithm>
#include <cmath>

namespace sonotouch {

namespace {

bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

using PointList = std::vector<std::pair<long long, float>>;

/// A bucket's first, lowest, highest and last frame, in frame order, each once.
void AppendBucket(PointList& out, std::pair<long long, float> first, std::pair<long long, float> lo, std::pair<long long, float> hi,
                  std::pair<long long, float> last) {
    // After the swap the four candidates are in frame order, so comparing with the last kept point
    // is enough to drop repeats: first 10, lowest 14, highest 12, last 14 gives 10, 12, 14.
    if (hi.first < lo.first) std::swap(lo, hi);
    for (const auto& p : {first, lo, hi, last}) {
        if (out.empty() || out.back().first < p.first) out.push_back(p);
    }
}

} // namespace

long long BucketFrames(long long frames) {
    if (frames <= kChartBuckets) return 1;
    // Rounds up so that at most kChartBuckets buckets result: 1501 frames give 3000 / 1500 = 2.
    return (frames + kChartBuckets - 1) / kChartBuckets;
}

void PlayingSegmentBuilder::Add(float playing, float volume) {
    const long long k = m_frame++;
    if (!(playing > 0.5f)) return;
    const float v = std::isnan(volume) ? 0.0f : volume;
    const bool continues = !m_out.empty() && m_out.back().end == k;
    if (continues && m_out.back().volume == v) {
        m_out.back().end = k + 1;
    } else if (continues && m_bucket > 1 && m_out.back().begin / m_bucket == k / m_bucket) {
        // The test looks at where the segment began: with buckets of 10, one begun at frame 8
        // takes in a new volume at frame 9 but not at 10.
        m_out.back().end = k + 1;
        m_out.back().volume = std::max(m_out.back().volume, v);
    } else {
        m_out.push_back({k, k + 1, v});
    }
}

void StartRunBuilder::Add(float s) {
    const long long k = m_frame++;
    if (!(s > 0.0f)) return;
    // The cap keeps the cast within long long; infinity counts as one request.
    const long long count = std::isfinite(s) ? static_cast<long long>(std::min(s, 1e15f)) : 1;
    if (!m_out.empty() && m_out.back().end == k) {
        m_out.back().end = k + 1;
        m_out.back().count += count;
    } else {
        m_out.push_back({k, k + 1, count});
    }
}

void StepThinner::Add(float v) {
    const long long k = m_frame++;
    if (m_changesKept && (k == 0 || !Same(v, m_last))) {
        m_changes.emplace_back(k, v);
        // Past the budget the line is drawn from the buckets: the changes are not needed.
        if (m_bucket > 1 && static_cast<long long>(m_changes.size()) > 4 * kChartBuckets) {
            m_changesKept = false;
            PointList().swap(m_changes);
        }
    }
    m_last = v;
    if (m_bucket <= 1) return;
    if (k % m_bucket == 0) {
        m_bucketFirst = m_loValue = m_hiValue = v;
        m_lo = m_hi = k;
    }
    if (!std::isnan(v)) {
        // A bucket that opens on NaN takes its first real number as both extremes: NaN, 5, 2 gives
        // lowest 2 and highest 5.
        if (std::isnan(m_loValue) || v < m_loValue) {
            m_lo = k;
            m_loValue = v;
        }
        if (std::isnan(m_hiValue) || v > m_hiValue) {
            m_hi = k;
            m_hiValue = v;
        }
    }
    if ((k + 1) % m_bucket == 0) CloseBucket(k, v);
}

void StepThinner::CloseBucket(long long last, float lastValue) {
    AppendBucket(m_buckets, {last - last % m_bucket, m_bucketFirst}, {m_lo, m_loValue}, {m_hi, m_hiValue}, {last, lastValue});
}

std::vector<std::pair<long long, float>> StepThinner::Points() const {
    const long long n = m_frame;
    if (n == 0) return {};
    if (m_changesKept) {
        PointList steps = m_changes;
        if (steps.back().first != n - 1) steps.emplace_back(n - 1, m_last);
        if (m_bucket <= 1 || static_cast<long long>(steps.size()) <= 4 * kChartBuckets) return steps;
    }
    PointList out = m_buckets;
    // The unfinished bucket goes into the copy, so Points can be called mid-run: 25 frames in
    // buckets of 10 add frames 20 to 24 here.
    if (n % m_bucket != 0) {
        AppendBucket(out, {(n - 1) - (n - 1) % m_bucket, m_bucketFirst}, {m_lo, m_loValue}, {m_hi, m_hiValue}, {n - 1, m_last});
    }
    return out;
}

TextChangeKeeper::TextChangeKeeper(long long frames) : m_part(std::max(1LL, (frames + kLabelMarks - 1) / kLabelMarks)) {}

void TextChangeKeeper::Add(std::string&& text) {
    const long long k = m_frame++;
    if (k == 0 || text != m_last) {
        ++m_changes;
        if (k / m_part != m_lastPart) {
            m_lastPart = k / m_part;
            m_firstOfPart.emplace_back(k, text);
        }
        // m_firstOfPart is filled from the start because it could not be rebuilt once m_all has
        // been dropped.
        if (m_changes <= kLabelMarks) {
            m_all.emplace_back(k, text);
        } else if (!m_all.empty()) {
            std::vector<std::pair<long long, std::string>>().swap(m_all);
        }
    }
    m_last = std::move(text);
}

const std::vector<std::pair<long long, std::string>>& TextChangeKeeper::Marks() const {
    return m_changes <= kLabelMarks ? m_all : m_firstOfPart;
}

} // namespace sonotouch
