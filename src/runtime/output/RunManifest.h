#pragma once

#include "runtime/output/FileHash.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

/// run.json: what ran, with which inputs, and whether it ran to the end. Written last, so a
/// folder without it holds an incomplete run. Same inputs and command in the same folder, same
/// bytes: nothing in it varies but the local time when the run took the machine's clock
/// (README "Outputs").
struct RunManifest {
    std::vector<std::string> command;
    /// The folder the run was started in, absolute: relative paths of the command, `scene`,
    /// `motion` and `inputs` are relative to it. Empty when it could not be found (written null).
    std::string cwd;
    std::string version;
    bool complete = true;
    std::string stoppedBy; // "SIGINT", "SIGTERM"; empty when the run ran to its end
    std::string scene;
    std::string motion;
    /// JSON of how `sonotouch import` made the motion (source file and its hash, options);
    /// empty for other motions.
    std::string motionImport;
    std::string participant;    // empty: none given (not written)
    std::optional<int> session; // none given: not written
    std::uint64_t seed = 0;
    int fps = 0;
    double duration = 0.0;
    int frames = 0;    // planned
    int framesRun = 0;
    std::string now;   // the local time the scene saw
    bool nowGiven = false;
    bool strict = false;
    long long componentErrors = 0;
    long long unexpectedComponentErrors = 0; // not named by the scene's expected errors
    std::vector<std::string> expectedErrorsMissing; // expected by the scene, did not happen
    std::optional<std::string> audioContainer; // "WAV" or "RF64"; none without audio
    long long audioFrames = 0;
    struct Output {
        std::string file;
        long long bytes = 0;
    };
    std::vector<Output> outputs;
    struct Input {
        std::string file;
        FileHash hash;
    };
    std::vector<Input> inputs;
    /// A JSON object's text whose members follow the others (a live session's); empty: none.
    std::string extra;
};

/// The manifest as JSON text, ending in a line break.
std::string RunManifestJson(const RunManifest& m);

} // namespace sonotouch
