/*
 * Writes the charts' contents as HTML lists, one item per value, source, renderer, hand or label.
 * Each function pairs a layout entry with the digest entry at the same index, turns frames into
 * seconds with the manifest's fps, and shortens long lists through ListSpans. Sources that were
 * never audible are left out of the audio list and named by InaudibleSources, so together the two
 * cover every source. Text that comes from the run is escaped on its way into the page.
 */
#include "report/ChartText.h"

#include "report/PageText.h"
#include "report/Thinning.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace sonotouch {

namespace {

// Looks up the exact lowercase form: "#ff0000" gives "red (#ff0000)", while a colour not in the
// table, or one in capitals, comes back unchanged.
std::string NamedColour(const std::string& hex) {
    static const std::map<std::string, std::string> kNames = {
        {"#ff0000", "red"}, {"#00ff00", "green"}, {"#0000ff", "blue"}, {"#ffffff", "white"},
        {"#00ffff", "cyan"}, {"#ff00ff", "magenta"}, {"#ffeb04", "yellow"}, {"#ffff00", "yellow"}, {"#000000", "black"}};
    const auto it = kNames.find(hex);
    return it == kNames.end() ? hex : it->second + " (" + hex + ")";
}

/// The first kListed of `total` items, and how many more there are.
std::string ListSpans(const std::vector<std::string>& items, long long total) {
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < kListed; ++i) out += (i ? ", " : "") + items[i];
    // The rest is counted from kListed, not from the items given, so `items` must hold at least
    // the first kListed when `total` is larger. A total of kListed + 3 ends in " and 3 more"; a
    // total of kListed adds nothing.
    if (total > static_cast<long long>(kListed)) out += " and " + std::to_string(total - static_cast<long long>(kListed)) + " more";
    return out;
}

// For lists that hold all their items, where the total is simply the size.
std::string ListSpans(const std::vector<std::string>& items) { return ListSpans(items, static_cast<long long>(items.size())); }

} // namespace

std::string ValuesAlt(const TraceDigest& trace) {
    std::ostringstream a;
    a << "<ul>\n";
    for (std::size_t i = 0; i < trace.layout.values.size(); ++i) {
        const auto& v = trace.layout.values[i];
        const TraceDigest::Value& d = trace.values[i];
        a << "<li><code>" << HtmlEscape(v.name) << "</code>";
        if (v.hand != HandOf::None) a << " (" << HandName(v.hand) << " hand)";
        // A low above the high is the mark of a range no frame ever filled; first and last would
        // mean nothing then.
        if (d.lo > d.hi) {
            a << ": no value in any frame";
        } else {
            a << ": from " << Number(d.lo) << " to " << Number(d.hi) << "; first " << Number(d.first) << ", last " << Number(d.last);
            if (v.isDistance) a << "; at or below 0 in " << d.atOrBelowZero << " frames";
        }
        a << ".</li>\n";
    }
    a << "</ul>\n";
    return a.str();
}

namespace {

/// A source as the page names it: its path, and for a fingertip tone its finger.
std::string SourceName(const TraceLayout::Source& s) {
    std::string out = "<code>" + HtmlEscape(s.path) + "</code>";
    // Only a source with a finger gets its label here; a negative finger means it belongs to none.
    if (s.finger >= 0) out += " (" + HtmlEscape(s.label) + ")";
    return out;
}

} // namespace

std::string AudioAlt(const RunFolder& run, const TraceDigest& trace) {
    std::ostringstream a;
    const int fps = run.manifest.fps;
    a << "<ul>\n";
    for (std::size_t i = 0; i < trace.layout.sources.size(); ++i) {
        const auto& s = trace.layout.sources[i];
        const TraceDigest::Source& d = trace.sources[i];
        if (!d.Audible()) continue;
        // Spans of playing, whatever the volume did within them.
        std::vector<std::string> spans;
        for (const TraceDigest::PlayingSpan& p : d.spans.items) {
            // The cast keeps the fraction: frame 45 at 30 fps is 1.5 s, where integer division
            // would give 1.
            std::string span = Seconds(static_cast<double>(p.begin) / fps) + "–" + Seconds(static_cast<double>(p.end) / fps) + " s";
            // A span at constant volume shows one number, any other its lowest and highest.
            span += p.lo == p.hi ? " (volume " + Number(p.lo) + ")" : " (volume " + Number(p.lo) + " to " + Number(p.hi) + ")";
            spans.push_back(span);
        }
        long long requests = 0;
        // Requests are summed over the runs: two runs with counts 3 and 1 read as "4 start
        // requests in 2 runs of frames".
        for (const StartRun& r : d.starts) requests += r.count;
        a << "<li>" << SourceName(s);
        // A fingertip tone already has its label from SourceName, so the hand is added for the
        // others only.
        if (s.finger < 0 && s.hand != HandOf::None) a << " (" << HandName(s.hand) << ")";
        // Both the number of times and the list's tail use the digest's count, so they stay right
        // even when `items` holds fewer spans.
        a << ": plays " << d.spans.count << (d.spans.count == 1 ? " time: " : " times: ") << ListSpans(spans, d.spans.count)
          << "; audible in " << d.audibleFrames << " frames; " << requests << " start requests in " << d.starts.size() << " runs of frames.</li>\n";
    }
    a << "</ul>\n";
    return a.str();
}

