/*
 * Reads a study's JSON file into a Study and reports a wrong value at the place in the file where
 * it stands. ReadStudyFile goes through the members in a fixed order, because later ones lean on
 * earlier ones: the duration's limit needs the fps, participants refer to conditions, and listed
 * runs refer to both. Relative paths start from the study file's folder and are stored as absolute
 * ones. Conditions and participants are referred to by their index, so neither list may be
 * reordered after it is read.
 */
#include "study/StudyFile.h"

#include "platform/assets/DataDir.h"
#include "platform/base/Errors.h"
#include "runtime/scene/JsonSource.h"
#include "runtime/session/NearestName.h"
#include "runtime/session/Runner.h"
#include "study/StudyNames.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <glob.h>
#include <map>
#include <set>

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

// ReadStudyFile hands this list to OnlyKeys before it reads any member, so a new member has to be
// added here as well.
constexpr std::string_view kStudyKeys[] = {"name",   "description", "conditions", "motions", "seeds",        "fps",
                                           "duration", "now",       "timeout",    "order",   "participants", "runs"};

// Removes "." and ".." from the text alone, without following symbolic links. Two spellings such
// as "a/../b.json" and "b.json" thus give the same string, which the comparison of paths in
// Motions relies on.
std::string Absolute(const fs::path& p) { return fs::absolute(p).lexically_normal().string(); }

// Takes only what JSON parsed as an unsigned integer, so -1 and 1.0 are refused, and large seeds
// never pass through a double, which would round them above 2^53.
std::uint64_t Seed(const JsonNode& j) {
    if (!j.value().is_number_unsigned()) j.Fail("a whole number from 0 to 18446744073709551615");
    return j.value().get<std::uint64_t>();
}

std::vector<StudyMotion> Motions(const JsonNode& list, const std::string& folder) {
    if (!list.IsArray() || list.size() == 0) list.Fail("a list of motion files or globs (\"../motions/*.json\")");
    std::vector<StudyMotion> out;
    // The path first seen under each name, to tell a file matched twice from two files that share
    // a name.
    std::map<std::string, std::string> byName;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const JsonNode entry = list[i];
        for (const std::string& path : ExpandGlob(entry.String("a motion file or glob"), folder, entry.Where())) {
            const std::string name = fs::path(path).stem().string();
            CheckFolderName(name, entry.Where() + ": " + path, "a motion file whose name without extension is");
            if (const auto it = byName.find(name); it != byName.end()) {
                // For instance "a*.json" and "*.json" both match a1.json; it is kept once, at its
                // first place. The same name from another folder fails below, as both motions
                // would use one run folder.
                if (it->second == path) continue; // two globs that both match it
                entry.Fail("motions of distinct file names (the folder of a run is named after its motion): " + it->second +
                           " and " + path + " are both \"" + name + "\"");
            }
            byName[name] = path;
            // Motions keep the order of the list, and those from one glob the sorted order of
            // ExpandGlob.
            out.push_back({name, path});
        }
    }
    return out;
}

std::string SceneOf(const JsonNode& j, const std::string& folder) {
    const std::string text = j.String("a scene file or a shipped condition's name");
    if (text.empty()) j.Fail("a scene file or a shipped condition's name");
    std::error_code ec;
    // A file is looked for before the shipped names, so a file in the study's folder wins over a
    // shipped condition of the same name.
    const fs::path file = fs::path(text).is_absolute() ? fs::path(text) : fs::path(folder) / text;
    if (fs::is_regular_file(file, ec)) return Absolute(file);
    const std::vector<std::string> names = ShippedSceneNames();
    if (std::find(names.begin(), names.end(), text) != names.end()) return Absolute(fs::path(DataDir()) / "scenes" / (text + ".json"));
    std::string expected = "a scene file (relative to the study file) or a shipped condition's name, not \"" + text + "\"";
    // Compares the stem, so that a mistyped path with a folder and ".json" can still be matched to
    // a shipped name.
    if (const auto near = NearestName(fs::path(text).stem().string(), names)) expected += "; did you mean \"" + *near + "\"?";
    j.Fail(expected);
}

