#pragma once

#include "study/ChildPool.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

/// How one run of a study ended, as its status file in the study's logs/ keeps it, so that a
/// resumed study, or the gathering step after a cluster's tasks, still tells it.
struct RunStatus {
    std::string status;  // "ok", "failed", "crashed", "timeout", "stopped", "not run"
    int exitCode = -1;   // -1: none (a signal, or never started)
    std::string error;   // what went wrong, one line; empty when ok
    double seconds = 0.0;
};

/// The status of a child run that ended as `outcome`, with the error its log names (the last
/// "sonotouch: " line that is no note or component error).
RunStatus StatusOf(const ChildOutcome& outcome, const std::string& logPath, double timeout);

/// The last line of `logPath` that tells why a run failed; empty when none.
std::string LastError(const std::string& logPath);

void WriteStatus(const std::string& path, const RunStatus& status);
/// None when the file is missing or unreadable.
std::optional<RunStatus> ReadStatus(const std::string& path);

/// Whether the run in `folder` is done: its run.json is complete, made by this version with the
/// arguments `args` (after the program's name), and every input it lists still has the SHA-256
/// recorded. Otherwise why not ("no run.json", "an input changed: …"). `hashes`, when given,
/// keeps each file's SHA-256 across calls: the runs of a study share their scenes and meshes.
std::optional<std::string> WhyNotDone(const std::string& folder, const std::vector<std::string>& args,
                                      std::map<std::string, std::string>* hashes = nullptr);

/// Writes `text` to `path` whole (WriteWholeFile), its folder made first. OutputError when it fails.
void WriteWhole(const std::string& path, const std::string& text);

} // namespace sonotouch
