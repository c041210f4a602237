#include "runtime/session/RunSession.h"

#include "platform/assets/FileDigests.h"
#include "platform/assets/WholeFileWriter.h"
#include "platform/audio/AudioMixer.h"
#include "platform/base/Errors.h"
#include "platform/base/FloatChars.h"
#include "platform/engine/Engine.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/hands/TrackedHand.h"
#include "runtime/output/FileHash.h"
#include "runtime/output/OutputError.h"
#include "runtime/output/OutputFile.h"
#include "runtime/output/OutputWorker.h"
#include "runtime/output/RunManifest.h"
#include "runtime/output/WavWriter.h"
#include "runtime/records/RunRecords.h"
#include "runtime/records/SceneGlb.h"
#include "runtime/records/TraceWriter.h"
#include "runtime/scene/SceneDump.h"
#include "runtime/session/FolderLock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

std::string EntryName(const ComponentFailure& f) { return f.firstFrame < 0 ? "scene start" : "frame " + std::to_string(f.firstFrame); }

std::string FailureLine(const ComponentFailure& f) {
    return f.objectPath + ": " + f.component + "." + f.entryPoint + ": " + f.cause + " (first in " + EntryName(f) +
           ", " + std::to_string(f.count) + (f.count == 1 ? " time)" : " times)");
}

/// Sample frames of output frame k: the span [k/fps, (k+1)/fps) of the audio timeline.
int SamplesOfFrame(long long k, int fps) {
    const long long rate = AudioMixer::kSampleRate;
    return static_cast<int>((k + 1) * rate / fps - k * rate / fps);
}

/// Numbers in messages as a person writes them: 9, 2.5, 1000000.
std::string Number(double v) {
    char buf[400];
    const auto [end, ec] = FloatToChars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

struct ExpectedCheck {
    long long unexpected = 0;          // failing calls that no expected text names
    std::vector<std::string> missing; // expected texts that named no failure
};

/// The scene's expected errors are texts of errors.log lines: a failure is expected when its
/// line holds one of them.
ExpectedCheck CheckExpected(const std::vector<ComponentFailure>& failures, const std::vector<std::string>& expected) {
    ExpectedCheck c;
    std::vector<bool> seen(expected.size(), false);
    for (const ComponentFailure& f : failures) {
        const std::string line = FailureLine(f);
        bool named = false;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (line.find(expected[i]) != std::string::npos) {
                seen[i] = true;
                named = true;
            }
        }
        if (!named) c.unexpected += f.count;
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!seen[i]) c.missing.push_back(expected[i]);
    }
    return c;
}

std::string SignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
    }
}

} // namespace

RunSession::RunSession(RunOptions options) : m_options(std::move(options)) {}

RunSession::~RunSession() {
    if (!m_opened || m_finished) return;
    m_finished = true;
    // The first failure is what the caller reports.
    CloseOutputs();
    m_lock.reset();
}

const std::vector<std::string>& RunSession::traceColumns() const {
    if (!m_trace) throw std::logic_error("RunSession::traceColumns(): the session is not open");
    return m_trace->columns();
}

void RunSession::Open() {
    if (m_opened) throw std::logic_error("RunSession::Open(): opened twice");
    CheckOptions();
    LoadScene();
    LoadMotion();
    TakeOutputFolder();
    CreateOutputs();
    SetUpEngine();
    m_opened = true; // from here on the outputs exist and the destructor closes them
    StartScene();
    StartHashing();
    if (m_duration > m_motion->duration() + 1e-9) {
        std::cerr << "sonotouch: note: the run lasts " << Number(m_duration) << " s and its motion "
                  << Number(m_motion->duration()) << " s: the hands hold still after " << Number(m_motion->duration()) << " s\n";
    }
    CheckOutputs();
}

void RunSession::CheckOptions() const {
    const RunOptions& o = m_options;
    if (o.fps < kMinFps || o.fps > kMaxFps) {
        throw InputError("--fps: expected a whole number from " + std::to_string(kMinFps) + " to " + std::to_string(kMaxFps) +
                         ", got " + std::to_string(o.fps));
    }
    if (o.duration && !(std::isfinite(*o.duration) && *o.duration > 0.0)) {
        throw InputError("--duration: expected a positive number of seconds, got " + Number(*o.duration));
    }
    if (!fs::exists(o.scenePath)) throw InputError(o.scenePath + ": no such scene file");
}

