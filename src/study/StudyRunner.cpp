/*
 * Runs a planned study as child processes and collects the results from disk. RunSome skips runs
 * whose folders already hold them, sends the rest through a ChildPool and writes a status file per
 * job. GatherStudy then rebuilds the state of the whole plan from those status files and the run
 * folders, measures the good runs and writes the tables. RunStudyLocally does both under a folder
 * lock. RunStudyTask runs just a slice of the plan, so the folder must be prepared beforehand and
 * gathered afterwards.
 */
#include "study/StudyRunner.h"

#include "runtime/output/OutputError.h"
#include "runtime/session/FolderLock.h"
#include "study/ChildPool.h"
#include "study/RunStatus.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>
#include <unistd.h>

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

// Rounds to whole seconds before choosing the unit, so 59.6 gives "1m00s" and not "60s". From an
// hour up the seconds are dropped: 3725 gives "1h02m".
std::string Duration(double seconds) {
    const long long s = static_cast<long long>(seconds + 0.5);
    char buf[32];
    if (s >= 3600) std::snprintf(buf, sizeof buf, "%lldh%02lldm", s / 3600, s / 60 % 60);
    else if (s >= 60) std::snprintf(buf, sizeof buf, "%lldm%02llds", s / 60, s % 60);
    else std::snprintf(buf, sizeof buf, "%llds", s);
    return buf;
}

/// A bar with the runs finished and the time left, at the rate the runs so far went.
class Progress {
public:
    // The bar redraws its line with control sequences, so it stays off when stderr is not a
    // terminal, such as a log file.
    Progress(bool on, std::size_t total) : m_on(on && isatty(STDERR_FILENO) != 0), m_total(total), m_start(std::chrono::steady_clock::now()) {}
    void Draw(std::size_t running, std::size_t finished, std::size_t failed) {
        if (!m_on || m_total == 0) return;
        const int width = 30;
        // Integer division rounds down, so the bar is full only when the last run has finished: 7
        // of 20 runs fill 10 of 30 places.
        const int filled = static_cast<int>(finished * width / m_total);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        std::string left = "…";
        // Wall time per finished run already reflects runs going in parallel. After 60 s with 4 of
        // 10 finished, 60 / 4 * 6 gives 90 s, shown as "1m30s". Before the first finish there is
        // no rate to use.
        if (finished > 0) left = Duration(elapsed / static_cast<double>(finished) * static_cast<double>(m_total - finished));
        // The precision cuts the string of 30 marks to the filled part and the field width pads
        // the rest; the trailing blanks cover the remains of a longer line drawn before.
        std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu runs, %zu running, %zu failed, about %s left   ", filled,
                     "##############################", width - filled, "", finished, m_total, running, failed, left.c_str());
        std::fflush(stderr);
        m_drawn = true;
    }
    /// Clears the line before a message, and at the end.
    void Break() {
        if (m_drawn) std::fprintf(stderr, "\r\033[K");
        m_drawn = false;
    }

private:
    bool m_on;
    std::size_t m_total;
    std::chrono::steady_clock::time_point m_start;
    bool m_drawn = false;
};

double TimeoutOf(const Study& s, const StudyOptions& o) { return o.timeout.value_or(s.timeout); }

// With no program given, the children are started from the running executable itself.
std::string ProgramOf(const StudyOptions& o) { return o.program.empty() ? OwnExecutable() : o.program; }

std::string ArgsFile(const StudyOptions& o, const Study& s, const PlannedRun& r) {
    return OverridesFile(o.outDir, s.conditions[static_cast<std::size_t>(r.condition)]);
}

