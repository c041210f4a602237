#pragma once

#include "study/StudyPlan.h"
#include "study/StudyTables.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

struct StudyOptions {
    std::string outDir;
    int jobs = 1;                   // runs at once
    std::optional<double> timeout;  // seconds per run; default the study's
    std::string program;            // the sonotouch that runs them; default this one
    bool progress = false;          // a progress bar on stderr when it is a terminal
    const std::atomic<int>* stop = nullptr; // a signal's number once the study should stop
    /// Writes study.html from the gathered runs (the report's page code); none: no page.
    std::function<void(const Study&, const std::vector<GatheredRun>&, const std::string& outDir)> writePage;
    /// The log of the cluster task that ran planned run i, relative to the study's folder, for
    /// a run the gathering step finds without a status; empty: none.
    std::function<std::string(std::size_t run)> taskLog;
};

struct StudyOutcome {
    std::size_t runs = 0;    // planned
    std::size_t ran = 0;     // run now, whatever the end
    std::size_t resumed = 0; // found done, not run again
    std::size_t failed = 0;  // not ok, at the end
    int stoppedBy = 0;
    double runSeconds = 0.0; // wall time of the runs themselves, without the gathering
    /// 0 every run ok; 5 some run not; 128 + the signal that stopped the study.
    int exitCode = 0;
};

/// The exit code of a study in which some run failed (README "Exit codes").
constexpr int kExitStudyRunsFailed = 5;

/// The study's folder before its runs: the conditions' overrides (conditions/<name>.json),
/// plan.json (every run's folder and arguments) and participants.tsv.
void PrepareStudyFolder(const Study& study, const StudyPlan& plan, const std::string& outDir);

/// The run's log and status files under the study's folder: logs/<run folder>.log, .status.json.
std::string RunLogPath(const std::string& outDir, const PlannedRun& run);
std::string RunStatusPath(const std::string& outDir, const PlannedRun& run);

/// Runs the study on this machine: takes the study's folder (a second study into it is
/// refused), prepares it, runs every run not done yet through a pool of `jobs` children, and
/// gathers the tables. InputError for a folder another study is writing.
StudyOutcome RunStudyLocally(const Study& study, const StudyPlan& plan, const StudyOptions& options);

/// Runs the planned runs [first, first + count) one after another, without the study's lock:
/// one task of a cluster's job array. The tables are the gathering step's.
StudyOutcome RunStudyTask(const Study& study, const StudyPlan& plan, const StudyOptions& options, std::size_t first, std::size_t count);

/// Writes study.csv, study-runs.csv and the page from what the study's folder holds.
StudyOutcome GatherStudy(const Study& study, const StudyPlan& plan, const StudyOptions& options,
                         const std::vector<bool>& resumed = {});

} // namespace sonotouch