void RunSession::LoadScene() {
    const RunOptions& o = m_options;
    // The mixer exists before the scene so that sources register as they load. Its sink is
    // called in Drain, on this thread. A run no device waits on renders inline: a mixer thread
    // would cost wake-ups and a copy between cores of every block, and the frames' own cores
    // are what a pool of runs shares.
    if (o.audio) {
        m_mixer = std::make_unique<AudioMixer>(
            [this](std::span<const float> samples) {
                if (m_wav) m_wav->Write(samples);
                if (m_options.audioTap) m_options.audioTap(samples);
            },
            o.audioTap ? AudioMixer::Rendering::OwnThread : AudioMixer::Rendering::Inline);
    }
    m_loaded = o.load ? o.load(o.scenePath, m_mixer.get()) : LoadSceneFile(o.scenePath, DefaultRegistry(), m_mixer.get(), o.overridesPath);
    if (!m_loaded.scene) throw std::logic_error("RunSession::Open(): the loader gave no scene");
}

void RunSession::LoadMotion() {
    const RunOptions& o = m_options;
    m_motionPath = !o.motionPath.empty() ? o.motionPath : m_loaded.motionPath;
    if (m_motionPath.empty()) {
        throw InputError(o.scenePath + ": no motion: give --motion FILE or set \"motion\" in the scene");
    }
    m_motion = o.openMotion ? o.openMotion() : OpenMotion(m_motionPath, !o.motionPath.empty() ? "--motion" : m_loaded.motionOrigin);

    m_duration = o.duration ? *o.duration : m_motion->duration();
    const double wanted = std::ceil(m_duration * o.fps - 1e-9);
    if (wanted > static_cast<double>(kMaxFrames)) {
        throw InputError("--duration: " + Number(m_duration) + " s at " + std::to_string(o.fps) + " fps is " +
                         Number(wanted) + " frames; expected at most " + std::to_string(kMaxFrames) + " frames");
    }
    m_frames = std::max(1, static_cast<int>(wanted));
}

void RunSession::TakeOutputFolder() {
    m_outDir = !m_options.outDir.empty() ? m_options.outDir : (fs::path("out") / m_loaded.scene->name).string();
    const fs::path out(m_outDir);
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) throw OutputError(m_outDir + ": cannot create the output folder: " + ec.message());
    // Before any file is touched: a run writing here would lose its files to this one.
    m_lock = std::make_unique<FolderLock>(m_outDir);
    // An earlier run's files go first: above all its manifest must not vouch for this run's.
    RemoveStaleOutput((out / kManifestFile).string());
    for (const char* name : kOutputFiles) RemoveStaleOutput((out / name).string());
    RemoveStaleOutput((out / (std::string(kManifestFile) + ".part")).string());
    for (const char* name : kDerivedFiles) RemoveStaleOutput((out / name).string());
}

std::size_t RunSession::OutputWakeAt() const {
    // A headless run's output threads sleep until four pieces wait, saving most of their
    // wake-ups; a live session's write each piece at once, so that a crash loses the least.
    const bool live = m_options.openMotion || m_options.audioTap;
    return live ? 1 : 4;
}

void RunSession::CreateOutputs() {
    const fs::path out(m_outDir);
    m_worker = std::make_unique<OutputWorker>(OutputWakeAt());
    m_debugLog = std::make_unique<OutputFile>((out / "debug.log").string());
    m_loaded.scene->log().SetSink([f = m_debugLog.get()](std::string_view line) { f->AppendLine(line); });
    if (m_mixer) {
        const long long audioFrames = static_cast<long long>(m_frames) * AudioMixer::kSampleRate / m_options.fps;
        m_wav = std::make_unique<WavWriter>((out / "audio.wav").string(), WavWriter::ContainerFor(audioFrames), m_worker.get());
    }
}

void RunSession::SetUpEngine() {
    Scene& s = *m_loaded.scene;
    s.random().InitState(m_options.seed);
    m_now = m_options.now ? *m_options.now : LocalDateTime::Now();
    s.now() = m_now;
    // Hands follow the motion by the side of their hand component.
    s.ForEachObject([&](GameObject& obj) {
        if (auto* skeleton = obj.GetComponent<HandSkeleton>()) {
            const auto* h = obj.GetComponent<TrackedHand>();
            m_hands.emplace_back(skeleton, h != nullptr && h->side == "right" ? 1 : 0);
        }
    });
    m_engine = std::make_unique<Engine>(s);
    m_engine->onFirstFailure = [](const ComponentFailure& f) { std::cerr << "sonotouch: component error: " << FailureLine(f) << "\n"; };
    m_engine->afterTriggerStep = [this] {
        if (m_records) m_records->Measure(m_frame, true);
    };
}