// Turns a name into its position in the study's list. The names are known to be distinct by then,
// so the first match is the only one.
int ConditionIndex(const JsonNode& j, const std::vector<StudyCondition>& conditions) {
    const std::string name = j.String("a condition's name");
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        if (conditions[i].name == name) return static_cast<int>(i);
    }
    std::string names;
    for (const StudyCondition& c : conditions) names += (names.empty() ? "" : ", ") + c.name;
    j.Fail("the name of one of the study's conditions (" + names + "), not \"" + name + "\"");
}

} // namespace

// A plain path takes the same way as a glob and comes back as a list of one. The result is never
// empty: no match is an InputError, with `where` naming the place in the study file.
std::vector<std::string> ExpandGlob(const std::string& pattern, const std::string& folder, const std::string& where) {
    // A NUL inside the text would end the C string given to glob() early, and another pattern
    // would be searched.
    if (pattern.empty() || pattern.find('\0') != std::string::npos) {
        throw InputError(where + ": expected a file path or glob, got \"" + pattern + "\"");
    }
    const fs::path full = fs::path(pattern).is_absolute() ? fs::path(pattern) : fs::path(folder) / pattern;
    std::vector<std::string> out;
    glob_t found{};
    // GLOB_ERR makes glob() stop at a folder it cannot read instead of passing over it. That, like
    // no match, leaves `out` empty and leads to the error below.
    const int rc = ::glob(full.string().c_str(), GLOB_ERR, nullptr, &found);
    if (rc == 0) {
        for (std::size_t i = 0; i < found.gl_pathc; ++i) {
            std::error_code ec;
            // Folders that match the pattern are left out, so "*" gives only the files.
            if (fs::is_regular_file(found.gl_pathv[i], ec)) out.push_back(Absolute(found.gl_pathv[i]));
        }
    }
    ::globfree(&found);
    if (out.empty()) {
        const bool isGlob = pattern.find_first_of("*?[") != std::string::npos;
        // Names the folder the search started from, since a relative pattern is read from the
        // study file's folder and not from where the program was started.
        throw InputError(where + ": expected " + (isGlob ? "a glob that matches a file" : "a file") + " (from " +
                         (fs::path(pattern).is_absolute() ? std::string("/") : folder.empty() ? std::string(".") : folder) +
                         "), but \"" + pattern + "\" " + (isGlob ? "matches none" : "is not one"));
    }
    // glob() sorts by the locale's rules; sorting again by bytes gives the same order of motions
    // on every machine for the same paths.
    std::sort(out.begin(), out.end());
    return out;
}