/// Runs `which` of the plan through a pool; the others are left as they are.
StudyOutcome RunSome(const Study& s, const StudyPlan& plan, const StudyOptions& o, const std::vector<std::size_t>& which,
                     int parallel, std::vector<bool>* resumedOut) {
    StudyOutcome out;
    out.runs = plan.runs.size();
    std::vector<ChildJob> jobs;
    // Maps a job's index to its run's index in the plan, as skipped runs make the two differ: for
    // runs 3, 4 and 5 with 4 already done, jobs 0 and 1 are runs 3 and 5.
    std::vector<std::size_t> jobRun;
    std::map<std::string, std::string> hashes;
    for (const std::size_t i : which) {
        const PlannedRun& r = plan.runs[i];
        const std::vector<std::string> args = RunArguments(s, r, o.outDir, ArgsFile(o, s, r));
        // An empty result means the folder already holds this run made with these arguments, so a
        // changed argument must show up in args to be noticed. The hashes map is passed to all the
        // calls of this loop.
        if (!WhyNotDone((fs::path(o.outDir) / r.folder).string(), args, &hashes)) {
            ++out.resumed;
            if (resumedOut) (*resumedOut)[i] = true;
            continue;
        }
        jobs.push_back({args, RunLogPath(o.outDir, r), TimeoutOf(s, o)});
        jobRun.push_back(i);
    }
    if (out.resumed > 0) std::cerr << "sonotouch: " << out.resumed << " of " << which.size() << " runs are done already; running the other " << jobs.size() << "\n";
    Progress bar(o.progress, jobs.size());
    std::size_t failed = 0;
    ChildPool pool(ProgramOf(o), std::max(1, parallel));
    // Takes the pool's job index, not the plan's. The callbacks refer to locals of this function,
    // so they must not be called after it returns.
    pool.done = [&](std::size_t job, const ChildOutcome& c) {
        const PlannedRun& r = plan.runs[jobRun[job]];
        const RunStatus st = StatusOf(c, jobs[job].logPath, jobs[job].timeout);
        WriteStatus(RunStatusPath(o.outDir, r), st);
        ++out.ran;
        // A run ended by a stop request is not shown as a failure in the bar or reported as one
        // here.
        if (st.status != "ok" && st.status != "stopped") {
            ++failed;
            bar.Break();
            std::cerr << "sonotouch: run " << r.folder << " " << st.status << ": " << st.error << " (log: " << jobs[job].logPath << ")\n";
        }
    };
    pool.tick = [&](std::size_t running, std::size_t finished) { bar.Draw(running, finished, failed); };
    const auto start = std::chrono::steady_clock::now();
    const std::vector<ChildOutcome> outcomes = pool.Run(jobs, o.stop);
    out.runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bar.Break();
    for (std::size_t j = 0; j < outcomes.size(); ++j) {
        // Jobs the pool never started have no log or running time to judge by, yet they get a
        // status so that gathering can tell why they are absent.
        if (outcomes[j].notStarted) WriteStatus(RunStatusPath(o.outDir, plan.runs[jobRun[j]]), StatusOf(outcomes[j], "", 0.0));
    }
    // Holds the value of the stop flag, 0 when nothing asked to stop; callers add it to 128 for
    // the exit code.
    if (o.stop != nullptr) out.stoppedBy = o.stop->load(std::memory_order_relaxed);
    return out;
}

std::string Relative(const std::string& path, const std::string& base) { return fs::path(path).lexically_relative(fs::absolute(base)).string(); }

} // namespace

std::string RunLogPath(const std::string& outDir, const PlannedRun& r) {
    // Logs mirror the run folders under logs/, outside the folder the run itself writes:
    // runs/A/walk/7 logs to logs/runs/A/walk/7.log.
    return (fs::absolute(outDir) / "logs" / (r.folder + ".log")).lexically_normal().string();
}

std::string RunStatusPath(const std::string& outDir, const PlannedRun& r) {
    return (fs::absolute(outDir) / "logs" / (r.folder + ".status.json")).lexically_normal().string();
}

// Must come before any run is started, because the runs' arguments name the override files written
// here. The plan lists the same arguments that RunSome passes on.
void PrepareStudyFolder(const Study& s, const StudyPlan& plan, const std::string& outDir) {
    for (const StudyCondition& c : s.conditions) {
        if (!c.overrides.empty()) WriteWhole(OverridesFile(outDir, c), c.overrides);
    }
    nlohmann::ordered_json j;
    j["study"] = s.name;
    j["studyFile"] = fs::absolute(s.path).lexically_normal().string();
    nlohmann::ordered_json orders = nlohmann::ordered_json::array();
    for (const ParticipantOrder& o : plan.orders) {
        std::vector<std::string> names;
        for (const int c : o.order) names.push_back(s.conditions[static_cast<std::size_t>(c)].name);
        orders.push_back({{"participant", o.id}, {"session", o.session}, {"order", names}, {"from", o.from}});
    }
    j["participants"] = orders;
    nlohmann::ordered_json runs = nlohmann::ordered_json::array();
    for (const PlannedRun& r : plan.runs) {
        nlohmann::ordered_json run{{"folder", r.folder}};
        run["arguments"] = RunArguments(s, r, outDir, OverridesFile(outDir, s.conditions[static_cast<std::size_t>(r.condition)]));
        runs.push_back(std::move(run));
    }
    j["runs"] = runs;
    WriteWhole((fs::path(outDir) / "plan.json").string(), j.dump(2) + "\n");
    if (!plan.orders.empty()) WriteWhole((fs::path(outDir) / "participants.tsv").string(), ParticipantsTsv(s, plan));
}

