#include "report/Thinning.h"

#include <algorithm>
#include <cmath>

namespace sonotouch {

namespace {

bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

} // namespace

long long BucketFrames(long long frames) {
    if (frames <= kChartBuckets) return 1;
    return (frames + kChartBuckets - 1) / kChartBuckets;
}

std::vector<PlayingSegment> PlayingSegments(const std::vector<float>& playing, const std::vector<float>* volume, long long bucket) {
    std::vector<PlayingSegment> out;
    const long long n = static_cast<long long>(playing.size());
    for (long long k = 0; k < n; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        if (!(playing[i] > 0.5f)) continue;
        float v = volume && i < volume->size() ? (*volume)[i] : 1.0f;
        if (std::isnan(v)) v = 0.0f;
        const bool continues = !out.empty() && out.back().end == k;
        if (continues && out.back().volume == v) {
            out.back().end = k + 1;
        } else if (continues && bucket > 1 && out.back().begin / bucket == k / bucket) {
            out.back().end = k + 1;
            out.back().volume = std::max(out.back().volume, v);
        } else {
            out.push_back({k, k + 1, v});
        }
    }
    return out;
}

std::vector<StartRun> StartRuns(const std::vector<float>& starts) {
    std::vector<StartRun> out;
    const long long n = static_cast<long long>(starts.size());
    for (long long k = 0; k < n; ++k) {
        const float s = starts[static_cast<std::size_t>(k)];
        if (!(s > 0.0f)) continue;
        const long long count = std::isfinite(s) ? static_cast<long long>(std::min(s, 1e15f)) : 1;
        if (!out.empty() && out.back().end == k) {
            out.back().end = k + 1;
            out.back().count += count;
        } else {
            out.push_back({k, k + 1, count});
        }
    }
    return out;
}

std::vector<std::pair<long long, float>> ThinSteps(const std::vector<float>& values, long long bucket) {
    std::vector<std::pair<long long, float>> out;
    const long long n = static_cast<long long>(values.size());
    if (n == 0) return out;
    auto at = [&](long long k) { return values[static_cast<std::size_t>(k)]; };
    for (long long k = 0; k < n; ++k) {
        if (k == 0 || !Same(at(k), at(k - 1))) out.emplace_back(k, at(k));
    }
    if (out.back().first != n - 1) out.emplace_back(n - 1, at(n - 1));
    if (bucket <= 1 || static_cast<long long>(out.size()) <= 4 * kChartBuckets) return out;
    out.clear();
    for (long long b = 0; b < n; b += bucket) {
        const long long e = std::min(n, b + bucket);
        long long lo = b, hi = b;
        for (long long k = b; k < e; ++k) {
            if (std::isnan(at(k))) continue;
            if (std::isnan(at(lo)) || at(k) < at(lo)) lo = k;
            if (std::isnan(at(hi)) || at(k) > at(hi)) hi = k;
        }
        long long picks[4] = {b, std::min(lo, hi), std::max(lo, hi), e - 1};
        for (long long k : picks) {
            if (out.empty() || out.back().first < k) out.emplace_back(k, at(k));
        }
    }
    return out;
}

std::vector<std::pair<long long, std::string>> TextChanges(const std::vector<std::string>& texts, long long* changes) {
    std::vector<std::pair<long long, std::string>> all;
    const long long n = static_cast<long long>(texts.size());
    for (long long k = 0; k < n; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        if (k == 0 || texts[i] != texts[i - 1]) all.emplace_back(k, texts[i]);
    }
    if (changes) *changes = static_cast<long long>(all.size());
    if (static_cast<long long>(all.size()) <= kLabelMarks) return all;
    std::vector<std::pair<long long, std::string>> kept;
    const long long part = (n + kLabelMarks - 1) / kLabelMarks;
    long long lastPart = -1;
    for (auto& c : all) {
        if (c.first / part == lastPart) continue;
        lastPart = c.first / part;
        kept.push_back(std::move(c));
    }
    return kept;
}

} // namespace sonotouch