std::string InaudibleSources(const TraceDigest& trace) {
    std::vector<std::string> atZero, startedOnly, neither;
    for (std::size_t i = 0; i < trace.layout.sources.size(); ++i) {
        const TraceDigest::Source& d = trace.sources[i];
        if (d.Audible()) continue;
        const std::string name = SourceName(trace.layout.sources[i]);
        // The order decides: a source that played goes here even if it also has start requests. As
        // it is not audible, its playing was at volume 0. Only one that never played is then
        // sorted by its starts.
        if (d.playingFrames > 0) atZero.push_back(name);
        else if (!d.starts.empty()) startedOnly.push_back(name);
        else neither.push_back(name);
    }
    const std::size_t count = atZero.size() + startedOnly.size() + neither.size();
    // With nothing to name there is no paragraph at all, rather than one with a count of 0.
    if (count == 0) return {};
    std::ostringstream p;
    p << "<p class=\"note\" id=\"inaudible-sources\">Never audible, so not drawn (" << count << " of " << trace.layout.sources.size()
      << " sources)";
    // The first group written follows a colon and later ones a semicolon. Changing the separator
    // only after a group is written keeps skipped groups from leaving stray marks: with no
    // started-only sources it reads "played only at volume 0: a; neither played nor started: b,
    // c".
    const char* separator = ": ";
    for (const auto& [why, names] : {std::pair<const char*, const std::vector<std::string>*>{"played only at volume 0", &atZero},
                                     {"started but never played", &startedOnly}, {"neither played nor started", &neither}}) {
        if (names->empty()) continue;
        p << separator << why << ": ";
        // The names already hold escaped HTML with code tags from SourceName; escaping them again
        // would show the tags as text.
        for (std::size_t i = 0; i < names->size(); ++i) p << (i ? ", " : "") << (*names)[i];
        separator = "; ";
    }
    p << ".</p>\n";
    return p.str();
}

std::string ColourAlt(const RunFolder& run, const TraceDigest& trace) {
    std::ostringstream a;
    const int fps = run.manifest.fps;
    a << "<ul>\n";
    for (std::size_t i = 0; i < trace.layout.renderers.size(); ++i) {
        const FirstItems<TraceDigest::ColourSpan>& d = trace.renderers[i].spans;
        std::vector<std::string> spans;
        for (const TraceDigest::ColourSpan& c : d.items) {
            // "off" stands in the colour's place while the renderer is off, so it is tested before
            // the name lookup.
            spans.push_back((c.colour == "off" ? std::string("renderer off") : NamedColour(c.colour)) + " " +
                            Seconds(static_cast<double>(c.begin) / fps) + "–" + Seconds(static_cast<double>(c.end) / fps) + " s");
        }
        // Escaped once as a whole, since the colour strings go into the spans raw.
        a << "<li><code>" << HtmlEscape(trace.layout.renderers[i].path) << "</code>: " << HtmlEscape(ListSpans(spans, d.count)) << ".</li>\n";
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
        // An empty basis means nothing was there to read contact from. A basis without spans is a
        // different result, a hand that never touched, and reads "none" below.
        if (h.contactBasis.empty()) {
            a << ": not recorded (no hands.csv rows of this hand, nor a distance it publishes).</li>\n";
            continue;
        }
        std::vector<std::string> spans;
        for (const FrameSpan& s : h.contactSpans) {
            spans.push_back(Seconds(static_cast<double>(s.begin) / fps) + "–" + Seconds(static_cast<double>(s.end) / fps) + " s");
        }
        a << " (<code>" << HtmlEscape(h.contactBasis) << "</code>): " << (spans.empty() ? "none" : HtmlEscape(ListSpans(spans))) << ".</li>\n";
    }
    // Without a timeline the tracking and key items are left out, so the list never claims that no
    // key was pressed when that is unknown.
    if (inputs) {
        for (int side = 0; side < 2; ++side) {
            std::vector<std::string> spans;
            for (const auto& s : inputs->tracking[static_cast<std::size_t>(side)]) {
                spans.push_back(std::string(s.state == InputTimeline::Tracking::NotInitialised ? "not initialised " : "not confident ") +
                                Seconds(static_cast<double>(s.begin) / fps) + "–" + Seconds(static_cast<double>(s.end) / fps) + " s");
            }
            // Tracking lists only the troubled spans, so an empty list means good tracking
            // throughout. The spans are built from fixed words and times, so unlike the keys below
            // they need no escaping.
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

std::string LabelAlt(const RunFolder& run, const TraceDigest& trace) {
    std::ostringstream a;
    const int fps = run.manifest.fps;
    a << "<ul>\n";
    for (std::size_t i = 0; i < trace.layout.labels.size(); ++i) {
        const TraceDigest::Label& l = trace.labels[i];
        std::vector<std::string> items;
        // A mark has a start frame only, so each text is given with the time it appears and no
        // end.
        for (const auto& [f, text] : l.marks) items.push_back("“" + text + "” from " + Seconds(static_cast<double>(f) / fps) + " s");
        a << "<li><code>" << HtmlEscape(trace.layout.labels[i].path) << "</code>: " << l.changes << " texts; " << HtmlEscape(ListSpans(items)) << ".</li>\n";
    }
    a << "</ul>\n";
    return a.str();
}

} // namespace sonotouch
