/*
 * Builds the HTML report of one run as a single string. ReportHtml first gathers its inputs: the
 * trace digest, the hands' records, the measures derived from both, and the 3D view's files. It
 * then writes the page from top to bottom into one stream, with the small helpers here adding
 * table rows, figures and definitions. Parts whose data is absent mostly give way to a sentence
 * saying so. The data blocks and scripts come last, and the scripts must go out exactly as
 * PageScripts returns them, because the policy in the head names their hashes.
 */
#include "report/ReportPage.h"

#include "report/ChartData.h"
#include "report/ChartText.h"
#include "report/HandMeasures.h"
#include "report/HandRecords.h"
#include "report/InputTimeline.h"
#include "report/PageAssets.h"
#include "report/PageScaffold.h"
#include "report/PageText.h"
#include "report/Thinning.h"
#include "report/TraceDigest.h"
#include "report/ViewData.h"

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace sonotouch {

namespace {

// An empty value reads as "never", so use this only where empty means that the event did not
// happen; data that was not recorded needs other words, as Summary's lambdas give it.
std::string Optional(const std::optional<double>& s) { return s ? Seconds(*s) : "never"; }

// The value is escaped here, so callers pass plain text. The name goes out as it is and must be a
// literal that is valid HTML.
void Fact(std::ostringstream& h, const char* name, const std::string& value) {
    h << "<tr><th scope=\"row\">" << name << "</th><td>" << HtmlEscape(value) << "</td></tr>\n";
}

// The title is escaped, but `alt` is inserted as finished HTML, so whoever builds it must escape
// run data in it. The id forms the element ids chart-, title- and alt- that the aria attributes
// point to, so it must be unique within the page.
void Figure(std::ostringstream& h, const char* id, const std::string& title, const std::string& alt) {
    h << "<figure class=\"chart\" id=\"chart-" << id << "\" aria-labelledby=\"title-" << id << "\" aria-describedby=\"alt-" << id << "\">\n"
      << "<figcaption class=\"visually-hidden\" id=\"title-" << id << "\"><strong>" << HtmlEscape(title) << "</strong></figcaption>\n"
      << "<div class=\"view\" role=\"img\" aria-label=\"" << HtmlEscape(title) << " (chart; text alternative below)\" data-chart=\"" << id << "\"></div>\n"
      << "<details id=\"alt-" << id << "\"><summary>Text alternative</summary>\n" << alt << "</details>\n</figure>\n";
}


// The measure's name links to "#def-" plus the id, so each id used here needs a matching dt in
// Definitions or its link leads nowhere. Cells are in hand order, 0 for left and 1 for right, and
// are escaped here.
void SummaryRow(std::ostringstream& h, const char* id, const char* name, const std::array<std::string, 2>& cells) {
    h << "<tr data-measure=\"" << id << "\"><th scope=\"row\"><a href=\"#def-" << id << "\">" << name << "</a></th>";
    for (int side = 0; side < 2; ++side) {
        h << "<td class=\"num\" data-hand=\"" << (side == 0 ? "left" : "right") << "\">" << HtmlEscape(cells[static_cast<std::size_t>(side)]) << "</td>";
    }
    h << "</tr>\n";
}

// Each row is made by `both`, which runs one formatter on the two hands. The lambdas around the
// formatters decide what a cell says when there is no figure, so that a missing recording is not
// shown as a zero.
void Summary(std::ostringstream& h, const std::array<HandMeasures, 2>& hands) {
    auto both = [&](auto f) { return std::array<std::string, 2>{f(hands[0]), f(hands[1])}; };
    // An empty basis means there was nothing to read contact from. Without this test such a hand
    // would show 0 contacts and "never", as if it had been watched and had touched nothing.
    auto contact = [](const HandMeasures& m, auto f) { return m.contactBasis.empty() ? std::string("not recorded") : f(m); };
    h << "<table id=\"summary\" class=\"summary\">\n<caption>Exploration per hand (times in seconds from the run's start)</caption>\n"
      << "<thead><tr><th scope=\"col\">measure</th><th scope=\"col\">left hand</th><th scope=\"col\">right hand</th></tr></thead>\n<tbody>\n";
    SummaryRow(h, "contact-basis", "contact read from", both([](const HandMeasures& m) { return m.contactBasis.empty() ? std::string("nothing in this run") : m.contactBasis; }));
    SummaryRow(h, "first-contact", "time to first contact (s)", both([&](const HandMeasures& m) { return contact(m, [](const HandMeasures& x) { return Optional(x.firstContact); }); }));
    SummaryRow(h, "contact-time", "total time in contact (s)", both([&](const HandMeasures& m) { return contact(m, [](const HandMeasures& x) { return Seconds(x.contactTime); }); }));
    SummaryRow(h, "contacts", "contacts", both([&](const HandMeasures& m) { return contact(m, [](const HandMeasures& x) { return std::to_string(x.contactSpans.size()); }); }));
    SummaryRow(h, "min-distance", "nearest distance (m)", both([](const HandMeasures& m) { return m.minDistance ? Number(*m.minDistance) : std::string("not recorded"); }));
    // A hand without a source of this kind gets "no such sound", which tells it apart from a hand
    // whose sounds exist but had no onset and so show 0 or "never".
    auto cue = [](const std::vector<std::string>& sources, const std::string& value) { return sources.empty() ? std::string("no such sound") : value; };
    SummaryRow(h, "edge-cues", "edge cues", both([&](const HandMeasures& m) { return cue(m.edgeSources, std::to_string(m.edgeCues)); }));
    SummaryRow(h, "first-edge-cue", "time to first edge cue (s)", both([&](const HandMeasures& m) { return cue(m.edgeSources, Optional(m.firstEdgeCue)); }));
    // Here an empty time means there was no record to count frames from, so it reads "not
    // recorded" where the first cue's time would read "never". The check on the sources still
    // comes first.
    auto near = [&](const std::vector<std::string>& sources, const std::optional<double>& t) {
        return cue(sources, t ? Seconds(*t) : std::string("not recorded"));
    };
    SummaryRow(h, "edge-time", "time near edges (s)", both([&](const HandMeasures& m) { return near(m.edgeSources, m.edgeTime); }));
    SummaryRow(h, "corner-cues", "corner cues", both([&](const HandMeasures& m) { return cue(m.cornerSources, std::to_string(m.cornerCues)); }));
    SummaryRow(h, "first-corner-cue", "time to first corner cue (s)", both([&](const HandMeasures& m) { return cue(m.cornerSources, Optional(m.firstCornerCue)); }));
    SummaryRow(h, "corner-time", "time near corners (s)", both([&](const HandMeasures& m) { return near(m.cornerSources, m.cornerTime); }));
    h << "</tbody>\n</table>\n";
}

// The text is fixed and restates rules that the code applies elsewhere, such as the union of
// audible spans in ReadCues and the durations in TrialsOf. A change to one of those rules has to
// be made here as well, and the def- ids must stay equal to the ids passed to SummaryRow.
void Definitions(std::ostringstream& h) {
    h << "<h3>How each figure is computed</h3>\n<dl class=\"definitions\">\n"
         "<dt id=\"def-contact-basis\">contact read from</dt><dd>A hand is <em>in contact</em> in a frame when its row of <code>hands.csv</code> "
         "has <code>contact</code> 1: a bone capsule of the hand overlaps a collider of the explored shape, measured by the engine the same way "
         "for every condition. A run made before <code>hands.csv</code> was written: when the distance the condition publishes for that hand "
         "(a shared value <code>var.&lt;name&gt;</code> whose name has <code>dis</code> in it and says the hand: <code>_l</code>/<code>_r</code>, "
         "<code>left</code>/<code>right</code>) is at or below 0; without one, contact is not recorded.</dd>\n"
         "<dt id=\"def-first-contact\">time to first contact</dt><dd>The time (frame / fps) of the first frame in contact; “never” when none is.</dd>\n"
         "<dt id=\"def-contact-time\">total time in contact</dt><dd>The number of frames in contact divided by the fps.</dd>\n"
         "<dt id=\"def-contacts\">contacts</dt><dd>The number of runs of consecutive frames in contact.</dd>\n"
         "<dt id=\"def-min-distance\">nearest distance</dt><dd>The smallest <code>distance</code> of the hand's rows of <code>hands.csv</code>: "
         "its nearest fingertip's signed distance to the shape's surface in metres, negative inside.</dd>\n"
         "<dt id=\"def-edge-cues\">edge cues</dt><dd>Onsets of the hand's edge sounds (sources whose name has <code>edge</code> in it and says the hand): "
         "frames with a start request (<code>.starts</code> above 0) in which that source was not already playing in the frame before "
         "(the <code>edge_cue</code> rows of <code>events.tsv</code>, or the trace's columns in a run without it). "
         "Under <code>\"playWhilePlaying\": \"restart\"</code> every frame with a start request counts, since each restarts the sound.</dd>\n"
         "<dt id=\"def-first-edge-cue\">time to first edge cue</dt><dd>The time of the first such frame.</dd>\n"
         "<dt id=\"def-corner-cues\">corner cues</dt><dd>As edge cues, for sources with <code>corner</code> in their name.</dd>\n"
         "<dt id=\"def-first-corner-cue\">time to first corner cue</dt><dd>The time of the first corner cue.</dd>\n"
         "<dt id=\"def-edge-time\">time near edges</dt><dd>The frames in which any of the hand's edge sounds is audible (the <code>audible</code> "
         "rows of <code>events.tsv</code>: playing at a volume above 0), divided by the fps: the time the condition tells the hand it is near an "
         "edge; not recorded in a run without <code>events.tsv</code>.</dd>\n"
         "<dt id=\"def-corner-time\">time near corners</dt><dd>The same for the hand's corner sounds.</dd>\n"
         "<dt id=\"def-trials\">trials</dt><dd>The space bar starts and stops the trial timer: presses 1, 3, 5, … start a trial, the next press stops it. "
         "The table is <code>trials.csv</code>: a trial holds the frames from its start press to the one before its stop press (its duration is "
         "their number divided by the fps), and what each hand did within it; its <code>first_contact</code> is seconds from the trial's start. "
         "A run without <code>trials.csv</code>: the duration is what the timer holds after the stop, the time of the frame before the stopping "
         "press minus the time of the starting press's frame. A trial still running when the run ends runs to the last frame.</dd>\n"
         "<dt id=\"def-errors\">component errors</dt><dd>Failing component calls as the run counted them (<code>run.json</code>), and the distinct "
         "failures of <code>errors.log</code>.</dd>\n</dl>\n";
}

/// The rows of trials.csv as the run wrote them, its columns named as there.
void TrialsTable(std::ostringstream& h, const HandRecords& records) {
    // A header without rows still counts as a present file, so the run is known to have had no
    // trial. This differs from a folder without trials.csv, which ReportHtml handles itself.
    if (records.trials.empty()) {
        h << "<p>No trial (trials.csv has no rows: the space bar was not pressed).</p>\n";
        return;
    }
    h << "<div class=\"wide\"><table id=\"trials-table\">\n<caption>trials.csv (times in seconds)</caption>\n<thead><tr>";
    for (const std::string& c : records.trialColumns) h << "<th scope=\"col\">" << HtmlEscape(c) << "</th>";
    h << "</tr></thead>\n<tbody>\n";
    for (const auto& row : records.trials) {
        h << "<tr>";
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Indexing the columns by cell is in range because ReadTrials rejects rows whose width
            // differs from the header's.
            const std::string& name = records.trialColumns[i];
            std::string cell = row[i];
            char* end = nullptr;
            // The end pointer shows whether the number fills the whole cell. An empty cell, or one
            // such as "3 left", fails the test below and keeps its text.
            const double v = std::strtod(row[i].c_str(), &end);
            // Times as the rest of the page writes them; other cells as the run wrote them.
            if (!row[i].empty() && end == row[i].c_str() + row[i].size()) {
                // Columns are chosen by the end of their name, so one called first_contact with
                // the cell 1.13333 shows 1.133. A new column gets this format just by ending in
                // one of these words, and must then be in seconds.
                if (name.ends_with("time") || name.ends_with("duration") || name.ends_with("first_contact")) cell = Seconds(v);
                else if (name.ends_with("distance")) cell = Number(v);
            }
            h << "<td class=\"num\">" << HtmlEscape(cell) << "</td>";
        }
        h << "</tr>\n";
    }
    h << "</tbody>\n</table></div>\n";
}

// Builds the list that stands in for the distance chart. The figures come from the measures and
// not from the chart's thinned line, so they agree with the summary table.
std::string DistanceAlt(const HandRecords& records, const std::array<HandMeasures, 2>& hands) {
    std::ostringstream a;
    a << "<ul>\n";
    for (std::size_t side = 0; side < 2; ++side) {
        const char* name = side == 0 ? "left" : "right";
        // A hand without rows is named as absent, because "never measured" below is meant for a
        // hand that has rows but no distance in them.
        if (!records.hands[side].present) {
            a << "<li>" << name << " hand: not in this run.</li>\n";
            continue;
        }
        a << "<li>" << name << " hand: nearest fingertip distance (hands.csv <code>distance</code>) "
          << (hands[side].minDistance ? "at least " + Number(*hands[side].minDistance) + " m" : std::string("never measured"))
          << "; " << hands[side].contactSpans.size() << " contacts.</li>\n";
    }
    a << "</ul>\n";
    return a.str();
}

} // namespace

