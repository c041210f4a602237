/*
 * Carries out the `study` and `compare` commands. Registration binds the options to shared
 * argument structs, and each command's callback only stores an action, which runs after parsing.
 * `study` reads a study file, plans its runs and then takes one path: print, write and submit
 * Slurm scripts, gather, run one cluster task, or run it all here. `compare` builds a study in
 * memory from one motion and a list of conditions, then goes the same local way. The stop handlers
 * are armed only on the paths that run scenes in this process's charge, after the arguments are
 * checked.
 */
#include "StudyCommands.h"

#include "OptionChecks.h"
#include "platform/base/Errors.h"
#include "study/StudyPageOut.h"
#include "runtime/session/FolderLock.h"
#include "runtime/output/OutputError.h"
#include "runtime/session/Runner.h"
#include "study/ChildPool.h"
#include "study/RunStatus.h"
#include "study/SlurmScript.h"
#include "study/StudyFile.h"
#include "study/StudyNames.h"
#include "study/StudyPlan.h"
#include "study/StudyRunner.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sched.h>
#include <thread>

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

// Counts the CPUs this process may use, which can be fewer than the machine has, as under taskset
// or a cluster's CPU limit. The call fails when the machine's mask does not fit cpu_set_t; the
// thread count then stands in, and since that may be 0 for "unknown", both ways give at least 1.
int Cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The whole text must be the number: "4x" parses as 4 but leaves `end` on the x, so it is refused,
// as are a leading space, a plus sign and a value too large for long long. Both bounds are
// included. A caller that casts the result to a narrower type relies on `max` fitting it.
long long Whole(const std::string& option, const std::string& text, long long min, long long max) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < min || v > max) {
        throw InputError(option + ": expected a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", got \"" + text + "\"");
    }
    return v;
}

double Seconds(const std::string& option, const std::string& text) {
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also reads "inf" and "nan", hence the isfinite test; 0 and negative numbers fail
    // the last one.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || !(v > 0.0)) {
        throw InputError(option + ": expected a number of seconds above 0, got \"" + text + "\"");
    }
    return v;
}

// The options as typed. An empty string stands for an option not given, so numbers stay text until
// the command needs them and can name their option in the error. `compare` uses only `jobs` and
// `timeout` of these.
struct StudyArgs {
    std::string file, out, jobs, timeout, task, chunk = "1", throttle, sharedDir, program, partition;
    bool dryRun = false, listCommands = false, plan = false, slurm = false, emitOnly = false, gather = false;
};

// Relative to the current folder, so the same command resumes a study only when started from the
// same place.
std::string DefaultOut(const Study& s) { return (fs::path("out") / "studies" / s.name).string(); }

void PrintPlan(const Study& s, const StudyPlan& plan) {
    if (plan.orders.empty()) {
        std::cout << "no participants: every run in the order of the conditions\n";
        return;
    }
    for (const ParticipantOrder& o : plan.orders) {
        std::cout << "sub-" << o.id << " ses-" << o.session << ":";
        // An order holds indices into the study's conditions, not names, so it is only valid with
        // the study it was planned from.
        for (const int c : o.order) std::cout << " " << s.conditions[static_cast<std::size_t>(c)].name;
        std::cout << "  (" << o.from << ")\n";
    }
}

