#pragma once

#include "study/RunMeasures.h"
#include "study/RunStatus.h"
#include "study/StudyPlan.h"

#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

/// What the study knows of one planned run once the runs are over: how it ended, what its
/// manifest says, and its measures when it finished.
struct GatheredRun {
    const PlannedRun* plan = nullptr;
    RunStatus status;
    bool resumed = false; // done before, not run again
    std::string log;      // the run's log, relative to the study's folder
    // From run.json (empty without one).
    std::string version;
    bool complete = false;
    long long frames = 0, framesRun = 0, componentErrors = 0;
    std::string sceneSha256, motionSha256, overridesSha256;
    /// SHA-256 of the manifest's inputs, one "<sha256>  <file>\n" line each: one value that
    /// changes when any input does.
    std::string inputsSha256;
    std::optional<RunMeasures> measures;
};

/// Reads what run.json of `folder` says into `run` (nothing when it has none).
void ReadManifestFacts(const std::string& folder, GatheredRun& run);

/// study.csv: one row per finished run and hand that the run has (docs/analysis.md).
std::string StudyCsv(const Study& study, const std::vector<GatheredRun>& runs);
/// study-runs.csv: one row per planned run.
std::string StudyRunsCsv(const Study& study, const std::vector<GatheredRun>& runs);
/// participants.tsv: each participant's session and order of the conditions.
std::string ParticipantsTsv(const Study& study, const StudyPlan& plan);

} // namespace sonotouch
