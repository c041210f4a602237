#include "report/ChartData.h"

#include "report/PageText.h"
#include "report/Thinning.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace sonotouch {

using nlohmann::json;

namespace {

const std::vector<float>& Numbers(const RunFolder& run, int column) {
    return run.trace.Columns()[static_cast<std::size_t>(column)].numbers;
}

const char* RoleName(SourceRole r) {
    switch (r) {
    case SourceRole::Touch: return "touch";
    case SourceRole::Edge: return "edge";
    case SourceRole::Corner: return "corner";
    case SourceRole::Guidance: return "guidance";
    case SourceRole::Other: break;
    }
    return "other";
}

json Value(float v) {
    if (!std::isfinite(v)) return nullptr;
    return ShortestDecimal(v);
}

} // namespace

double ShortestDecimal(float v) {
    if (!std::isfinite(v)) return static_cast<double>(v);
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return static_cast<double>(v);
    double d = 0.0;
    std::from_chars(buf, end, d);
    return d;
}

std::string ChartDataJson(const RunFolder& run, const TraceLayout& layout, const std::array<HandMeasures, 2>& hands,
                          const std::optional<InputTimeline>& inputs) {
    const long long frames = static_cast<long long>(run.trace.Rows());
    const long long bucket = BucketFrames(frames);
    json d;
    d["fps"] = run.manifest.fps;
    d["frames"] = frames;
    d["bucket"] = bucket;

    json values = json::array();
    for (const auto& v : layout.values) {
        json points = json::array();
        for (const auto& [f, x] : ThinSteps(Numbers(run, v.column), bucket)) points.push_back({f, Value(x)});
        values.push_back({{"name", v.name}, {"hand", HandName(v.hand)}, {"distance", v.isDistance}, {"shared", v.shared}, {"points", points}});
    }
    d["values"] = values;

    json sources = json::array();
    json silent = json::array();
    for (const auto& s : layout.sources) {
        const auto segments = PlayingSegments(Numbers(run, s.playing), s.volume >= 0 ? &Numbers(run, s.volume) : nullptr, bucket);
        const auto starts = s.starts >= 0 ? StartRuns(Numbers(run, s.starts)) : std::vector<StartRun>{};
        if (segments.empty() && starts.empty()) {
            silent.push_back(s.path);
            continue;
        }
        json seg = json::array();
        for (const PlayingSegment& p : segments) seg.push_back({p.begin, p.end, Value(p.volume)});
        json st = json::array();
        for (const StartRun& r : starts) st.push_back({r.begin, r.end, r.count});
        sources.push_back({{"name", s.path}, {"hand", HandName(s.hand)}, {"role", RoleName(s.role)}, {"segments", seg}, {"starts", st}});
    }
    d["sources"] = sources;
    d["silentSources"] = silent;

    json colours = json::array();
    for (const auto& r : layout.renderers) {
        json seg = json::array();
        std::string last;
        for (long long k = 0; k < frames; ++k) {
            const std::size_t i = static_cast<std::size_t>(k);
            // A thinned strip shows each bucket's first colour.
            if (bucket > 1 && k % bucket != 0) continue;
            const bool enabled = r.enabled < 0 || Numbers(run, r.enabled)[i] > 0.5f;
            const std::string colour = enabled ? ColourHex(Numbers(run, r.r)[i], Numbers(run, r.g)[i], Numbers(run, r.b)[i]) : "off";
            if (!seg.empty() && colour == last) {
                seg.back()[1] = std::min(frames, k + bucket);
            } else {
                seg.push_back({k, std::min(frames, k + bucket), colour});
                last = colour;
            }
        }
        colours.push_back({{"name", r.path}, {"segments", seg}});
    }
    d["colours"] = colours;

    json labels = json::array();
    for (const auto& l : layout.labels) {
        long long changes = 0;
        json marks = json::array();
        for (const auto& [f, text] : TextChanges(run.trace.Columns()[static_cast<std::size_t>(l.text)].texts, &changes)) {
            marks.push_back({f, text});
        }
        labels.push_back({{"name", l.path}, {"changes", changes}, {"marks", marks}});
    }
    d["labels"] = labels;

    json contacts = json::array();
    for (const HandMeasures& h : hands) {
        json spans = json::array();
        for (const FrameSpan& s : h.contactSpans) spans.push_back({s.begin, s.end});
        contacts.push_back({{"hand", HandName(h.hand)}, {"basis", h.contactBasis}, {"spans", spans}});
    }
    d["contacts"] = contacts;

    if (inputs) {
        json keys = json::array();
        for (const auto& k : inputs->keys) keys.push_back({k.frame, k.key});
        json tracking = json::array();
        for (int side = 0; side < 2; ++side) {
            for (const auto& s : inputs->tracking[static_cast<std::size_t>(side)]) {
                tracking.push_back({side == 0 ? "left" : "right", s.begin, s.end,
                                    s.state == InputTimeline::Tracking::NotInitialised ? "not initialised" : "not confident"});
            }
        }
        d["keys"] = keys;
        d["tracking"] = tracking;
    } else {
        d["keys"] = nullptr;
        d["tracking"] = nullptr;
    }
    return d.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace sonotouch
