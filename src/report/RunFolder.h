#pragma once

#include "report/InputTimeline.h"

#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

/// What run.json says about a run (README "Outputs").
struct ManifestFacts {
    std::string version;
    std::vector<std::string> command;
    /// The folder the run started in; empty in manifests of runs made before it was recorded
    /// (their relative paths are then taken from the working folder).
    std::string cwd;
    bool complete = false;
    std::string stoppedBy; // empty when the run went to its end
    std::string scene;
    std::string motion;
    std::string seed;
    int fps = 0;
    double duration = 0.0;
    long long frames = 0;
    long long framesRun = 0;
    std::string now;
    bool strict = false;
    long long componentErrors = 0;
    long long unexpectedComponentErrors = 0;
    std::vector<std::string> expectedErrorsMissing;
    long long audioFrames = 0;
    int sampleRate = 0;
    struct Input {
        std::string file;
        std::string sha256; ///< empty when the run could not read it to hash it
    };
    std::vector<Input> inputs;

    /// A path the manifest names (scene, motion, an input) as a path from here: a relative one
    /// is relative to the folder the run started in.
    std::string Located(const std::string& path) const;
};

/// A run's output folder read back: the manifest, scene.json, debug.log and errors.log (the
/// trace is read as a stream: TraceDigest.h). Nothing else of the run is needed; the motion
/// file the manifest names, JSON or CSV, is read by the run's own reader when it is still
/// there with the bytes the run read, for its key presses and tracking spans.
struct RunFolder {
    std::string dir;
    ManifestFacts manifest;
    std::string sceneName;
    std::string description; // the scene file's, when it is still there unchanged
    bool restartWhilePlaying = false;
    /// Paths of objects whose components keep a trial timer (a `record_time` field).
    std::vector<std::string> timerObjects;
    /// Per-hand pairs of computed state, as "<object path>.<component type>.<field>": the
    /// state names "<field>[0]" and "<field>[1]" (left, right), so a traced column
    /// "<that>[0]…" is the left hand's.
    std::vector<std::string> handPairs;
    long long debugLogLines = 0;
    std::vector<std::string> errorLines;
    /// The motion sampled frame by frame over the frames run; empty when it could not be used.
    std::optional<InputTimeline> inputs;
    /// Why the motion could not be used, empty when it was.
    std::string motionNote;
    bool hasAudio = false;
};

/// Reads the run in folder `dir`. InputError naming the file and what was expected: a folder
/// without run.json holds no finished run.
RunFolder ReadRunFolder(const std::string& dir);

} // namespace sonotouch