/// Writes the two scripts, and unless only asked to write them submits the array, then the
/// gathering step to run after it.
int Slurm(const Study& s, const StudyPlan& plan, const StudyArgs& a, const std::string& out, double timeout) {
    // Program and study file are made absolute, so the scripts do not depend on the folder a job
    // starts in.
    SlurmJob job;
    job.name = s.name;
    job.program = a.program.empty() ? OwnExecutable() : fs::absolute(a.program).lexically_normal().string();
    job.studyFile = fs::absolute(s.path).lexically_normal().string();
    // Two views of one folder: `studyDir` is the path written for the cluster's nodes, while this
    // process writes through `out`. --shared-dir is taken as typed, as this machine may not know
    // that path. The default is already absolute, so the check below can only refuse a
    // --shared-dir.
    job.studyDir = a.sharedDir.empty() ? fs::absolute(out).lexically_normal().string() : a.sharedDir;
    if (!fs::path(job.studyDir).is_absolute()) throw InputError("--shared-dir: expected an absolute folder path, got \"" + a.sharedDir + "\"");
    job.runs = plan.runs.size();
    job.chunk = static_cast<std::size_t>(Whole("--chunk", a.chunk, 1, 1000000));
    if (!a.throttle.empty()) job.throttle = static_cast<int>(Whole("--throttle", a.throttle, 1, 1000000));
    job.timeout = timeout;
    job.partition = a.partition;
    // Both texts are made before the first folder is created, so a bad option or an exception here
    // leaves the disk as it was.
    const std::string array = SlurmArrayScript(job), gather = SlurmGatherScript(job);
    std::error_code ec;
    fs::create_directories(fs::path(out) / "slurm", ec);
    // The error_code form turns a failure into an OutputError, which main gives its own exit code;
    // the throwing form would end as an internal error.
    if (ec) throw OutputError(out + ": cannot create the study's folder: " + ec.message());
    // Not into a folder a study on this machine is writing.
    const FolderLock lock(out);
    // Done while the lock is held, and before the scripts are written and submitted, so an array
    // task that starts at once finds the folder prepared.
    PrepareStudyFolder(s, plan, out);
    const std::string arrayPath = (fs::path(out) / "slurm" / "array.sh").string();
    const std::string gatherPath = (fs::path(out) / "slurm" / "gather.sh").string();
    WriteWhole(arrayPath, array);
    WriteWhole(gatherPath, gather);
    std::cerr << "wrote " << arrayPath << " (" << SlurmTasks(job) << " array tasks of " << job.chunk << " runs) and " << gatherPath << "\n";
    if (a.emitOnly) return 0;
    // With --parsable sbatch prints the job id alone, or "id;cluster" when a cluster name applies.
    // Cutting at the first ; or newline makes "123;west" into "123", the form the dependency below
    // needs.
    const auto [rc, id] = RunAndCapture({"sbatch", "--parsable", arrayPath});
    std::string jobId = id.substr(0, id.find_first_of(";\n"));
    if (rc != 0 || jobId.empty()) throw InputError("--slurm: sbatch " + arrayPath + " failed (exit code " + std::to_string(rc) + "); is Slurm's sbatch on PATH?");
    // afterany starts the gathering step once every array task has ended, whatever its exit code.
    // With afterok one failed task would keep the tables from being written.
    const auto [rc2, id2] = RunAndCapture({"sbatch", "--parsable", "--dependency=afterany:" + jobId, gatherPath});
    const std::string gatherId = id2.substr(0, id2.find_first_of(";\n"));
    if (rc2 != 0 || gatherId.empty()) throw InputError("--slurm: sbatch " + gatherPath + " failed (exit code " + std::to_string(rc2) + ")");
    // Written only after both submissions succeeded, so the file names a complete pair of jobs.
    WriteWhole((fs::path(out) / "slurm" / "jobs").string(), "array " + jobId + "\ngather " + gatherId + "\n");
    // Only the two ids go to stdout, so a script can read them; the messages for people go to
    // stderr.
    std::cout << jobId << " " << gatherId << "\n";
    std::cerr << "submitted job array " << jobId << " and its gathering step " << gatherId << " (study.csv appears in " << out << " when it ends)\n";
    return 0;
}

// What `study` and `compare` share. Callers add the rest afterwards: `stop` before they run
// anything, `taskLog` when gathering, and `progress` off for a cluster task. An empty timeout
// means none was given on the command line.
StudyOptions Options(const std::string& out, int jobs, std::optional<double> timeout) {
    StudyOptions o;
    o.outDir = out;
    o.jobs = jobs;
    o.timeout = timeout;
    o.progress = true;
    o.writePage = [](const Study& s, const std::vector<GatheredRun>& runs, const std::string& dir) { WriteStudyPage(s, runs, dir); };
    return o;
}

// Prints the closing line and passes the outcome's exit code on. A gathering step started no runs
// itself, so it reports only good and bad ones: 12 runs with 2 failed give "10 ok, 2 not ok".
int Summary(const StudyOutcome& r, const std::string& out, bool gathered = false) {
    std::cerr << "wrote " << (fs::path(out) / "study.csv").string() << ", study-runs.csv and study.html (" << r.runs << " runs: ";
    if (gathered) std::cerr << r.runs - r.failed << " ok, " << r.failed << " not ok";
    else std::cerr << r.ran << " ran, " << r.resumed << " done before, " << r.failed << " not ok";
    if (r.stoppedBy != 0) std::cerr << "; stopped by " << SignalText(r.stoppedBy);
    std::cerr << ")\n";
    return r.exitCode;
}

