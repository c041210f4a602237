/*
 * Turns what a study planned and what its runs left behind into the texts of its tables.
 * ReadManifestFacts fills a GatheredRun from a run folder's manifest and has to run before
 * StudyRunsCsv, or the version, frame and hash columns stay empty. StudyCsv and StudyRunsCsv build
 * a row as a list of cells, starting from or including the shared Who cells, and pass it to Row
 * for quoting and joining. ParticipantsTsv needs no gathered runs and joins its tab-separated
 * fields itself. The tables are returned as strings; writing them is the caller's part.
 */
#include "study/StudyTables.h"

#include "platform/assets/Sha256.h"
#include "runtime/output/DecimalText.h"
#include "runtime/session/RunSession.h"
#include "runtime/session/Runner.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

/// A CSV cell, quoted where it holds a comma, a quote or a line break.
std::string Cell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        // A quote inside a quoted cell is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Num(double v) { return FormatDecimal(v, 6); }
// No value gives an empty cell, which a reader can tell from a measured 0.
std::string Num(const std::optional<double>& v) { return v ? Num(*v) : std::string(); }

void Row(std::string& out, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ',';
        out += Cell(cells[i]);
    }
    out += '\n';
}

// The five cells that identify a run, in the order of the columns participant, session, condition,
// motion, seed; both CSV headers must keep that order. The run's condition must be a valid index
// into the study's conditions.
std::vector<std::string> Who(const Study& s, const PlannedRun& r) {
    return {r.participant, r.session ? std::to_string(*r.session) : std::string(), s.conditions[static_cast<std::size_t>(r.condition)].name,
            r.motion.name, std::to_string(r.seed)};
}

} // namespace

void ReadManifestFacts(const std::string& folder, GatheredRun& run) {
    std::ifstream in(fs::path(folder) / kManifestFile, std::ios::binary);
    if (!in) return;
    // With exceptions off, broken JSON yields a discarded value, which is not an object, so a
    // half-written manifest leaves `run` as it was, like a missing one.
    const nlohmann::json m = nlohmann::json::parse(in, nullptr, false);
    if (!m.is_object()) return;
    run.version = m.value("version", "");
    run.complete = m.value("complete", false);
    run.frames = m.value("frames", 0LL);
    run.framesRun = m.value("framesRun", 0LL);
    run.componentErrors = m.value("componentErrors", 0LL);
    const std::string scene = m.value("scene", ""), motion = m.value("motion", "");
    std::string lines;
    if (const auto inputs = m.find("inputs"); inputs != m.end() && inputs->is_array()) {
        for (const nlohmann::json& i : *inputs) {
            if (!i.is_object()) continue;
            const std::string file = i.value("file", "");
            // The key is looked up before the const operator[], which must not be used on an
            // absent key. A hash that is null or otherwise no string counts as empty, and the
            // input still gets its line below.
            const std::string sha = i.contains("sha256") && i["sha256"].is_string() ? i["sha256"].get<std::string>() : "";
            lines += sha + "  " + file + "\n";
            if (file == scene) run.sceneSha256 = sha;
            if (file == motion) run.motionSha256 = sha;
            // An overrides file is known by its folder: out/conditions/loud.json matches. The
            // scene is excluded because it may itself lie in a folder named conditions.
            if (fs::path(file).parent_path().filename() == "conditions" && file.ends_with(".json") && file != scene) run.overridesSha256 = sha;
        }
    }
    // The digest follows the manifest's order of inputs. Without inputs it stays empty instead of
    // becoming the hash of an empty text.
    if (!lines.empty()) run.inputsSha256 = Sha256Hex(lines);
}