// The order of the first steps matters: the digest gives the frame count that the records and the
// view files are read against, and the measures need both the trace and the records. Nothing is
// caught here, so an InputError from a malformed hands.csv, for example, leaves the caller without
// a page.
std::string ReportHtml(const RunFolder& run) {
    const TraceDigest trace = DigestRunTrace(run);
    const TraceLayout& layout = trace.layout;
    const ManifestFacts& m = run.manifest;
    // Taken from the trace's digest and not from the manifest's planned number. ReadHandRecords
    // requires exactly this many rows of each hand that has any, and the bucket size and the
    // fallback trials are worked out from it too.
    const long long frames = trace.frames;
    const HandRecords records = ReadHandRecords(run.dir, frames, m.fps);
    const std::array<HandMeasures, 2> hands = MeasureHands(trace, records, m.fps);
    const std::optional<InputTimeline>& inputs = run.inputs;
    const long long bucket = BucketFrames(frames);
    // Only the heading and the page title fall back to "run"; the condition row of the facts table
    // shows the scene name as it is, even if empty.
    const std::string title = run.sceneName.empty() ? std::string("run") : run.sceneName;
    const ViewFiles view = ReadViewFiles(run.dir, frames);

    std::ostringstream h;
    // The policy stands in the head before the style and the scripts, since a policy given in a
    // meta element does not cover content that comes before it. It must be made for the same
    // script name as the scripts at the end of the body.
    h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"" << ContentSecurityPolicy("report.js") << "\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<title>" << HtmlEscape(title) << " — sonotouch run report</title>\n"
      << "<style>\n" << PageAssetBytes("report.css") << "</style>\n</head>\n<body>\n";

    h << "<header>\n<h1>Run report: " << HtmlEscape(title) << "</h1>\n";
    if (!run.description.empty()) h << "<p class=\"description\">" << HtmlEscape(run.description) << "</p>\n";
    // An incomplete run is still reported in full, for the frames it has; the note gives the
    // frames run against those planned.
    if (!m.complete) {
        h << "<p class=\"note\"><strong>An incomplete run</strong>: stopped by " << HtmlEscape(m.stoppedBy.empty() ? "a signal" : m.stoppedBy)
          << " after " << m.framesRun << " of " << m.frames << " frames.</p>\n";
    }
    h << "<table class=\"facts\">\n";
    Fact(h, "condition", run.sceneName);
    Fact(h, "scene", m.scene);
    Fact(h, "motion", m.motion);
    Fact(h, "seed", m.seed);
    Fact(h, "fps", std::to_string(m.fps));
    Fact(h, "duration", Number(m.duration) + " s (" + std::to_string(m.framesRun) + " of " + std::to_string(m.frames) + " frames run)");
    Fact(h, "program version", "sonotouch " + m.version);
    std::string command;
    // The words are joined by single spaces for reading. No quotes are added, so the line does not
    // show where an argument that holds a space begins or ends.
    for (const std::string& c : m.command) command += (command.empty() ? "" : " ") + c;
    Fact(h, "command", command);
    Fact(h, "local time of the run", m.now);
    h << "</table>\n</header>\n";

    // The 3D view beside the player, the strip and the charts, at the same cursor: all of them
    // in one column so that their time axes still line up.
    if (view.present) h << "<main>\n<div class=\"over-time with-view\">\n<div class=\"charts\">\n";
    h << "<div class=\"player\"><label for=\"player\"><strong>Audio</strong> (audio.wav; click a chart to seek)</label>\n";
    // Both branches write an element with the id "player", because the label above refers to it;
    // without audio it merely has no source.
    if (run.hasAudio) {
        h << "<audio id=\"player\" controls preload=\"metadata\" src=\"audio.wav\"></audio>\n";
    } else {
        h << "<audio id=\"player\" controls preload=\"none\"></audio><p class=\"note\">This folder holds no audio.wav.</p>\n";
    }
    // The time range every chart shows: a brush on the whole run's strip, or typed in.
    h << "<div class=\"zoom\">\n<div class=\"view\" data-zoom=\"true\" role=\"img\" aria-label=\"The whole run, each hand's contact and the key presses: "
         "drag across it to show that time in every chart, double-click for the whole run\"></div>\n"
         "<p class=\"zoom-controls\"><label>Charts from <input id=\"zoom-from\" type=\"number\" min=\"0\" step=\"any\" value=\"0\"> s</label> "
         "<label>to <input id=\"zoom-to\" type=\"number\" min=\"0\" step=\"any\" value=\""
      << Number(frames > 0 ? static_cast<double>(frames) / m.fps : 0.0)
      << "\"> s</label> <button type=\"button\" id=\"zoom-whole\">Whole run</button> "
         "<span class=\"note\">(or drag across the strip above)</span></p>\n</div>\n</div>\n";

    // The main element opens in exactly one of two places: before the player when there is a 3D
    // view, so that player and charts share a column, or here, after the player, when there is
    // none. The single closing tag near the end serves both cases.
    if (!view.present) h << "<main>\n";
    h << "<h2>Over time</h2>\n<p class=\"note\">";
    // A bucket of one frame means that nothing was thinned. Otherwise the text states what the
    // thinning keeps, so it has to follow any change in how the chart data is reduced.
    if (bucket == 1) {
        h << "The charts show every frame of the trace.";
    } else {
        h << "The charts show the trace thinned to about " << kChartBuckets << " pieces per lane (buckets of " << bucket
          << " frames): every change of a source's playing state and every start request are kept; a volume shows its "
             "loudest value within a bucket, a value line each bucket's first, lowest, highest and last value, the colour strip "
             "each bucket's first colour, and label lanes at most " << kLabelMarks << " texts. The summary and the text "
             "alternatives use every frame.";
    }
    h << "</p>\n";
    if (!view.present) h << "<p class=\"note\" id=\"no-view\">" << HtmlEscape(view.note) << "</p>\n";
    // The lane is drawn only if the trace's layout has shared values; otherwise a sentence takes
    // its place, so that the reader does not take the gap for a failed chart.
    if (!layout.values.empty()) {
        Figure(h, "values", "Published values", ValuesAlt(trace));
    } else {
        h << "<p class=\"note\">This condition publishes no distance or other shared value, and the scene traces no component field.</p>\n";
    }
    // The test is for the file and not for its rows. With a hands.csv that holds one hand or none
    // the figure is still there, and DistanceAlt names the hands that are missing.
    if (records.hasHands) {
        Figure(h, "distance", "Nearest distance to the shape", DistanceAlt(records, hands));
    } else {
        h << "<p class=\"note\" id=\"no-hands\">This folder has no hands.csv (a run made before the hands were recorded): each hand's "
             "contact is read from the distance the condition publishes, where it publishes one, and the nearest distance is not shown.</p>\n";
    }
    // One audible source is enough for the chart. The text from InaudibleSources follows in either
    // case, so it must read well both after a figure and after the sentence that replaces it.
    const bool anyAudible = std::any_of(trace.sources.begin(), trace.sources.end(), [](const auto& s) { return s.Audible(); });
    if (anyAudible) Figure(h, "audio", "Audio sources", AudioAlt(run, trace));
    else h << "<p class=\"note\">No audio source is audible in this run (none plays at a volume above 0).</p>\n";
    h << InaudibleSources(trace);
    if (!layout.renderers.empty()) Figure(h, "colour", "Shape colour", ColourAlt(run, trace));
    // Written in every report, since contact comes from the measures and not from the motion.
    // `inputs` may be empty here, and the note after it then explains why tracking and keys are
    // missing.
    Figure(h, "input", "Contact, tracking and keys", InputAlt(run, hands, inputs));
    if (!inputs) {
        h << "<p class=\"note\">Tracking spans and key presses are not shown: " << HtmlEscape(run.motionNote)
          << " (the trace does not hold them; they come from the run's motion file).</p>\n";
    }
    if (!layout.labels.empty()) Figure(h, "labels", "Label texts", LabelAlt(run, trace));
    if (view.present) {
        // Closes the charts column, so the view becomes its neighbour within the outer div. That
        // outer div is closed after the aside, and both closings depend on the same view.present
        // test that opened them.
        h << "</div>\n";
        // The slider counts frames and not seconds: a run of 600 frames gives a maximum of 599.
        // The lower bound of 0 keeps a run without frames from writing -1.
        h << "<aside class=\"view3d\" aria-labelledby=\"view3d-title\">\n<h3 id=\"view3d-title\">Shape and hands</h3>\n"
             "<div id=\"view3d\" class=\"view3d-canvas\" role=\"img\" aria-label=\"The shape and both hands at the cursor's frame, "
             "drawn from scene.glb and capsules.bin: drag to turn, scroll to zoom\"></div>\n"
             "<p class=\"view3d-controls\"><label>Time <input id=\"view3d-time\" type=\"range\" min=\"0\" max=\""
          << std::max<long long>(0, frames - 1) << "\" step=\"1\" value=\"0\"></label> <output id=\"view3d-at\">0.000 s</output></p>\n"
             "<p class=\"view3d-controls\">View: <button type=\"button\" data-camera=\"front\">front</button> "
             "<button type=\"button\" data-camera=\"top\">top</button> <button type=\"button\" data-camera=\"hand\">hand</button></p>\n"
             "<p class=\"note\">Fingertips are dark dots, yellow while their tone plays; edge (orange) and corner (green) cues flash "
             "at the fingertip nearest the shape; a hand that is not confident is faded. Shapes show their traced colour unlit. "
             "Drawn with " << ViewLibraryVersion() << ".</p>\n</aside>\n</div>\n";
    }

    h << "<h2>Summary</h2>\n";
    Summary(h, hands);
    h << "<h3 id=\"trials\">Trials (space bar timer)</h3>\n";
    // The table below is shown even if no component keeps a timer, so this note says that its
    // trials only follow from the key presses.
    if (run.timerObjects.empty()) {
        h << "<p class=\"note\">No component of this scene keeps a trial timer; the trials below are those the space bar "
             "would time.</p>\n";
    }
    // The trials have three possible origins, tried in order: the rows the run wrote, then the
    // space presses replayed from the motion, and if neither exists, the reason why the motion
    // could not be read. Recorded rows win because they also tell what each hand did within a
    // trial.
    if (records.hasTrials) {
        TrialsTable(h, records);
    } else if (!inputs) {
        h << "<p class=\"note\">Not known: " << HtmlEscape(run.motionNote) << ".</p>\n";
    } else {
        const std::vector<Trial> trials = TrialsOf(inputs->keys, frames, m.fps);
        if (trials.empty()) {
            h << "<p>No space bar press.</p>\n";
        } else {
            h << "<table id=\"trials-table\">\n<thead><tr><th scope=\"col\">trial</th><th scope=\"col\">started (s)</th><th scope=\"col\">stopped (s)</th>"
                 "<th scope=\"col\">duration (s)</th></tr></thead>\n<tbody>\n";
            for (std::size_t i = 0; i < trials.size(); ++i) {
                const Trial& t = trials[i];
                // The duration is not the difference of the two times beside it, as it ends one
                // frame before the stop press. Frames 60 and 180 at 60 fps show 1.000, 3.000 and
                // 1.983. A negative stop frame marks a trial that no press ended, so it gets words
                // instead of a time.
                h << "<tr><td class=\"num\">" << i + 1 << "</td><td class=\"num\">" << Seconds(static_cast<double>(t.startFrame) / m.fps)
                  << "</td><td class=\"num\">" << (t.stopFrame < 0 ? std::string("running at the end") : Seconds(static_cast<double>(t.stopFrame) / m.fps))
                  << "</td><td class=\"num\">" << Seconds(t.duration) << "</td></tr>\n";
            }
            h << "</tbody>\n</table>\n";
        }
    }
    h << "<h3 id=\"errors\">Component errors</h3>\n<p>" << m.componentErrors << " failing component calls";
    if (m.componentErrors > 0) h << " (" << m.unexpectedComponentErrors << " not expected by the scene)";
    h << ".</p>\n";
    // Blank lines are dropped before the list is opened, so a log of nothing but blank lines does
    // not leave an empty list in the page.
    std::vector<std::string> lines;
    for (const std::string& l : run.errorLines) if (!l.empty()) lines.push_back(l);
    if (!lines.empty()) {
        h << "<ul id=\"error-lines\">\n";
        for (const std::string& l : lines) h << "<li><code>" << HtmlEscape(l) << "</code></li>\n";
        h << "</ul>\n";
    }
    // These are the opposite case to the errors above: failures that were expected and did not
    // come. They are listed even when the run counted no error at all.
    for (const std::string& e : m.expectedErrorsMissing) h << "<p>Expected but did not happen: <code>" << HtmlEscape(e) << "</code></p>\n";
    // Must be part of the page, because each row of the summary table links to an entry in it.
    Definitions(h);

    h << "<h2>Files of this run</h2>\n<ul class=\"links\">\n";
    struct Link {
        const char* file;
        const char* what;
        bool always; // listed even when absent, as the run writes it
    };
    // The names serve as link targets relative to the page, so the links work only while the
    // report lies in the run's folder. They are also written without escaping, which suits fixed
    // names like these but not names taken from the run.
    const Link files[] = {{"trace.csv", "the trace, one row per frame", true}, {"hands.csv", "the hands, one row per frame and hand", false},
                          {"events.tsv", "the events (events.json describes its columns)", false}, {"trials.csv", "the trials, one row each", false},
                          {"capsules.bin", "the hands' bones and capsules per frame, for the 3D view", false},
                          {"scene.glb", "the scene's shapes (binary glTF), for the 3D view", false},
                          {"debug.log", "the components' debug log", true}, {"scene.json", "the scene after scene start", true},
                          {"run.json", "the run manifest", true}, {"errors.log", "component errors", true}, {"audio.wav", "the audio", true}};
    for (const Link& f : files) {
        // Given to exists() so that a file system error does not throw and end the report; an
        // optional file that cannot be looked up is then left out like an absent one.
        std::error_code ec;
        // Runs made before the hands' records were written have none of them.
        if (!f.always && !std::filesystem::exists(std::filesystem::path(run.dir) / f.file, ec)) continue;
        h << "<li><a href=\"" << f.file << "\">" << f.file << "</a>: " << f.what << "</li>\n";
    }
    h << "</ul>\n<p class=\"note\">" << run.debugLogLines << " debug log lines. Charts drawn with " << ChartLibraryVersions()
      << ", inlined in this page.</p>\n</main>\n";

    // The data blocks stand before the scripts because inline scripts run as soon as they are
    // parsed and would not find elements further down. Their types are not executable, so the
    // policy needs no hash for them, but the text must not contain a closing script tag, which
    // JsonSafe prevents by replacing each '<'.
    h << "<script type=\"application/json\" id=\"report-data\">" << JsonSafe(ChartDataJson(run, trace, records, hands, inputs)) << "</script>\n";
    if (view.present) {
        // The two binary files need no such escaping: base64 uses only letters, digits, '+', '/'
        // and '=', so no tag can appear in it. It makes them about a third larger, as 3 bytes
        // become 4 characters.
        h << "<script type=\"application/json\" id=\"view-data\">" << JsonSafe(ViewDataJson(trace)) << "</script>\n"
          << "<script type=\"application/octet-stream\" id=\"view-glb\">" << Base64(view.glb) << "</script>\n"
          << "<script type=\"application/octet-stream\" id=\"view-capsules\">" << Base64(view.capsules) << "</script>\n";
    }
    // The text goes directly between the tags. Even one added space or newline would change its
    // hash, and the browser would then refuse to run it. The order of the list is kept as well,
    // with the page's own script last, after the libraries.
    for (const InlineText& script : PageScripts("report.js")) h << "<script>" << script.text << "</script>\n";
    h << "</body>\n</html>\n";
    return h.str();
}

} // namespace sonotouch