// The study file, the plan, --jobs and --timeout are checked before a mode is chosen, so a bad
// value is refused even where the mode has no use for it. Each mode returns from its own block;
// what falls through to the end is a local run.
int RunStudyCommand(const StudyArgs& a, const std::function<const std::atomic<int>*()>& armStop) {
    const Study s = ReadStudyFile(a.file);
    const StudyPlan plan = PlanStudy(s);
    const std::string out = a.out.empty() ? DefaultOut(s) : a.out;
    const int jobs = a.jobs.empty() ? Cores() : static_cast<int>(Whole("--jobs", a.jobs, 1, 4096));
    const std::optional<double> timeout = a.timeout.empty() ? std::nullopt : std::optional<double>(Seconds("--timeout", a.timeout));
    StudyOptions o = Options(out, jobs, timeout);
    // --task counts by its text, not its number, so "--task 0" is a mode like the others.
    const int modes = int(a.dryRun) + int(a.listCommands) + int(a.plan) + int(a.slurm) + int(!a.task.empty()) + int(a.gather);
    if (modes > 1) throw InputError("--dry-run, --list-commands, --plan, --slurm, --task, --gather: expected at most one of them");
    if (a.emitOnly && !a.slurm) throw InputError("--emit-only: expected --slurm with it");
    if (a.plan) {
        PrintPlan(s, plan);
        return 0;
    }
    if (a.dryRun) {
        std::size_t done = 0;
        for (const PlannedRun& r : plan.runs) {
            // The arguments are built just as for a real run, and a run is done only if WhyNotDone
            // gives no reason against it. This path takes no lock and does not prepare the folder.
            const auto why = WhyNotDone((fs::path(out) / r.folder).string(), RunArguments(s, r, out, OverridesFile(out, s.conditions[static_cast<std::size_t>(r.condition)])));
            std::cout << (fs::path(out) / r.folder).string() << "\t" << (why ? "to run (" + *why + ")" : std::string("done")) << "\n";
            if (!why) ++done;
        }
        // On stderr, which leaves stdout with one tab-separated line per run.
        std::cerr << plan.runs.size() << " runs, " << done << " done, " << plan.runs.size() - done << " to run\n";
        return 0;
    }
    if (a.listCommands) {
        // The overrides files the commands name, unless a study is writing the folder.
        std::error_code ec;
        // The same steps as for Slurm: create the folder, lock it, prepare it.
        fs::create_directories(out, ec);
        if (ec) throw OutputError(out + ": cannot create the study's folder: " + ec.message());
        {
            // The inner block frees the lock before the first command is printed, since a tool
            // reading the output may start running commands while the rest are still being listed.
            const FolderLock lock(out);
            PrepareStudyFolder(s, plan, out);
        }
        const std::string program = a.program.empty() ? OwnExecutable() : a.program;
        for (const PlannedRun& r : plan.runs) {
            // Program and arguments are quoted one by one, so a path with spaces stays one word in
            // the shell. A --sonotouch path is printed as typed here, not made absolute as for
            // Slurm.
            std::cout << ShellQuote(program);
            for (const std::string& arg : RunArguments(s, r, out, OverridesFile(out, s.conditions[static_cast<std::size_t>(r.condition)]))) {
                std::cout << " " << ShellQuote(arg);
            }
            std::cout << "\n";
        }
        return 0;
    }
    // The command line wins over the study's own timeout. The scripts need a definite number,
    // while `o.timeout` keeps the difference between given and not given.
    const double runTimeout = timeout.value_or(s.timeout);
    if (a.slurm) return Slurm(s, plan, a, out, runTimeout);
    if (a.gather) {
        const std::size_t chunk = static_cast<std::size_t>(Whole("--chunk", a.chunk, 1, 1000000));
        // Maps a run to the log of the array task that held it: with 3 runs a task, run 7 belongs
        // to task 7 / 3 = 2, so slurm/task-2.out. --chunk must be the value the array was
        // submitted with, or the logs named here and below belong to other runs.
        o.taskLog = [chunk](std::size_t run) { return "slurm/task-" + std::to_string(run / chunk) + ".out"; };
        const StudyOutcome r = GatherStudy(s, plan, o);
        // Walks the plan in the same blocks the tasks ran. With 10 runs and a chunk of 4 the tasks
        // are 0, 1 and 2, and the min() below cuts the last block to runs 8 and 9.
        for (std::size_t t = 0; t * chunk < plan.runs.size(); ++t) {
            // Each failed task by its number and log.
            bool failed = false;
            for (std::size_t i = t * chunk; i < std::min(plan.runs.size(), (t + 1) * chunk); ++i) {
                const auto st = ReadStatus(RunStatusPath(out, plan.runs[i]));
                // A status that cannot be read counts as failed too, as when a task was killed
                // before it wrote one.
                if (!st || st->status != "ok") failed = true;
            }
            if (failed) std::cerr << "sonotouch: cluster task " << t << " did not finish every run; its log: " << (fs::path(out) / "slurm" / ("task-" + std::to_string(t) + ".out")).string() << "\n";
        }
        return Summary(r, out, true);
    }
    // From here on scenes are run, so a signal sets the flag instead of ending the process. The
    // modes above have returned by now and keep the default Ctrl-C.
    o.stop = armStop();
    if (!a.task.empty()) {
        const std::size_t chunk = static_cast<std::size_t>(Whole("--chunk", a.chunk, 1, 1000000));
        const auto task = static_cast<std::size_t>(Whole("--task", a.task, 0, 1000000000));
        // Tasks count from 0 and the last may be short, so the limit is the run count divided by
        // the chunk, rounded up: 10 runs in chunks of 4 give (10 + 3) / 4 = 3, and task 3 is
        // refused because it would start at run 12. The upper bounds of both options keep the
        // product far within 64 bits.
        if (task * chunk >= plan.runs.size()) throw InputError("--task: expected a task below " + std::to_string((plan.runs.size() + chunk - 1) / chunk) + " (" + std::to_string(plan.runs.size()) + " runs, " + std::to_string(chunk) + " a task), got " + a.task);
        o.progress = false;
        // Hands over the first run's index and the block's length. No summary follows, as one task
        // sees only its part of the study.
        return RunStudyTask(s, plan, o, task * chunk, chunk).exitCode;
    }
    return Summary(RunStudyLocally(s, plan, o), out);
}