Study ReadStudyFile(const std::string& path) {
    const nlohmann::ordered_json doc = ReadJsonFile(path, "a study file");
    const JsonNode j(doc, path);
    if (!j.IsObject()) j.Fail("a JSON object (a study: conditions, motions, seeds)");
    j.OnlyKeys(kStudyKeys);
    // Empty when the study file is given by its bare name; joined paths are then relative to the
    // current folder.
    const std::string folder = fs::path(path).parent_path().string();

    Study s;
    s.path = path;
    s.name = j.Has("name") ? j["name"].String("the study's name") : fs::path(path).stem().string();
    if (j.Has("description")) s.description = j["description"].String("a one-line description");
    if (!j.Has("conditions")) j.FailMember("conditions", "a list of conditions (scene names or {\"name\", \"scene\", \"overrides\"})");
    const JsonNode conditions = j["conditions"];
    if (!conditions.IsArray() || conditions.size() == 0) conditions.Fail("a list of conditions (scene names or {\"name\", \"scene\", \"overrides\"})");
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const JsonNode c = conditions[i];
        StudyCondition cond;
        // Kept so that a later condition with the same name can point to this one in its error.
        cond.where = c.Where();
        if (c.IsString()) {
            cond.scene = SceneOf(c, folder);
            // The default name is the stem of the text as written: "../scenes/soft.json" gives
            // "soft".
            cond.name = fs::path(c.String()).stem().string();
        } else {
            c.ExpectObject("a scene name or an object with \"scene\" (and \"name\", \"overrides\")", {"name", "scene", "overrides"});
            if (!c.Has("scene")) c.FailMember("scene", "a scene file or a shipped condition's name");
            cond.scene = SceneOf(c["scene"], folder);
            cond.name = c.Has("name") ? c["name"].String("a condition name") : fs::path(c["scene"].String()).stem().string();
            if (c.Has("overrides")) {
                const JsonNode o = c["overrides"];
                if (!o.IsObject()) o.Fail("an object of object paths and their overrides, as an include's \"overrides\"");
                // Kept as JSON text. Only its being an object is checked here, not the paths or
                // values inside.
                cond.overrides = o.value().dump(2) + "\n";
            }
        }
        // Stands after both branches, so a name taken from the scene is checked like one that was
        // written out.
        CheckFolderName(cond.name, c.Where(), "a condition name");
        for (const StudyCondition& other : s.conditions) {
            // ConditionIndex depends on this, as it would otherwise silently pick the first of
            // two.
            if (other.name == cond.name) c.Fail("a condition name not used before (\"" + cond.name + "\" is " + other.where + ")");
        }
        s.conditions.push_back(std::move(cond));
    }

    // May be missing at this point; whether the study has motions at all is settled at the end,
    // once participants and runs are known.
    if (j.Has("motions")) s.motions = Motions(j["motions"], folder);
    if (j.Has("seeds")) {
        const JsonNode seeds = j["seeds"];
        if (!seeds.IsArray() || seeds.size() == 0) seeds.Fail("a list of seeds (whole numbers)");
        // Drops the default seeds, which stay in place when the study lists none.
        s.seeds.clear();
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            const std::uint64_t seed = Seed(seeds[i]);
            // A repeated seed would ask for the same run a second time.
            if (std::find(s.seeds.begin(), s.seeds.end(), seed) != s.seeds.end()) seeds[i].Fail("a seed not listed before");
            s.seeds.push_back(seed);
        }
    }
    if (j.Has("fps")) s.fps = j["fps"].Whole(kMinFps, kMaxFps, "a whole number of frames per second from 1 to 10000");
    if (j.Has("duration")) {
        s.duration = j["duration"].Number(1e-6, 1e9, "a number of seconds above 0");
        // The product is compared as a double, so an overlong duration cannot overflow an integer.
        // At 100 fps, 21474836 s stays below the limit and 21474837 s goes over it.
        if (*s.duration * s.fps > static_cast<double>(kMaxFrames)) j["duration"].Fail("at most 2147483647 frames at the study's fps");
    }
    if (j.Has("now")) {
        s.now = j["now"].String("a local date and time YYYY-MM-DDTHH:MM:SS[.mmm]");
        try {
            // Parsed only to check it; the study keeps the text. The parser's own error is
            // replaced by one that shows the expected form.
            LocalDateTime::Parse(s.now, j["now"].Where());
        } catch (const InputError&) {
            j["now"].Fail("a real local date and time YYYY-MM-DDTHH:MM:SS[.mmm], not \"" + s.now + "\"");
        }
    }
    if (j.Has("timeout")) s.timeout = j["timeout"].Number(0.001, 1e7, "a number of seconds above 0 a run may take");
    if (j.Has("order")) {
        static constexpr std::string_view kOrders[] = {"as-listed", "counterbalanced"};
        // OneOf gives the position in kOrders, so 1 stands for "counterbalanced" and the order of
        // that array must not change.
        s.counterbalance = j["order"].OneOf(kOrders, "an order of the conditions") == 1;
    }

    if (j.Has("participants")) {
        const JsonNode list = j["participants"];
        if (!list.IsArray()) list.Fail("a list of participants (ids, or {\"id\", \"session\", \"order\", \"motions\"})");
        // The key is id and session together, so one participant may be listed several times with
        // different sessions.
        std::set<std::pair<std::string, int>> seen;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const JsonNode p = list[i];
            StudyParticipant part;
            if (p.IsString()) {
                part.id = p.String();
                CheckParticipantId(part.id, p.Where());
            } else {
                p.ExpectObject("a participant id or an object with \"id\" (and \"session\", \"order\", \"motions\")",
                               {"id", "session", "order", "motions"});
                if (!p.Has("id")) p.FailMember("id", "a participant id of letters and digits");
                part.id = p["id"].String("a participant id of letters and digits");
                CheckParticipantId(part.id, p["id"].Where());
                if (p.Has("session")) part.session = p["session"].Whole(kMinSession, kMaxSession, "a session number from 1 to 9999");
                if (p.Has("order")) {
                    const JsonNode order = p["order"];
                    // The right length, known names and no repeats together make the order a
                    // permutation. For conditions A, B, C the order ["C", "A", "B"] is stored as
                    // 2, 0, 1.
                    if (!order.IsArray() || order.size() != s.conditions.size()) {
                        order.Fail("a list of every condition once (" + std::to_string(s.conditions.size()) + " names)");
                    }
                    for (std::size_t k = 0; k < order.size(); ++k) {
                        const int c = ConditionIndex(order[k], s.conditions);
                        if (std::find(part.order.begin(), part.order.end(), c) != part.order.end()) order[k].Fail("a condition not listed before");
                        part.order.push_back(c);
                    }
                }
                // Names must be distinct within this participant's list; it is not compared with
                // the study's own motions.
                if (p.Has("motions")) part.motions = Motions(p["motions"], folder);
            }
            if (!seen.insert({part.id, part.session}).second) {
                p.Fail("a participant and session not listed before (sub-" + part.id + " ses-" + std::to_string(part.session) + ")");
            }
            s.participants.push_back(std::move(part));
        }
    }

    if (j.Has("runs")) {
        const JsonNode list = j["runs"];
        if (!list.IsArray() || list.size() == 0) list.Fail("a list of runs ({\"condition\", \"motion\", \"seed\", \"participant\", \"session\"})");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const JsonNode r = list[i];
            r.ExpectObject("a run: {\"condition\", \"motion\"} and optionally \"seed\", \"participant\", \"session\"",
                           {"condition", "motion", "seed", "participant", "session"});
            if (!r.Has("condition")) r.FailMember("condition", "the name of one of the study's conditions");
            if (!r.Has("motion")) r.FailMember("motion", "a motion file");
            StudyListedRun run;
            run.condition = ConditionIndex(r["condition"], s.conditions);
            const JsonNode motion = r["motion"];
            const std::vector<std::string> files = ExpandGlob(motion.String("a motion file"), folder, motion.Where());
            // Counts the matches instead of looking for wildcards, so a glob that matches exactly
            // one file is accepted.
            if (files.size() != 1) motion.Fail("one motion file, not a glob that matches " + std::to_string(files.size()));
            run.motion = {fs::path(files[0]).stem().string(), files[0]};
            CheckFolderName(run.motion.name, motion.Where() + ": " + files[0], "a motion file whose name without extension is");
            // A listed run without a seed gets 0; the study's "seeds" are not used for it.
            run.seed = r.Has("seed") ? Seed(r["seed"]) : 0;
            if (r.Has("participant")) {
                const std::string id = r["participant"].String("a participant id");
                // -1 stands for "no session given" and lets every session of the participant match
                // below.
                const int session = r.Has("session") ? r["session"].Whole(kMinSession, kMaxSession, "a session number from 1 to 9999") : -1;
                for (std::size_t k = 0; k < s.participants.size(); ++k) {
                    if (s.participants[k].id == id && (session < 0 || s.participants[k].session == session)) {
                        // Reached only when the run names no session, as id and session together
                        // are unique. A participant with sessions 1 and 2 is thus refused as
                        // ambiguous instead of being given the first.
                        if (run.participant >= 0) r["session"].Fail("the session (sub-" + id + " has several)");
                        run.participant = static_cast<int>(k);
                    }
                }
                // Still negative means that nobody matched, which needs the field to start out
                // negative.
                if (run.participant < 0) r["participant"].Fail("the id (and session) of one of the study's participants, not \"" + id + "\"");
            } else if (r.Has("session")) {
                r["session"].Fail("no session without a participant");
            }
            s.runs.push_back(std::move(run));
        }
    }
    if (s.runs.empty() && s.motions.empty()) {
        // Without listed runs or motions for the whole study, each participant must bring their
        // own. It starts as false for an empty list, where the loop would find nobody lacking
        // motions and let a study with nothing to run pass.
        bool everyoneHasMotions = !s.participants.empty();
        for (const StudyParticipant& p : s.participants) everyoneHasMotions = everyoneHasMotions && !p.motions.empty();
        if (!everyoneHasMotions) j.FailMember("motions", "a list of motion files or globs (or \"runs\", or every participant's own \"motions\")");
    }
    return s;
}

} // namespace sonotouch
