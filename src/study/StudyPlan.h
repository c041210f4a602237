#pragma once

#include "study/StudyFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

/// One run of a study: which condition on which motion with which seed, of whom, and where.
struct PlannedRun {
    int condition = 0; // index into Study::conditions
    StudyMotion motion{};
    std::uint64_t seed = 0;
    std::string participant{};    // empty: none
    std::optional<int> session{}; // with a participant
    int position = 0;           // the condition's place (from 1) in the participant's order; 0 without one
    /// The run's folder under the study's: runs/<condition>/<motion>/<seed>, or
    /// sub-<id>/ses-<n>/<condition>/<motion>/<seed> for a participant's.
    std::string folder{};
};

/// A participant's order of the conditions, and where it came from.
struct ParticipantOrder {
    std::string id;
    int session = 1;
    std::vector<int> order; // condition indices
    std::string from;       // "given", "balanced Latin square row N", "as listed"
};

struct StudyPlan {
    std::vector<PlannedRun> runs;
    std::vector<ParticipantOrder> orders;
};

/// The study's runs: the listed ones, or the full grid (per participant in their order of the
/// conditions, then motions, then seeds; without participants conditions × motions × seeds).
/// InputError when two runs would share a folder.
StudyPlan PlanStudy(const Study& study);

/// The arguments of `sonotouch` that make `run` (without the program's name): absolute paths,
/// output into `studyDir`/run.folder, overrides from `overridesFile` when the condition has
/// them.
std::vector<std::string> RunArguments(const Study& study, const PlannedRun& run, const std::string& studyDir,
                                      const std::string& overridesFile);

/// Where the study keeps a condition's overrides for its runs: `studyDir`/conditions/<name>.json.
std::string OverridesFile(const std::string& studyDir, const StudyCondition& condition);

} // namespace sonotouch
