#pragma once

#include "platform/assets/DataDir.h"
#include "platform/scene/LocalDateTime.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sonotouch {

class AudioMixer;
class MotionSource;
struct RunResult;
struct LoadedScene;

struct RunOptions {
    std::string scenePath;
    std::string motionPath; // empty: the scene's default motion
    std::string outDir;     // empty: out/<scene name>/
    int fps = 90;
    std::optional<double> duration; // default: the motion's length
    std::uint64_t seed = 0;
    bool strict = false;
    /// Who and which session the motion is of, as experiment software names them; recorded in
    /// the manifest when given.
    std::string participant;
    std::optional<int> session;
    /// A JSON file of overrides for the scene's objects, keyed and applied as an include's
    /// "overrides" (docs/scenes.md); empty: none.
    std::string overridesPath;
    std::optional<LocalDateTime> now; // default: the machine's local time
    bool progress = false;            // a progress bar on stderr when it is a terminal
    bool audio = true;
    /// hands.csv, events.tsv (with events.json), trials.csv and the 3D view's capsules.bin and
    /// scene.glb; off only to measure their cost.
    bool records = true;
    /// The command line as given, for the run manifest.
    std::vector<std::string> command;
    /// Set (to the signal's number) by a signal handler when the run should stop: the frame
    /// that runs finishes, the outputs close, and the manifest says the run is incomplete.
    const std::atomic<int>* stop = nullptr;
    /// Called once the manifest is written, while the run still holds its output folder, so
    /// that what it adds there (the report page) meets no other run's files.
    std::function<void(const RunResult&)> afterManifest;
    /// Reads the scene; default LoadSceneFile with the DefaultRegistry. Tests load their own.
    std::function<LoadedScene(const std::string& path, AudioMixer* mixer)> load;

    // Hooks of a live session (src/live); a headless run leaves them empty.
    /// Makes the motion instead of opening `motionPath`, which then only names it (run.json).
    std::function<std::unique_ptr<MotionSource>()> openMotion;
    /// Also gets each frame's samples, within that frame's Step (which then waits for them).
    std::function<void(std::span<const float> interleavedStereo)> audioTap;
    /// After a frame's components ran, before its records and trace row (start counts intact).
    std::function<void(int frame, double time)> afterFrame;
    /// Members added to run.json: a JSON object's text, asked for when the manifest is written.
    std::function<std::string()> manifestExtra;
};

struct RunResult {
    /// 0; 1 under --strict when the component errors are not what the scene expects (one it
    /// does not name, or an expected one missing); 128 + the signal that stopped the run.
    int exitCode = 0;
    int frames = 0;    // frames run
    int plannedFrames = 0;
    long long failures = 0;           // failing component calls
    long long unexpectedFailures = 0; // of them, those the scene's expected errors do not name
    std::vector<std::string> missingExpected; // expected errors that did not happen
    int stoppedBy = 0; // the signal that stopped the run; 0 when it ran to the end
    std::string outDir;
};

/// The most frames one run may have: frame numbers are 32-bit.
constexpr long long kMaxFrames = 2147483647;
/// The fps a run may have.
constexpr int kMinFps = 1;
constexpr int kMaxFps = 10000;

/// Runs one scene headless (a RunSession from Open to Finish) and writes audio.wav,
/// debug.log, trace.csv, the hands' records (hands.csv, events.tsv, events.json, trials.csv,
/// capsules.bin), scene.json, scene.glb, errors.log and, last, the run manifest run.json into the output folder. InputError for bad input or a folder another run is writing (the CLI exits
/// with 2), OutputError for an output that could not be written (3).
RunResult RunScene(const RunOptions& options);


/// A condition scene that ships: its file name without ".json" and its one-line description.
struct SceneListing {
    std::string name;
    std::string description;
};

/// Every condition scene that ships (scenes/*.json), by name.
std::vector<SceneListing> ListScenes();

/// The names of the condition scenes that ship (scenes/*.json of the data folder), sorted.
std::vector<std::string> ShippedSceneNames();

/// The scene file a SCENE argument means: a file at `text` (a relative path from the working
/// folder, as always), else the shipped condition of that name (`Baseline_Cube` is
/// scenes/Baseline_Cube.json of the data folder, found as `list` finds it). InputError when it
/// is neither, prefixed with `option` when one is given (`--place`), with the nearest condition
/// name when one is near.
std::string ResolveScenePath(const std::string& text, const std::string& option = "");

/// The program's version (the CMake project version).
const char* ProgramVersion();

} // namespace sonotouch
