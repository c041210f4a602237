#include "report/ChartText.h"

#include "report/PageText.h"
#include "report/Thinning.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace sonotouch {

namespace {

/// Listed spans per chart text at most; the rest is counted.
constexpr std::size_t kListed = 12;

std::string NamedColour(const std::string& hex) {
    static const std::map<std::string, std::string> kNames = {
        {"#ff0000", "red"}, {"#00ff00", "green"}, {"#0000ff", "blue"}, {"#ffffff", "white"},
        {"#00ffff", "cyan"}, {"#ff00ff", "magenta"}, {"#ffeb04", "yellow"}, {"#ffff00", "yellow"}, {"#000000", "black"}};
    const auto it = kNames.find(hex);
    return it == kNames.end() ? hex : it->second + " (" + hex + ")";
}

const std::vector<float>& Numbers(const RunFolder& run, int column) {
    return run.trace.Columns()[static_cast<std::size_t>(column)].numbers;
}

std::string ListSpans(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < kListed; ++i) out += (i ? ", " : "") + items[i];
    if (items.size() > kListed) out += " and " + std::to_string(items.size() - kListed) + " more";
    return out;
}

} // namespace

std::string ValuesAlt(const RunFolder& run, const TraceLayout& layout) {
    std::ostringstream a;
    a << "<ul>\n";
    for (const auto& v : layout.values) {
        const auto& xs = Numbers(run, v.column);
        double lo = INFINITY, hi = -INFINITY;
        long long atOrBelowZero = 0;
        for (float x : xs) {
            if (std::isnan(x)) continue;
            lo = std::min(lo, static_cast<double>(x));
            hi = std::max(hi, static_cast<double>(x));
            if (x <= 0.0f) ++atOrBelowZero;
        }
        a << "<li><code>" << HtmlEscape(v.name) << "</code>";
        if (v.hand != HandOf::None) a << " (" << HandName(v.hand) << " hand)";
        if (lo > hi) {
            a << ": no value in any frame";
        } else {
            a << ": from " << Number(lo) << " to " << Number(hi) << "; first " << Number(xs.front()) << ", last " << Number(xs.back());
            if (v.isDistance) a << "; at or below 0 in " << atOrBelowZero << " frames";
        }
        a << ".</li>\n";
    }
    a << "</ul>\n";
    return a.str();
}

std::string AudioAlt(const RunFolder& run, const TraceLayout& layout) {
    std::ostringstream a;
    const int fps = run.manifest.fps;
    std::vector<std::string> silent;
    a << "<ul>\n";
    for (const auto& s : layout.sources) {
        const auto segments = PlayingSegments(Numbers(run, s.playing), s.volume >= 0 ? &Numbers(run, s.volume) : nullptr, 1);
        const auto starts = s.starts >= 0 ? StartRuns(Numbers(run, s.starts)) : std::vector<StartRun>{};
        if (segments.empty() && starts.empty()) {
            silent.push_back(s.path);
            continue;
        }
        // Spans of playing, whatever the volume did within them.
        std::vector<std::string> spans;
        long long begin = -1, endFrame = -1;
        float lo = INFINITY, hi = -INFINITY;
        auto flush = [&] {
            if (begin < 0) return;
            std::string span = Seconds(static_cast<double>(begin) / fps) + "–" + Seconds(static_cast<double>(endFrame) / fps) + " s";
            span += lo == hi ? " (volume " + Number(lo) + ")" : " (volume " + Number(lo) + " to " + Number(hi) + ")";
            spans.push_back(span);
        };
        for (const PlayingSegment& p : segments) {
            if (p.begin != endFrame) {
                flush();
                begin = p.begin;
                lo = INFINITY;
                hi = -INFINITY;
            }
            endFrame = p.end;
            lo = std::min(lo, p.volume);
            hi = std::max(hi, p.volume);
        }
        flush();
        long long requests = 0;
        for (const StartRun& r : starts) requests += r.count;
        a << "<li><code>" << HtmlEscape(s.path) << "</code>";
        if (s.hand != HandOf::None) a << " (" << HandName(s.hand) << ")";
        a << ": ";
        if (spans.empty()) a << "never plays";
        else a << "plays " << spans.size() << (spans.size() == 1 ? " time: " : " times: ") << ListSpans(spans);
        a << "; " << requests << " start requests in " << starts.size() << " runs of frames.</li>\n";
    }
    a << "</ul>\n";
    if (!silent.empty()) {
        a << "<p>Never played nor started (not drawn): ";
        for (std::size_t i = 0; i < silent.size(); ++i) a << (i ? ", " : "") << "<code>" << HtmlEscape(silent[i]) << "</code>";
        a << ".</p>\n";
    }
    return a.str();
}

