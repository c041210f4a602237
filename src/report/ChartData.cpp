/*
 * Turns a digested run into the JSON text behind the page's charts. Each section walks one list of
 * the trace layout and takes the digest entry at the same index, so the two must stay parallel.
 * Floats pass through Value, which shortens them and turns what JSON can't hold into null. Whole
 * sections are null where the run lacks their source, which differs from an empty list.
 */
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

const char* RoleName(SourceRole r) {
    switch (r) {
    case SourceRole::Touch: return "touch";
    case SourceRole::Edge: return "edge";
    case SourceRole::Corner: return "corner";
    case SourceRole::Guidance: return "guidance";
    // Leaves the switch for the return below, which also covers a value outside the enum.
    case SourceRole::Other: break;
    }
    return "other";
}

json Value(float v) {
    // JSON has no NaN or infinity; null leaves the point in place without a number.
    if (!std::isfinite(v)) return nullptr;
    return ShortestDecimal(v);
}

} // namespace

// Writes the float in its shortest form and reads that text back as a double. Plain widening of
// 0.8f gives 0.800000011920929; this way it is the double nearest 0.8, which prints as 0.8.
double ShortestDecimal(float v) {
    if (!std::isfinite(v)) return static_cast<double>(v);
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return static_cast<double>(v);
    double d = 0.0;
    // to_chars writes no terminating zero, so `end` bounds the text.
    std::from_chars(buf, end, d);
    return d;
}

std::string ChartDataJson(const RunFolder& run, const TraceDigest& trace, const HandRecords& records,
                          const std::array<HandMeasures, 2>& hands, const std::optional<InputTimeline>& inputs) {
    const TraceLayout& layout = trace.layout;
    json d;
    d["fps"] = run.manifest.fps;
    d["frames"] = trace.frames;
    d["bucket"] = BucketFrames(trace.frames);

    json values = json::array();
    for (std::size_t i = 0; i < layout.values.size(); ++i) {
        const auto& v = layout.values[i];
        json points = json::array();
        // A pair [frame, value]. The json library makes an object of a braced list only when each
        // element is itself a pair starting with a string, so this stays an array while the entry
        // pushed below becomes an object.
        for (const auto& [f, x] : trace.values[i].points) points.push_back({f, Value(x)});
        values.push_back({{"name", v.name}, {"label", v.label}, {"hand", HandName(v.hand)}, {"distance", v.isDistance}, {"shared", v.shared},
                          {"points", points}});
    }
    d["values"] = values;

    // Lanes for the sources heard at some point; the page names the others in its text.
    json sources = json::array();
    for (std::size_t i = 0; i < layout.sources.size(); ++i) {
        const auto& s = layout.sources[i];
        const TraceDigest::Source& digest = trace.sources[i];
        if (!digest.Audible()) continue;
        json seg = json::array();
        for (const PlayingSegment& p : digest.segments) seg.push_back({p.begin, p.end, Value(p.volume)});
        json st = json::array();
        // Each run of starts is [begin, end, count], the count being the requests within it.
        for (const StartRun& r : digest.starts) st.push_back({r.begin, r.end, r.count});
        sources.push_back({{"name", s.path}, {"label", s.label}, {"hand", HandName(s.hand)}, {"role", RoleName(s.role)}, {"segments", seg},
                           {"starts", st}});
    }
    d["sources"] = sources;

    json colours = json::array();
    for (std::size_t i = 0; i < layout.renderers.size(); ++i) {
        json seg = json::array();
        // The chart takes the renderer's strip; the text alternative in ColourAlt reads its spans
        // instead.
        for (const TraceDigest::ColourSpan& c : trace.renderers[i].strip) seg.push_back({c.begin, c.end, c.colour});
        colours.push_back({{"name", layout.renderers[i].path}, {"segments", seg}});
    }
    d["colours"] = colours;

    json labels = json::array();
    for (std::size_t i = 0; i < layout.labels.size(); ++i) {
        json marks = json::array();
        for (const auto& [f, text] : trace.labels[i].marks) marks.push_back({f, text});
        labels.push_back({{"name", layout.labels[i].path}, {"changes", trace.labels[i].changes}, {"marks", marks}});
    }
    d["labels"] = labels;

    json contacts = json::array();
    for (const HandMeasures& h : hands) {
        json spans = json::array();
        for (const FrameSpan& s : h.contactSpans) spans.push_back({s.begin, s.end});
        // Both hands get an entry, even one with no spans; an empty basis then tells that contact
        // was not recorded.
        contacts.push_back({{"hand", HandName(h.hand)}, {"basis", h.contactBasis}, {"spans", spans}});
    }
    d["contacts"] = contacts;

    // Each hand's nearest distance to the shape (hands.csv), null without the file.
    json distances = json::array();
    for (int side = 0; side < 2; ++side) {
        const HandRecords::Hand& h = records.hands[static_cast<std::size_t>(side)];
        // A hand without rows is left out of the list, while a run without hands.csv gives null
        // for the whole section.
        if (!h.present) continue;
        json points = json::array();
        for (const auto& [f, x] : h.distance) points.push_back({f, Value(x)});
        distances.push_back({{"hand", side == 0 ? "left" : "right"}, {"points", points}});
    }
    d["distances"] = records.hasHands ? distances : json(nullptr);

    if (inputs) {
        json keys = json::array();
        for (const auto& k : inputs->keys) keys.push_back({k.frame, k.key});
        json tracking = json::array();
        for (int side = 0; side < 2; ++side) {
            for (const auto& s : inputs->tracking[static_cast<std::size_t>(side)]) {
                // Both hands share one flat list, so each entry starts with its hand.
                tracking.push_back({side == 0 ? "left" : "right", s.begin, s.end,
                                    s.state == InputTimeline::Tracking::NotInitialised ? "not initialised" : "not confident"});
            }
        }
        d["keys"] = keys;
        d["tracking"] = tracking;
    } else {
        // Null says there is no input timeline; an empty array says there is one and nothing
        // happened in it.
        d["keys"] = nullptr;
        d["tracking"] = nullptr;
    }
    // Compact output with non-ASCII text kept as UTF-8. Bytes that aren't valid UTF-8, which a
    // path or label could carry, become the replacement character; the default handler would throw
    // and lose the whole text.
    return d.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace sonotouch