void RunSession::StartScene() {
    Scene& s = *m_loaded.scene;
    const fs::path out(m_outDir);
    // Hands stand at their first pose before anything starts.
    ApplyMotion(0, 0.0);
    m_engine->StartScene();

    m_sceneJson = std::make_unique<OutputFile>((out / "scene.json").string());
    m_worker->Submit([f = m_sceneJson.get(), text = DumpSceneJson(s)] { f->Write(text); });
    m_trace = std::make_unique<TraceWriter>((out / "trace.csv").string(), s, m_loaded.trace, m_worker.get());
    if (m_options.records) {
        m_recordsWorker = std::make_unique<OutputWorker>(OutputWakeAt());
        m_records = std::make_unique<RunRecords>(m_outDir, s, m_loaded.explored, m_options.fps, true, m_recordsWorker.get());
        m_sceneGlb = std::make_unique<OutputFile>((out / "scene.glb").string());
        m_worker->Submit([f = m_sceneGlb.get(), bytes = SceneGlb(s)] { f->Write(bytes); });
    }
}

void RunSession::StartHashing() {
    // The inputs are hashed while the run goes; the manifest waits for them.
    std::vector<std::string> inputs = m_loaded.inputs;
    if (inputs.empty()) inputs.push_back(m_options.scenePath);
    inputs.push_back(m_motionPath);
    std::vector<std::string> unique;
    for (const std::string& p : inputs) {
        const std::string normal = fs::path(p).lexically_normal().string();
        if (std::find(unique.begin(), unique.end(), normal) == unique.end()) unique.push_back(normal);
    }
    // The motion's hash is of the bytes it read, not of a second read that an edit may beat.
    const auto motion = std::find(unique.begin(), unique.end(), fs::path(m_motionPath).lexically_normal().string());
    m_motionInput = static_cast<std::size_t>(motion - unique.begin());
    unique.erase(motion);
    m_hashes = std::make_shared<std::vector<RunManifest::Input>>();
    // A thread of their own: on the output thread a grid of tens of MB would hold up the first
    // frames' trace and audio hand-offs.
    m_hashing = JoiningThread([hashes = m_hashes, unique] {
        for (const std::string& p : unique) {
            try {
                // The asset cache hashed a mesh or grid it looked up already.
                const std::optional<std::string> known = file_digests::Known(p);
                hashes->push_back({p, known ? FileHash::Of(*known) : HashFile(p)});
            } catch (const std::exception& e) {
                hashes->push_back({p, FileHash::Failed(e.what())});
            }
        }
    });
}

void RunSession::ApplyMotion(int frame, double time) {
    for (auto& [skeleton, side] : m_hands) skeleton->ApplyPose(m_motion->Sample(side, time));
    m_loaded.scene->input().SetFrameKeys(m_motion->KeysDown(frame, m_options.fps));
}

void RunSession::CheckOutputs() {
    if (m_wav && m_wav->failed()) throw OutputError(m_wav->error());
    if (m_trace && m_trace->failed()) throw OutputError(m_trace->error());
    if (m_records && m_records->failed()) throw OutputError(m_records->error());
    if (m_debugLog && m_debugLog->failed()) throw OutputError(m_debugLog->error());
    if (m_sceneJson && m_sceneJson->failed()) throw OutputError(m_sceneJson->error());
    if (m_sceneGlb && m_sceneGlb->failed()) throw OutputError(m_sceneGlb->error());
}

void RunSession::Step() {
    if (!m_opened || m_finished) throw std::logic_error("RunSession::Step(): the session is not open");
    if (done()) throw std::logic_error("RunSession::Step(): every planned frame ran");
    const int k = m_frame;
    const double t = static_cast<double>(k) / m_options.fps;
    ApplyMotion(k, t);
    m_engine->Frame(k, static_cast<float>(t), 1.0f / static_cast<float>(m_options.fps));
    if (m_options.afterFrame) m_options.afterFrame(k, t);
    if (m_records) m_records->Frame(k, t); // before the trace row, which clears the start counts
    m_trace->WriteRow(k, t);
    if (m_mixer) {
        m_mixer->QueueBlock(SamplesOfFrame(k, m_options.fps));
        if (m_options.audioTap) {
            m_mixer->Finish();
        } else {
            m_mixer->Drain();
        }
    }
    ++m_frame;
    CheckOutputs();
}

void RunSession::Interrupt(int signal) {
    if (!m_opened || m_finished) throw std::logic_error("RunSession::Interrupt(): the session is not open");
    m_stoppedBy = signal;
}

void RunSession::EndHere() {
    if (!m_opened || m_finished) throw std::logic_error("RunSession::EndHere(): the session is not open");
    m_frames = std::max(1, m_frame);
    m_duration = static_cast<double>(m_frames) / m_options.fps;
}