std::string ColourAlt(const RunFolder& run, const TraceLayout& layout) {
    std::ostringstream a;
    const int fps = run.manifest.fps;
    const long long frames = static_cast<long long>(run.trace.Rows());
    a << "<ul>\n";
    for (const auto& r : layout.renderers) {
        std::vector<std::string> spans;
        std::string last;
        long long begin = 0;
        auto colourAt = [&](long long k) {
            const std::size_t i = static_cast<std::size_t>(k);
            if (r.enabled >= 0 && !(Numbers(run, r.enabled)[i] > 0.5f)) return std::string("renderer off");
            return NamedColour(ColourHex(Numbers(run, r.r)[i], Numbers(run, r.g)[i], Numbers(run, r.b)[i]));
        };
        for (long long k = 0; k <= frames; ++k) {
            const std::string c = k < frames ? colourAt(k) : std::string();
            if (k > 0 && (k == frames || c != last)) {
                spans.push_back(last + " " + Seconds(static_cast<double>(begin) / fps) + "–" + Seconds(static_cast<double>(k) / fps) + " s");
                begin = k;
            }
            last = c;
        }
        a << "<li><code>" << HtmlEscape(r.path) << "</code>: " << HtmlEscape(ListSpans(spans)) << ".</li>\n";
    }
    a << "</ul>\n";
    return a.str();
}

std::string InputAlt(const RunFolder& run, const std::array<HandMeasures, 2>& hands, const std::optional<InputTimeline>& inputs) {
    std::ostringstream a;
    const int fps = run.manifest.fps;
    a << "<ul>\n";
    for (const HandMeasures& h : hands) {
        a << "<li>" << HandName(h.hand) << " contact";
        if (h.contactBasis.empty()) {
            a << ": not shown by this trace (no distance nor touch sound of this hand).</li>\n";
            continue;
        }
        std::vector<std::string> spans;
        for (const FrameSpan& s : h.contactSpans) {
            spans.push_back(Seconds(static_cast<double>(s.begin) / fps) + "–" + Seconds(static_cast<double>(s.end) / fps) + " s");
        }
        a << " (<code>" << HtmlEscape(h.contactBasis) << "</code>): " << (spans.empty() ? "none" : HtmlEscape(ListSpans(spans))) << ".</li>\n";
    }
    if (inputs) {
        for (int side = 0; side < 2; ++side) {
            std::vector<std::string> spans;
            for (const auto& s : inputs->tracking[static_cast<std::size_t>(side)]) {
                spans.push_back(std::string(s.state == InputTimeline::Tracking::NotInitialised ? "not initialised " : "not confident ") +
                                Seconds(static_cast<double>(s.begin) / fps) + "–" + Seconds(static_cast<double>(s.end) / fps) + " s");
            }
            a << "<li>" << (side == 0 ? "left" : "right") << " tracking: "
              << (spans.empty() ? std::string("confident and initialised throughout") : ListSpans(spans)) << ".</li>\n";
        }
        std::vector<std::string> keys;
        for (const auto& k : inputs->keys) keys.push_back(k.key + " at " + Seconds(static_cast<double>(k.frame) / fps) + " s");
        a << "<li>keys: " << (keys.empty() ? std::string("none pressed") : HtmlEscape(ListSpans(keys))) << ".</li>\n";
    }
    a << "</ul>\n";
    return a.str();
}

std::string LabelAlt(const RunFolder& run, const TraceLayout& layout) {
    std::ostringstream a;
    const int fps = run.manifest.fps;
    a << "<ul>\n";
    for (const auto& l : layout.labels) {
        long long changes = 0;
        const auto marks = TextChanges(run.trace.Columns()[static_cast<std::size_t>(l.text)].texts, &changes);
        std::vector<std::string> items;
        for (const auto& [f, text] : marks) items.push_back("“" + text + "” from " + Seconds(static_cast<double>(f) / fps) + " s");
        a << "<li><code>" << HtmlEscape(l.path) << "</code>: " << changes << " texts; " << HtmlEscape(ListSpans(items)) << ".</li>\n";
    }
    a << "</ul>\n";
    return a.str();
}

} // namespace sonotouch
