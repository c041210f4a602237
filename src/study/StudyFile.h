#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

/// One condition of a study: a scene, under a name that becomes its folder, with settings
/// overrides addressed as an include's "overrides" are (docs/scenes.md).
struct StudyCondition {
    std::string name;
    std::string scene;     // the scene file a run takes (a shipped condition's name resolved)
    std::string overrides; // JSON text of the overrides object; empty: none
    std::string where;     // "study.json: /conditions/1", for messages
};

/// A motion file of a study, named by its file name without extension (its folder's name).
struct StudyMotion {
    std::string name;
    std::string path;
};

struct StudyParticipant {
    std::string id;
    int session = 1;
    /// The participant's order of the conditions, by index into Study::conditions; empty:
    /// the study's rule (Study::counterbalance).
    std::vector<int> order;
    /// The participant's own motions (their recorded sessions); empty: the study's.
    std::vector<StudyMotion> motions;
};

/// One run of an explicit list ("runs"): a condition on a motion with a seed, of a participant.
struct StudyListedRun {
    int condition = 0;                // index into Study::conditions
    StudyMotion motion;
    std::uint64_t seed = 0;
    int participant = -1;             // index into Study::participants; -1: none
};

/// A study file (docs/studies.md): motions (globs), conditions, seeds and what the runs share,
/// as a full grid or an explicit list of runs, optionally of participants and sessions.
struct Study {
    std::string path; // the study file as given
    std::string name;
    std::string description;
    std::vector<StudyCondition> conditions;
    std::vector<StudyMotion> motions;
    std::vector<std::uint64_t> seeds{0};
    int fps = 90;
    std::optional<double> duration; // default: each motion's length
    std::string now;                // --now of every run; empty: the machine's clock
    double timeout = 600.0;         // seconds a run may take
    /// Participants' orders not given are a balanced Latin square over the conditions.
    bool counterbalance = false;
    std::vector<StudyParticipant> participants;
    std::vector<StudyListedRun> runs; // empty: the full grid
};

/// Reads a study file. Paths in it (motion globs, scene files) are relative to the file; a
/// scene may also be a shipped condition's name. InputError naming the file, the JSON path and
/// what was expected: a glob that matches no file, two motions or conditions of one name, a
/// name that cannot be a folder name.
Study ReadStudyFile(const std::string& path);

/// The files `pattern` (relative to `folder` unless absolute) matches, sorted, without a shell:
/// `*`, `?` and `[...]` within each path segment. A pattern without them names one file,
/// which must exist. InputError "<where>: expected ..." when nothing matches.
std::vector<std::string> ExpandGlob(const std::string& pattern, const std::string& folder, const std::string& where);

} // namespace sonotouch
