#pragma once

#include "platform/base/JoiningThread.h"
#include "runtime/motion/MotionSource.h"
#include "runtime/output/RunManifest.h"
#include "runtime/scene/SceneLoader.h"
#include "runtime/session/Runner.h"

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sonotouch {

class AudioMixer;
class Engine;
class FolderLock;
class HandSkeleton;
class OutputFile;
class OutputWorker;
class RunRecords;
class SceneJsonWriter;
class TraceWriter;
class WavWriter;

/// One headless run, frame by frame, so that the command line, a live loop or a report can
/// drive it: Open loads the scene and motion, takes the output folder (FolderLock), creates
/// the outputs and starts the scene; Step runs one frame and records it; Finish closes the
/// outputs, writes errors.log and, last, the run manifest run.json, the sign of a complete
/// folder, then lets go of the folder. A session dropped before Finish (an exception) still
/// closes every output validly, in the same order and with errors.log, without a manifest,
/// and then lets go.
/// Main thread only. The audio is mixed on it too, unless a device waits on the run (a live
/// session's `audioTap`: a mixer thread); the output thread formats and writes the trace, the
/// audio and the scene dump, the records' thread the hands', events' and trials' files.
class RunSession {
public:
    explicit RunSession(RunOptions options);
    ~RunSession();
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    /// InputError for bad input (options, scene, motion, traced fields) and for an output
    /// folder another run is writing; OutputError when an output cannot be created.
    void Open();
    /// True once every planned frame ran.
    bool done() const { return m_frame >= m_frames; }
    /// Runs the next frame: motion, components, the hands' records, trace row, audio block.
    /// OutputError when an output failed (the session then closes what it can; Finish is not
    /// called).
    void Step();
    /// The run stops before its planned end because of `signal`: Finish writes a manifest
    /// with "complete": false and the result's exit code is 128 + signal.
    void Interrupt(int signal);
    /// The run ends after the frames run so far, as if they were all it planned: a complete
    /// run (a live session its user stopped).
    void EndHere();
    /// Closes every output, writes the manifest, calls the options' `afterManifest` and lets
    /// go of the folder; OutputError when an output fails.
    RunResult Finish();

    /// Frames run so far; the next Step runs frame `frame()`.
    int frame() const { return m_frame; }
    int frames() const { return m_frames; }
    double duration() const { return m_duration; }
    Scene& scene() { return *m_loaded.scene; }
    Engine& engine() { return *m_engine; }
    MotionSource& motion() { return *m_motion; }
    const LoadedScene& loaded() const { return m_loaded; }
    const std::string& outDir() const { return m_outDir; }
    const std::vector<std::string>& traceColumns() const;

private:
    // Open's stages, in order.
    void CheckOptions() const;
    void LoadScene();
    void LoadMotion();
    void TakeOutputFolder();
    void CreateOutputs();
    void SetUpEngine();
    void StartScene();
    void StartHashing();

    /// Tasks that wait before an output thread is woken (OutputWorker).
    std::size_t OutputWakeAt() const;
    void ApplyMotion(int frame, double time);
    void CheckOutputs();
    /// Closes every output, errors.log last, each whatever the others did; the first failure.
    std::exception_ptr CloseOutputs();
    void WriteErrorsLog();
    /// What run.json says; waits for the inputs' hashes.
    RunManifest Manifest();

    RunOptions m_options;
    bool m_opened = false;
    bool m_finished = false;
    int m_frame = 0;
    int m_frames = 0;
    double m_duration = 0.0;
    int m_stoppedBy = 0;
    std::string m_outDir;
    std::string m_motionPath;
    LocalDateTime m_now;

    // Destroyed in reverse: the outputs go before the worker that writes them, the scene
    // before the mixer its sources are registered with, the folder's lock after them all.
    std::unique_ptr<FolderLock> m_lock;
    std::unique_ptr<OutputWorker> m_worker;
    // The hands' records format and write on a thread of their own: beside the trace and the
    // WAV they would make the one output thread the run's slowest.
    std::unique_ptr<OutputWorker> m_recordsWorker;
    std::unique_ptr<AudioMixer> m_mixer;
    std::unique_ptr<WavWriter> m_wav;
    LoadedScene m_loaded;
    std::unique_ptr<MotionSource> m_motion;
    std::unique_ptr<Engine> m_engine;
    std::vector<std::pair<HandSkeleton*, int>> m_hands;
    std::unique_ptr<OutputFile> m_debugLog;
    std::unique_ptr<OutputFile> m_sceneJson;
    std::unique_ptr<OutputFile> m_sceneGlb; // the shapes for the 3D view, with the records
    std::unique_ptr<TraceWriter> m_trace;
    std::unique_ptr<RunRecords> m_records;
    // Input hashes, made on their own thread while the run goes.
    std::shared_ptr<std::vector<RunManifest::Input>> m_hashes;
    std::size_t m_motionInput = 0; // where the motion's own hash goes among them
    JoiningThread m_hashing; // last, so that it is joined first
};

/// Names of the files a run writes, in the order of the manifest.
inline constexpr const char* kOutputFiles[] = {"audio.wav",  "debug.log",   "trace.csv",    "hands.csv",  "events.tsv",
                                               "events.json", "trials.csv", "capsules.bin", "scene.json", "scene.glb",
                                               "errors.log"};
inline constexpr const char* kManifestFile = "run.json";
/// Files made later from a run's outputs (the report page): a new run makes them stale.
inline constexpr const char* kDerivedFiles[] = {"report.html", "report.html.part"};

} // namespace sonotouch
