#pragma once

#include <cstddef>
#include <string>

namespace sonotouch {

/// What the scripts of a study's Slurm job array name. Paths are as the cluster sees them.
struct SlurmJob {
    std::string name;      // the job's name (letters, digits, "_", "-", "." are kept; others become "_")
    std::string program;   // the sonotouch the tasks run, absolute
    std::string studyFile; // absolute
    std::string studyDir;  // the study's folder on the shared file system, absolute
    std::size_t runs = 0;
    std::size_t chunk = 1;   // runs per array task
    int throttle = 0;        // at most this many tasks at once (%N); 0: Slurm's own limit
    double timeout = 600.0;  // seconds per run
    std::string partition;   // empty: the cluster's default
};

/// The number of array tasks: runs / chunk, rounded up.
std::size_t SlurmTasks(const SlurmJob& job);

/// `text` as one word of a POSIX shell: in single quotes, a quote as '\''.
std::string ShellQuote(const std::string& text);

/// The job array's script: task k runs the study's runs [k × chunk, (k + 1) × chunk), its
/// output in slurm/task-<k>.out of the study's folder. InputError for a study folder Slurm
/// cannot name in a script (a '"', '%', '\' or a line break in it).
std::string SlurmArrayScript(const SlurmJob& job);

/// The gathering step's script, submitted to run after every task ended (afterany).
std::string SlurmGatherScript(const SlurmJob& job);

} // namespace sonotouch