// CLI11 keeps references to the strings, so `a` must live until parsing is over; both callers hold
// it in a shared_ptr.
void AddCommon(CLI::App* cmd, StudyArgs& a) {
    cmd->add_option("--jobs", a.jobs, "Runs at once (default: the number of cores)")->type_name("INT >= 1");
    cmd->add_option("--timeout", a.timeout, "Seconds a run may take before it is stopped (default: the study's, else 600)")->type_name("FLOAT > 0");
}

} // namespace

// The argument structs are shared with the callbacks, so they outlive this function. `action` is
// held by reference and must still exist when the app parses.
void RegisterStudyCommands(CLI::App& app, std::function<int()>& action, std::function<const std::atomic<int>*()> armStop) {
    auto a = std::make_shared<StudyArgs>();
    auto* cmd = app.add_subcommand("study", "Run a study: conditions × motions × seeds (× participants), on all cores or a Slurm cluster (docs/studies.md)");
    cmd->add_option("study", a->file, "The study file")->required()->type_name("STUDY.json")->check(NonEmpty("a study file"));
    cmd->add_option("--out", a->out, "The study's folder (default: out/studies/<study name>/)")->type_name("DIR")->check(NonEmpty("a folder path"));
    AddCommon(cmd, *a);
    cmd->add_flag("--dry-run", a->dryRun, "List the runs, each done or to run, and run none");
    cmd->add_flag("--list-commands", a->listCommands, "Print one command line per run (for GNU parallel or a loop)");
    cmd->add_flag("--plan", a->plan, "Print each participant's order of the conditions");
    cmd->add_flag("--slurm", a->slurm, "Write a Slurm job array for the runs and its gathering step, and submit both with sbatch");
    cmd->add_flag("--emit-only", a->emitOnly, "With --slurm: write the scripts, submit nothing");
    cmd->add_option("--shared-dir", a->sharedDir, "With --slurm: the study's folder as the cluster's nodes see it (default: --out, absolute)")->type_name("DIR");
    cmd->add_option("--chunk", a->chunk, "With --slurm: runs per array task (default 1)")->type_name("INT >= 1");
    cmd->add_option("--throttle", a->throttle, "With --slurm: array tasks at once at most (%N)")->type_name("INT >= 1");
    cmd->add_option("--partition", a->partition, "With --slurm: the partition to run in")->type_name("NAME");
    cmd->add_option("--sonotouch", a->program, "The sonotouch the runs use (default: this one)")->type_name("FILE");
    cmd->add_option("--task", a->task, "Run one cluster array task's runs (the job script gives it)")->type_name("INT >= 0");
    cmd->add_flag("--gather", a->gather, "Write the tables and page from the study's folder (the cluster's gathering step)");
    // Parsing only stores the action. The study runs later, outside CLI11, so its errors reach the
    // caller's own handlers.
    cmd->callback([&action, a, armStop] { action = [a, armStop] { return RunStudyCommand(*a, armStop); }; });

    struct CompareArgs {
        std::string motion, conditions, out, seed = "0", duration;
        StudyArgs common;
    };
    auto c = std::make_shared<CompareArgs>();
    auto* cmp = app.add_subcommand("compare", "One motion under several conditions, side by side (a study of one motion)");
    cmp->add_option("motion", c->motion, "The motion file")->required()->type_name("FILE")->check(NonEmpty("a motion file"));
    cmp->add_option("--conditions", c->conditions, "The conditions, comma-separated (shipped names or scene files)")->required()->type_name("A,B,C");
    cmp->add_option("--out", c->out, "The comparison's folder (default: out/compare/<motion name>/)")->type_name("DIR")->check(NonEmpty("a folder path"));
    cmp->add_option("--seed", c->seed, "Seed of every run (default 0)")->type_name("UINT");
    cmp->add_option("--duration", c->duration, "Seconds to run (default: the motion's length)")->type_name("FLOAT > 0");
    AddCommon(cmp, c->common);
    cmp->callback([&action, c, armStop] {
        action = [c, armStop] {
            // Fills in by hand what ReadStudyFile would give, so the planning and running code
            // need not know about `compare`.
            Study s;
            const std::string stem = fs::path(c->motion).stem().string();
            s.name = "compare-" + stem;
            s.path = "compare";
            std::error_code ec;
            // With the error_code, a path that cannot be examined also ends in this message
            // instead of a filesystem exception.
            if (!fs::is_regular_file(c->motion, ec)) throw InputError(c->motion + ": no such motion file");
            s.motions.push_back({stem, fs::absolute(c->motion).lexically_normal().string()});
            // The stem becomes the motion's name and the default output folder's, so it must be
            // fit for a folder name.
            CheckFolderName(stem, c->motion, "a motion file whose name without extension is");
            std::size_t at = 0;
            // Splits at the commas: "A,B" gives "A" from position 0, then "B" from position 2,
            // where no comma is left and the loop ends. An empty piece, as in "A,,B", is not
            // dropped but goes on to ResolveScenePath.
            for (;;) {
                const std::size_t comma = c->conditions.find(',', at);
                const std::string name = c->conditions.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                StudyCondition cond;
                cond.scene = fs::absolute(ResolveScenePath(name, "--conditions")).lexically_normal().string();
                // Only a .json ending is cut: "scenes/Foo.json" becomes "Foo", while "Foo.v2"
                // stays whole, where stem() would shorten it.
                cond.name = fs::path(name).extension() == ".json" ? fs::path(name).stem().string() : fs::path(name).filename().string();
                CheckFolderName(cond.name, "--conditions", "a condition name");
                // Names are compared, not paths, so a/X.json and b/X.json cannot be in one
                // comparison.
                for (const StudyCondition& other : s.conditions) {
                    if (other.name == cond.name) throw InputError("--conditions: expected each condition once, got \"" + cond.name + "\" twice");
                }
                cond.where = "--conditions";
                s.conditions.push_back(std::move(cond));
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
            std::uint64_t seed = 0;
            // Not through Whole(), whose long long ends at half of the seed's range. Parsing as
            // unsigned also refuses a minus sign.
            const auto [end, ec2] = std::from_chars(c->seed.data(), c->seed.data() + c->seed.size(), seed);
            if (c->seed.empty() || ec2 != std::errc() || end != c->seed.data() + c->seed.size()) {
                throw InputError("--seed: expected a whole number from 0 to 18446744073709551615, got \"" + c->seed + "\"");
            }
            s.seeds = {seed};
            if (!c->duration.empty()) s.duration = Seconds("--duration", c->duration);
            const StudyPlan plan = PlanStudy(s);
            const std::string out = c->out.empty() ? (fs::path("out") / "compare" / stem).string() : c->out;
            const int jobs = c->common.jobs.empty() ? Cores() : static_cast<int>(Whole("--jobs", c->common.jobs, 1, 4096));
            const std::optional<double> timeout =
                c->common.timeout.empty() ? std::nullopt : std::optional<double>(Seconds("--timeout", c->common.timeout));
            StudyOptions o = Options(out, jobs, timeout);
            // Armed last, after all the arguments have been checked, as for `study`.
            o.stop = armStop();
            const int code = Summary(RunStudyLocally(s, plan, o), out);
            std::cerr << "open " << (fs::path(out) / "study.html").string() << "\n";
            return code;
        };
    });
}

} // namespace sonotouch