std::string StudyCsv(const Study& s, const std::vector<GatheredRun>& runs) {
    std::string out;
    Row(out, {"participant", "session", "condition", "motion", "seed", "run", "hand", "first_contact", "contact_time", "contacts",
              "min_distance", "edge_cues", "first_edge_cue", "edge_time", "corner_cues", "first_corner_cue", "corner_time",
              "guidance_volume", "index_path", "trials", "trial_time"});
    for (const GatheredRun& g : runs) {
        // A run without measures has no row here; StudyRunsCsv still lists it.
        if (!g.measures) continue;
        for (std::size_t side = 0; side < 2; ++side) {
            const RunMeasures::Hand& h = g.measures->hands[side];
            if (!h.present) continue;
            const HandMeasures& m = h.summary;
            std::vector<std::string> cells = Who(s, *g.plan);
            // An empty basis or source list means the quantity was not measurable for this hand,
            // so its cells stay blank; a 0 would read as a measured absence.
            const bool contact = !m.contactBasis.empty();
            const bool edges = !m.edgeSources.empty(), corners = !m.cornerSources.empty();
            // The cells must match the header one for one. Trials and trial time belong to the run
            // and repeat on both hands' rows, so summing the column counts a two-handed run twice.
            cells.insert(cells.end(),
                         {g.plan->folder, side == 0 ? "left" : "right", contact ? Num(m.firstContact) : "", contact ? Num(m.contactTime) : "",
                          contact ? std::to_string(m.contactSpans.size()) : "", Num(m.minDistance),
                          edges ? std::to_string(m.edgeCues) : "", edges ? Num(m.firstEdgeCue) : "", edges ? Num(m.edgeTime) : "",
                          corners ? std::to_string(m.cornerCues) : "", corners ? Num(m.firstCornerCue) : "", corners ? Num(m.cornerTime) : "",
                          Num(h.guidanceVolume), Num(h.indexPath), std::to_string(g.measures->trials), Num(g.measures->trialTime)});
            Row(out, cells);
        }
    }
    return out;
}

std::string StudyRunsCsv(const Study& s, const std::vector<GatheredRun>& runs) {
    std::string out;
    Row(out, {"run", "participant", "session", "condition", "motion", "seed", "position", "folder", "status", "exit_code", "error",
              "seconds", "resumed", "version", "complete", "frames", "frames_run", "component_errors", "scene", "scene_sha256",
              "motion_file", "motion_sha256", "overrides_sha256", "inputs_sha256", "log"});
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const GatheredRun& g = runs[i];
        const PlannedRun& r = *g.plan;
        std::vector<std::string> cells{std::to_string(i + 1)};
        const std::vector<std::string> who = Who(s, r);
        cells.insert(cells.end(), who.begin(), who.end());
        // The version stands for the manifest's presence: without one, the completeness and frame
        // cells stay blank, not 0.
        const bool manifest = !g.version.empty();
        // Scene and motion paths come from the plan and their hashes from the manifest, so a run
        // that left no manifest still names its files. A position of 0 and a negative exit code
        // mean there is none, and give blanks.
        cells.insert(cells.end(), {r.position > 0 ? std::to_string(r.position) : "", r.folder, g.status.status,
                                   g.status.exitCode >= 0 ? std::to_string(g.status.exitCode) : "", g.status.error,
                                   FormatDecimal(g.status.seconds, 3), g.resumed ? "1" : "0", g.version,
                                   manifest ? (g.complete ? "1" : "0") : "", manifest ? std::to_string(g.frames) : "",
                                   manifest ? std::to_string(g.framesRun) : "", manifest ? std::to_string(g.componentErrors) : "",
                                   s.conditions[static_cast<std::size_t>(r.condition)].scene, g.sceneSha256, r.motion.path,
                                   g.motionSha256, g.overridesSha256, g.inputsSha256, g.log});
        Row(out, cells);
    }
    return out;
}

std::string ParticipantsTsv(const Study& s, const StudyPlan& plan) {
    std::string out = "participant_id\tsession\torder\torder_from\n";
    for (const ParticipantOrder& o : plan.orders) {
        std::string order;
        // Names are joined with commas inside one tab-separated field, as in "A,B,C".
        for (const int c : o.order) order += (order.empty() ? "" : ",") + s.conditions[static_cast<std::size_t>(c)].name;
        out += "sub-" + o.id + "\tses-" + std::to_string(o.session) + "\t" + order + "\t" + o.from + "\n";
    }
    return out;
}

} // namespace sonotouch