StudyOutcome RunStudyLocally(const Study& s, const StudyPlan& plan, const StudyOptions& o) {
    std::error_code ec;
    fs::create_directories(o.outDir, ec);
    if (ec) throw OutputError(o.outDir + ": cannot create the study's folder: " + ec.message());
    // Held until this function returns, so preparing, running and gathering are covered together.
    // The folder has to exist before it can be locked.
    const FolderLock lock(o.outDir);
    PrepareStudyFolder(s, plan, o.outDir);
    std::vector<std::size_t> all(plan.runs.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    std::vector<bool> resumed(plan.runs.size(), false);
    const StudyOutcome ran = RunSome(s, plan, o, all, o.jobs, &resumed);
    // Failures are counted anew from the files, while the numbers that only the running step knows
    // are copied over below.
    StudyOutcome out = GatherStudy(s, plan, o, resumed);
    out.ran = ran.ran;
    out.resumed = ran.resumed;
    out.stoppedBy = ran.stoppedBy;
    out.runSeconds = ran.runSeconds;
    // A stop outranks failed runs in the exit code: signal 2 gives 130.
    if (out.stoppedBy != 0) out.exitCode = 128 + out.stoppedBy;
    return out;
}

// The range is cut at the end of the plan: first 8 and count 5 of 10 runs takes runs 8 and 9, and
// a first past the end takes none. This path neither locks nor prepares the study's folder.
StudyOutcome RunStudyTask(const Study& s, const StudyPlan& plan, const StudyOptions& o, std::size_t first, std::size_t count) {
    std::vector<std::size_t> which;
    for (std::size_t i = first; i < std::min(plan.runs.size(), first + count); ++i) which.push_back(i);
    StudyOutcome out = RunSome(s, plan, o, which, 1, nullptr);
    for (const std::size_t i : which) {
        const auto st = ReadStatus(RunStatusPath(o.outDir, plan.runs[i]));
        // Unlike the bar's count, this includes stopped and not started runs. A run without a
        // status file is not counted, as may be the case for one skipped as done.
        if (st && st->status != "ok") ++out.failed;
    }
    out.exitCode = out.stoppedBy != 0 ? 128 + out.stoppedBy : out.failed > 0 ? kExitStudyRunsFailed : 0;
    return out;
}

// Works from the files alone, so it can follow runs made by other processes. The gathered runs
// point into plan, and a problem with one run becomes its status instead of ending the gathering.
StudyOutcome GatherStudy(const Study& s, const StudyPlan& plan, const StudyOptions& o, const std::vector<bool>& resumed) {
    StudyOutcome out;
    out.runs = plan.runs.size();
    std::vector<GatheredRun> runs(plan.runs.size());
    std::map<std::string, std::string> hashes;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        GatheredRun& g = runs[i];
        const PlannedRun& r = plan.runs[i];
        g.plan = &r;
        // The caller may pass a shorter or empty list; runs beyond its end count as not resumed.
        g.resumed = i < resumed.size() && resumed[i];
        g.log = Relative(RunLogPath(o.outDir, r), o.outDir);
        const std::string folder = (fs::path(o.outDir) / r.folder).string();
        ReadManifestFacts(folder, g);
        const std::vector<std::string> args = RunArguments(s, r, o.outDir, ArgsFile(o, s, r));
        const std::optional<std::string> why = WhyNotDone(folder, args, &hashes);
        if (const auto st = ReadStatus(RunStatusPath(o.outDir, r))) {
            // An "ok" status is believed only while the folder still matches the arguments. The
            // reason goes into the error, and the seconds of the recorded run are kept.
            g.status = *st;
            // A status of an earlier run that a later one replaced is not this folder's.
            if (g.status.status == "ok" && why) g.status = {"failed", -1, "the run's folder does not hold it: " + *why, st->seconds};
        } else if (!why) {
            // A complete folder is enough without a status file, but its running time is then
            // unknown and left at 0.
            g.status = {"ok", 0, "", 0.0};
        } else {
            g.status = {"not run", -1, *why, 0.0};
            // With taskLog set, a run without a status is put down to its cluster task, and the
            // message and log point to that task's file instead of the local one.
            if (o.taskLog) {
                const std::string log = o.taskLog(i);
                g.status.error = "its cluster task left no status (" + *why + "); see " + log;
                g.log = log;
            }
        }
    }
    // The measures, a few runs at once: each reads its folder alone.
    std::atomic<std::size_t> next{0};
    // The atomic counter hands out each index once, so no two threads touch the same GatheredRun
    // and no lock is needed.
    auto worker = [&] {
        for (std::size_t i = next++; i < runs.size(); i = next++) {
            GatheredRun& g = runs[i];
            if (g.status.status != "ok") continue;
            // An exception leaving a thread's function would end the whole program, so unreadable
            // outputs turn this one run into a failed one.
            try {
                g.measures = MeasureRun((fs::path(o.outDir) / g.plan->folder).string());
            } catch (const std::exception& e) {
                g.status.status = "failed";
                g.status.error = std::string("its outputs cannot be read: ") + e.what();
            }
        }
    };
    {
        // The jthreads join at the end of this block, so the measures and statuses are final
        // before they are read below.
        std::vector<std::jthread> threads;
        // Keeps at least one worker and at most 16: 0 jobs gives 1, 40 gives 16.
        const int n = std::clamp(o.jobs, 1, 16);
        for (int t = 0; t < n; ++t) threads.emplace_back(worker);
    }
    // Counted only now because a worker may have changed "ok" to "failed".
    for (const GatheredRun& g : runs) {
        if (g.status.status != "ok") ++out.failed;
    }
    WriteWhole((fs::path(o.outDir) / "study.csv").string(), StudyCsv(s, runs));
    WriteWhole((fs::path(o.outDir) / "study-runs.csv").string(), StudyRunsCsv(s, runs));
    if (o.writePage) o.writePage(s, runs, o.outDir);
    out.exitCode = out.failed > 0 ? kExitStudyRunsFailed : 0;
    return out;
}

} // namespace sonotouch
