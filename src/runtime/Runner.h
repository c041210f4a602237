#pragma once

#include "platform/Services.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

struct RunOptions {
    std::string scenePath;
    std::string motionPath; // empty: the scene's default motion
    std::string outDir;     // empty: out/<scene name>/
    int fps = 90;
    std::optional<double> duration; // default: the motion's length
    std::uint64_t seed = 0;
    bool strict = false;
    std::optional<LocalDateTime> now; // default: the machine's local time
    bool progress = false;            // a progress bar on stderr
    bool audio = true;
};

struct RunResult {
    int exitCode = 0;
    int frames = 0;
    long long failures = 0;
    std::string outDir;
};

/// Runs one scene headless and writes audio.wav, debug.log, trace.csv, scene.json and
/// errors.log into the output folder. InputError for bad input (the CLI exits with 2).
RunResult RunScene(const RunOptions& options);

/// Where scenes/, motions/ and assets/ live: $SONOTOUCH_DATA, else beside the executable
/// (the build folder's parent or the install's share folder), else the working folder.
std::string DataDir();

/// Every condition scene that ships (scenes/*.json), by name.
std::vector<std::string> ListScenes();

} // namespace sonotouch
