/*
 * Builds, as text, the two bash scripts that run a study on a Slurm cluster: a job array that
 * works through the runs in chunks, and a job that gathers the results. Both begin with the lines
 * of Header and end by replacing the shell with the study program. Text in an #SBATCH line and
 * text in a shell command follow different quoting rules, hence DirectiveValue and JobName for the
 * one and ShellQuote for the other.
 */
#include "study/SlurmScript.h"

#include "platform/base/Errors.h"

#include <cmath>
#include <cstdio>

namespace sonotouch {

namespace {

// Works byte by byte, so a UTF-8 letter of two bytes becomes "__".
std::string JobName(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        out += keep ? c : '_';
    }
    return out.empty() ? "study" : out;
}

/// A value of an #SBATCH line: sbatch reads those lines itself, with double quotes around a
/// value with spaces; '%' would be one of its file name patterns.
std::string DirectiveValue(const std::string& text, const char* what) {
    if (text.find_first_of("\"%\\\n\r") != std::string::npos) {
        throw InputError(std::string(what) + ": expected a folder Slurm can name in a job script (without '\"', '%', '\\' or a line break), got \"" +
                         text + "\"");
    }
    return "\"" + text + "\"";
}

// Rounds up, then adds the spare minute: 90 s gives 2 + 1 minutes, "0:03:00", and 6000 s gives 100
// + 1, "1:41:00".
std::string TimeLimit(double seconds) {
    // Slurm counts whole minutes; a task's runs plus a minute to start and close.
    const long long minutes = static_cast<long long>(std::ceil(seconds / 60.0)) + 1;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:00", minutes / 60, minutes % 60);
    return buf;
}

// name, output and time go in unquoted, so callers must pass them without spaces.
std::string Header(const SlurmJob& job, const std::string& name, const std::string& output, const std::string& time) {
    std::string s = "#!/bin/bash\n";
    s += "#SBATCH --job-name=" + name + "\n";
    s += "#SBATCH --chdir=" + DirectiveValue(job.studyDir, "--shared-dir") + "\n";
    s += "#SBATCH --output=" + output + "\n";
    s += "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n";
    s += "#SBATCH --time=" + time + "\n";
    if (!job.partition.empty()) s += "#SBATCH --partition=" + JobName(job.partition) + "\n";
    return s;
}

std::string Seconds(double s) {
    char buf[32];
    // 17 significant digits let the task read back exactly the same double.
    std::snprintf(buf, sizeof buf, "%.17g", s);
    return buf;
}

} // namespace

// Rounds up in whole numbers: 10 runs in chunks of 4 give (10 + 3) / 4 = 3 tasks, the last with 2
// runs. A chunk of 0 gives no tasks instead of a division by zero.
std::size_t SlurmTasks(const SlurmJob& job) { return job.chunk == 0 ? 0 : (job.runs + job.chunk - 1) / job.chunk; }

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string SlurmArrayScript(const SlurmJob& job) {
    const std::size_t tasks = SlurmTasks(job);
    // A task's runs follow one another, so its limit is the timeout times the chunk. Slurm
    // replaces %a with the task's index.
    std::string s = Header(job, JobName(job.name), "slurm/task-%a.out", TimeLimit(job.timeout * static_cast<double>(job.chunk)));
    s += "#SBATCH --array=0-";
    // The range includes its end, so 3 tasks are 0-2. With no tasks, tasks - 1 would wrap around
    // to a huge number, hence the 0.
    s += std::to_string(tasks == 0 ? 0 : tasks - 1);
    if (job.throttle > 0) {
        s += '%';
        s += std::to_string(job.throttle);
    }
    s += '\n';
    s += "# Task k runs the study's runs k*" + std::to_string(job.chunk) + " to k*" + std::to_string(job.chunk) + "+" +
         std::to_string(job.chunk - 1) + " (plan.json lists them), one after another.\n";
    s += "set -u\n";
    // The task id stays in double quotes, outside ShellQuote, because bash has to expand it when
    // the task runs; under set -u the script ends if it is unset.
    s += "exec " + ShellQuote(job.program) + " study " + ShellQuote(job.studyFile) + " --out " + ShellQuote(job.studyDir) +
         " --task \"$SLURM_ARRAY_TASK_ID\" --chunk " + std::to_string(job.chunk) + " --timeout " + Seconds(job.timeout) + "\n";
    return s;
}

std::string SlurmGatherScript(const SlurmJob& job) {
    std::string s = Header(job, JobName(job.name) + "-gather", "slurm/gather.out", TimeLimit(600.0));
    s += "# After every task of the array: study.csv, study-runs.csv and study.html.\n";
    s += "set -u\n";
    // The chunk is the same number the array's tasks were given.
    s += "exec " + ShellQuote(job.program) + " study " + ShellQuote(job.studyFile) + " --out " + ShellQuote(job.studyDir) +
         " --gather --chunk " + std::to_string(job.chunk) + "\n";
    return s;
}

} // namespace sonotouch