std::exception_ptr RunSession::CloseOutputs() {
    std::exception_ptr first;
    auto close = [&](auto&& step) {
        try {
            step();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    };
    if (m_records) close([&] { m_records->Close(m_frame); });
    if (m_recordsWorker) m_recordsWorker->Wait();
    if (m_trace) close([&] { m_trace->Close(); });
    // Stream callbacks refer to the explorers: every block renders before the scene goes.
    if (m_mixer) close([&] { m_mixer->Finish(); });
    if (m_wav) close([&] { m_wav->Close(); });
    if (m_worker) m_worker->Wait();
    if (m_sceneJson) close([&] { m_sceneJson->Close(); });
    if (m_sceneGlb) close([&] { m_sceneGlb->Close(); });
    if (m_loaded.scene) m_loaded.scene->log().SetSink(nullptr);
    if (m_debugLog) close([&] { m_debugLog->Close(); });
    if (m_engine) close([&] { WriteErrorsLog(); });
    return first;
}

void RunSession::WriteErrorsLog() {
    OutputFile errors((fs::path(m_outDir) / "errors.log").string());
    for (const ComponentFailure& f : m_engine->failures()) errors.AppendLine(FailureLine(f));
    errors.Close();
}

RunResult RunSession::Finish() {
    if (!m_opened || m_finished) throw std::logic_error("RunSession::Finish(): the session is not open");
    m_finished = true;
    std::exception_ptr failure;
    try {
        // Like any bad input, a motion that changed under the run leaves no manifest.
        m_motion->CheckUnchanged();
    } catch (...) {
        failure = std::current_exception();
    }
    const std::exception_ptr closing = CloseOutputs();
    if (!failure) failure = closing;
    if (failure) {
        m_lock.reset();
        std::rethrow_exception(failure);
    }
    for (OutputWorker* worker : {m_worker.get(), m_recordsWorker.get()}) {
        const std::string workerFailure = worker != nullptr ? worker->failure() : std::string();
        if (!workerFailure.empty()) throw std::runtime_error(workerFailure);
    }

    const RunManifest m = Manifest();
    try {
        // Written whole under another name first: a folder holds the whole manifest or none.
        WriteWholeFile((fs::path(m_outDir) / kManifestFile).string(), RunManifestJson(m));
    } catch (const OutputError&) {
        m_lock.reset();
        throw;
    }
    RunResult r;
    r.frames = m_frame;
    r.plannedFrames = m_frames;
    r.failures = m.componentErrors;
    r.stoppedBy = m_stoppedBy;
    r.outDir = m_outDir;
    r.unexpectedFailures = m.unexpectedComponentErrors;
    r.missingExpected = m.expectedErrorsMissing;
    const bool asExpected = r.unexpectedFailures == 0 && r.missingExpected.empty();
    r.exitCode = m_stoppedBy != 0 ? 128 + m_stoppedBy : (m_options.strict && !asExpected ? 1 : 0);
    if (m_options.afterManifest) m_options.afterManifest(r);
    m_lock.reset();
    return r;
}

RunManifest RunSession::Manifest() {
    RunManifest m;
    m.command = m_options.command;
    std::error_code cwdError;
    if (const fs::path cwd = fs::current_path(cwdError); !cwdError) m.cwd = cwd.string();
    m.version = ProgramVersion();
    m.complete = m_stoppedBy == 0;
    if (m_stoppedBy != 0) m.stoppedBy = SignalName(m_stoppedBy);
    m.scene = fs::path(m_options.scenePath).lexically_normal().string();
    m.motion = fs::path(m_motionPath).lexically_normal().string();
    m.motionImport = m_motion->importRecord();
    m.participant = m_options.participant;
    m.session = m_options.session;
    m.seed = m_options.seed;
    m.fps = m_options.fps;
    m.duration = m_duration;
    m.frames = m_frames;
    m.framesRun = m_frame;
    m.now = m_now.ToString();
    m.nowGiven = m_options.now.has_value();
    m.strict = m_options.strict;
    m.componentErrors = m_engine->failureCount();
    const ExpectedCheck expected = CheckExpected(m_engine->failures(), m_loaded.expectedErrors);
    m.unexpectedComponentErrors = expected.unexpected;
    m.expectedErrorsMissing = expected.missing;
    if (m_wav) {
        m.audioContainer = m_wav->container() == WavWriter::Container::Wav ? "WAV" : "RF64";
        m.audioFrames = m_wav->frames();
    }
    for (const char* name : kOutputFiles) {
        std::error_code ec;
        const auto size = fs::file_size(fs::path(m_outDir) / name, ec);
        if (ec) continue; // no audio file in a run without audio
        m.outputs.push_back({name, static_cast<long long>(size)});
    }
    if (m_hashing.joinable()) m_hashing.join();
    m.inputs = *m_hashes;
    // A live hand source is no file; run.json's live entry describes it.
    if (!m_options.openMotion) {
        m.inputs.insert(m.inputs.begin() + static_cast<std::ptrdiff_t>(m_motionInput), {m.motion, FileHash::Of(m_motion->sha256())});
    }
    if (m_options.manifestExtra) m.extra = m_options.manifestExtra();
    return m;
}

} // namespace sonotouch
