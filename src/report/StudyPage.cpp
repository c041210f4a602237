/*
 * Renders a study as one HTML page with its styles, scripts and data inlined. WriteStudyHtml takes
 * the complete text from StudyHtml and hands it to WriteWholeFile. StudyHtml writes headings,
 * selectors and the table of failed runs as escaped markup, and DataJson supplies the chart data
 * as a JSON block. The selectors carry plain indices into that block, so markup and JSON have to
 * list groups and measures in the same order.
 */
#include "report/StudyPage.h"

#include "platform/assets/WholeFileWriter.h"
#include "report/PageAssets.h"
#include "report/PageScaffold.h"
#include "report/PageText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace sonotouch {

namespace {

using ojson = nlohmann::ordered_json;

// Gives one [frame, value] pair per point and writes NaN or infinity as null, since JSON has no
// number for them: (12, 0.5), (13, NaN) becomes [[12,0.5],[13,null]]. The point stays in the list,
// so a gap keeps its frame.
ojson Line(const std::vector<std::pair<long long, float>>& points) {
    ojson out = ojson::array();
    for (const auto& [frame, v] : points) out.push_back({frame, std::isfinite(v) ? ojson(v) : ojson()});
    return out;
}

// Keys come out in the order they are set here, because ojson keeps insertion order; plain
// nlohmann::json would sort them by name.
std::string DataJson(const StudyPageData& d) {
    ojson j;
    j["conditions"] = d.conditions;
    ojson groups = ojson::array();
    for (const StudyPageData::Group& g : d.groups) {
        ojson lanes = ojson::array();
        for (const StudyPageData::Lane& l : g.lanes) {
            ojson lane{{"condition", l.condition}, {"folder", l.folder}, {"audio", l.hasAudio}, {"frames", l.frames}, {"fps", l.fps}};
            // Index 0 is the left hand and 1 the right in the four per-hand arrays; the JSON names
            // them by key instead, so whoever fills the arrays must keep that order.
            for (std::size_t side = 0; side < 2; ++side) {
                const char* hand = side == 0 ? "left" : "right";
                lane["distance"][hand] = Line(l.distance[side]);
                lane["volume"][hand] = Line(l.volume[side]);
                lane["edge"][hand] = l.edge[side];
                lane["corner"][hand] = l.corner[side];
            }
            lanes.push_back(std::move(lane));
        }
        groups.push_back({{"title", g.title}, {"lanes", std::move(lanes)}});
    }
    j["groups"] = std::move(groups);
    j["measures"] = d.measures;
    ojson points = ojson::array();
    for (const StudyPageData::Point& p : d.points) {
        ojson values = ojson::array();
        // An absent measure and a non-finite one both become null instead of being left out, so
        // values[i] still belongs to measures[i]: {0.5, nullopt, inf} gives [0.5,null,null].
        for (const auto& v : p.values) values.push_back(v && std::isfinite(*v) ? ojson(*v) : ojson());
        points.push_back({{"condition", p.condition}, {"motion", p.motion}, {"participant", p.participant}, {"hand", p.hand},
                          {"folder", p.folder}, {"seed", p.seed}, {"values", std::move(values)}});
    }
    j["points"] = std::move(points);
    return j.dump();
}

} // namespace

std::string StudyHtml(const StudyPageData& d) {
    std::ostringstream h;
    const std::string title = d.name.empty() ? std::string("study") : d.name;
    h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"" << ContentSecurityPolicy("study.js") << "\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<title>" << HtmlEscape(title) << " — sonotouch study</title>\n"
      << "<style>\n" << PageAssetBytes("report.css") << PageAssetBytes("study.css") << "</style>\n</head>\n<body>\n";
    h << "<header>\n<h1>Study: " << HtmlEscape(title) << "</h1>\n";
    if (!d.description.empty()) h << "<p class=\"description\">" << HtmlEscape(d.description) << "</p>\n";
    std::size_t runs = 0;
    for (const StudyPageData::Group& g : d.groups) runs += g.lanes.size();
    h << "<p>" << d.conditions.size() << " conditions, " << runs << " finished runs in " << d.groups.size()
      << " groups of one motion; <a href=\"study.csv\">study.csv</a>, <a href=\"study-runs.csv\">study-runs.csv</a>.</p>\n</header>\n<main>\n";

    h << "<h2>Conditions side by side</h2>\n"
         "<p class=\"note\">Each lane is one condition on the same motion: each hand's nearest distance to the shape (hands.csv), "
         "the loudest guidance volume of each hand, and ticks where an edge or corner sound was started. Every player moves the one "
         "cursor; a click on a lane seeks every player to that time.</p>\n";
    h << "<p><label for=\"group\">Motion</label> <select id=\"group\">\n";
    // The option's value is the group's index in d.groups, which is also its place in the JSON's
    // groups array; sorting or skipping here would select the wrong one.
    for (std::size_t i = 0; i < d.groups.size(); ++i) {
        h << "<option value=\"" << i << "\">" << HtmlEscape(d.groups[i].title) << "</option>\n";
    }
    h << "</select></p>\n<div id=\"lanes\"></div>\n";

    h << "<h2>Measures across motions</h2>\n<p><label for=\"measure\">Measure</label> <select id=\"measure\">\n";
    for (std::size_t i = 0; i < d.measures.size(); ++i) {
        h << "<option value=\"" << i << "\">" << HtmlEscape(d.measures[i]) << "</option>\n";
    }
    h << "</select> <span class=\"note\">(one point per run and hand, by condition; definitions: docs/analysis.md)</span></p>\n"
         "<figure class=\"chart\" id=\"chart-measures\"><div class=\"view\" data-chart=\"measures\" role=\"img\" "
         "aria-label=\"The chosen measure of every run and hand, one strip per condition\"></div></figure>\n";

    if (!d.failed.empty()) {
        h << "<h2>Runs that did not finish</h2>\n<table id=\"failed\">\n<thead><tr><th scope=\"col\">run</th><th scope=\"col\">status</th>"
             "<th scope=\"col\">error</th></tr></thead>\n<tbody>\n";
        for (const auto& f : d.failed) {
            h << "<tr><td><code>" << HtmlEscape(f[0]) << "</code></td><td>" << HtmlEscape(f[1]) << "</td><td>" << HtmlEscape(f[2]) << "</td></tr>\n";
        }
        h << "</tbody>\n</table>\n";
    }
    h << "<p class=\"note\">Charts drawn with " << ChartLibraryVersions() << ", inlined in this page.</p>\n</main>\n";
    // Inside a script element entities are not decoded, and a closing script tag ends the element
    // even within a JSON string, so this text goes through JsonSafe and not HtmlEscape. The block
    // stands before the scripts, so it is already parsed when they run.
    h << "<script type=\"application/json\" id=\"study-data\">" << JsonSafe(DataJson(d)) << "</script>\n";
    for (const InlineText& script : PageScripts("study.js")) h << "<script>" << script.text << "</script>\n";
    h << "</body>\n</html>\n";
    return h.str();
}

// The page is built completely in memory before WriteWholeFile is called, so an exception while
// building it comes before any output.
std::string WriteStudyHtml(const std::string& dir, const StudyPageData& data) {
    const std::string path = (std::filesystem::path(dir) / "study.html").string();
    WriteWholeFile(path, StudyHtml(data));
    return path;
}

} // namespace sonotouch
