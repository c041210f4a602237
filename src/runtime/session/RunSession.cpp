#include "runtime/session/RunSession.h"

#include "platform/assets/FileDigests.h"
#include "platform/audio/AudioMixer.h"
#include "platform/base/Errors.h"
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
#include "runtime/records/TraceWriter.h"
#include "runtime/scene/SceneDump.h"
#include "runtime/session/FolderLock.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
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
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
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
    if (m_opened && !m_finished) CloseQuietly();
}

const std::vector<std::string>& RunSession::traceColumns() const {
    if (!m_trace) throw std::logic_error("RunSession::traceColumns(): the session is not open");
    return m_trace->columns();
}

void RunSession::Open() {
    if (m_opened) throw std::logic_error("RunSession::Open(): opened twice");
    const RunOptions& o = m_options;
    if (o.fps < kMinFps || o.fps > kMaxFps) {
        throw InputError("--fps: expected a whole number from " + std::to_string(kMinFps) + " to " + std::to_string(kMaxFps) +
                         ", got " + std::to_string(o.fps));
    }
    if (o.duration && !(std::isfinite(*o.duration) && *o.duration > 0.0)) {
        throw InputError("--duration: expected a positive number of seconds, got " + Number(*o.duration));
    }
    if (!fs::exists(o.scenePath)) throw InputError(o.scenePath + ": no such scene file");

    // The mixer exists before the scene so that sources register as they load. Its sink is
    // called in Drain, on this thread.
    if (o.audio) {
        m_mixer = std::make_unique<AudioMixer>([this](std::span<const float> samples) {
            if (m_wav) m_wav->Write(samples);
        });
    }
    m_loaded = o.load ? o.load(o.scenePath, m_mixer.get()) : LoadSceneFile(o.scenePath, DefaultRegistry(), m_mixer.get());
    if (!m_loaded.scene) throw std::logic_error("RunSession::Open(): the loader gave no scene");
    Scene& s = *m_loaded.scene;

    m_motionPath = !o.motionPath.empty() ? o.motionPath : m_loaded.motionPath;
    if (m_motionPath.empty()) {
        throw InputError(o.scenePath + ": no motion: give --motion FILE or set \"motion\" in the scene");
    }
    m_motion = OpenMotion(m_motionPath, !o.motionPath.empty() ? "--motion" : m_loaded.motionOrigin);

    m_duration = o.duration ? *o.duration : m_motion->duration();
    const double wanted = std::ceil(m_duration * o.fps - 1e-9);
    if (wanted > static_cast<double>(kMaxFrames)) {
        throw InputError("--duration: " + Number(m_duration) + " s at " + std::to_string(o.fps) + " fps is " +
                         Number(wanted) + " frames; expected at most " + std::to_string(kMaxFrames) + " frames");
    }
    m_frames = std::max(1, static_cast<int>(wanted));

    m_outDir = !o.outDir.empty() ? o.outDir : (fs::path("out") / s.name).string();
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

    m_worker = std::make_unique<OutputWorker>();
    m_debugLog = std::make_unique<OutputFile>((out / "debug.log").string());
    s.log().SetSink([f = m_debugLog.get()](std::string_view line) { f->AppendLine(line); });
    s.random().InitState(o.seed);
    m_now = o.now ? *o.now : LocalDateTime::Now();
    s.now() = m_now;
    if (m_mixer) {
        const long long audioFrames = static_cast<long long>(m_frames) * AudioMixer::kSampleRate / o.fps;
        m_wav = std::make_unique<WavWriter>((out / "audio.wav").string(), WavWriter::ContainerFor(audioFrames), m_worker.get());
    }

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
        if (m_records) m_records->Measure(m_frame);
    };
    m_opened = true; // from here on the outputs exist and the destructor closes them

    // Hands stand at their first pose before anything starts.
    ApplyMotion(0, 0.0);
    m_engine->StartScene();

    m_sceneJson = std::make_unique<OutputFile>((out / "scene.json").string());
    m_worker->Submit([f = m_sceneJson.get(), text = DumpSceneJson(s)] { f->Write(text); });
    m_trace = std::make_unique<TraceWriter>((out / "trace.csv").string(), s, m_loaded.trace, m_worker.get());
    if (o.records) m_records = std::make_unique<RunRecords>(m_outDir, s, m_loaded.explored, o.fps, true, m_worker.get());

    // The inputs are hashed while the run goes; the manifest waits for them.
    std::vector<std::string> inputs = m_loaded.inputs;
    if (inputs.empty()) inputs.push_back(o.scenePath);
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
    m_hashes = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    // A thread of their own: on the output thread a grid of tens of MB would hold up the first
    // frames' trace and audio hand-offs.
    m_hashing = std::jthread([hashes = m_hashes, unique] {
        for (const std::string& p : unique) {
            try {
                // The asset cache hashed a mesh or grid it looked up already.
                const std::optional<std::string> known = file_digests::Known(p);
                hashes->emplace_back(p, known ? *known : Sha256OfFile(p));
            } catch (const std::exception& e) {
                hashes->emplace_back(p, std::string("!") + e.what());
            }
        }
    });

    if (m_duration > m_motion->duration() + 1e-9) {
        std::cerr << "sonotouch: note: the run lasts " << Number(m_duration) << " s and its motion "
                  << Number(m_motion->duration()) << " s: the hands hold still after " << Number(m_motion->duration()) << " s\n";
    }
    CheckOutputs();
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
}

void RunSession::Step() {
    if (!m_opened || m_finished) throw std::logic_error("RunSession::Step(): the session is not open");
    if (done()) throw std::logic_error("RunSession::Step(): every planned frame ran");
    const int k = m_frame;
    const double t = static_cast<double>(k) / m_options.fps;
    ApplyMotion(k, t);
    m_engine->Frame(k, static_cast<float>(t), 1.0f / static_cast<float>(m_options.fps));
    if (m_records) m_records->Frame(k, t); // before the trace row, which clears the start counts
    m_trace->WriteRow(k, t);
    if (m_mixer) {
        m_mixer->QueueBlock(SamplesOfFrame(k, m_options.fps));
        m_mixer->Drain();
    }
    ++m_frame;
    CheckOutputs();
}

void RunSession::Interrupt(int signal) {
    if (!m_opened || m_finished) throw std::logic_error("RunSession::Interrupt(): the session is not open");
    m_stoppedBy = signal;
}

void RunSession::CloseQuietly() {
    m_finished = true;
    if (m_loaded.scene) m_loaded.scene->log().SetSink(nullptr);
    auto quietly = [](auto&& close) {
        try {
            close();
        } catch (...) {
            // The first failure is what the caller reports.
        }
    };
    // Stream callbacks refer to the explorers: every block renders before anything goes.
    if (m_mixer) quietly([&] { m_mixer->Finish(); });
    if (m_records) quietly([&] { m_records->Close(m_frame); });
    if (m_trace) quietly([&] { m_trace->Close(); });
    if (m_wav) quietly([&] { m_wav->Close(); });
    if (m_worker) m_worker->Wait();
    if (m_sceneJson) quietly([&] { m_sceneJson->Close(); });
    if (m_debugLog) quietly([&] { m_debugLog->Close(); });
    if (m_engine) {
        quietly([&] {
            OutputFile errors((fs::path(m_outDir) / "errors.log").string());
            for (const ComponentFailure& f : m_engine->failures()) errors.AppendLine(FailureLine(f));
            errors.Close();
        });
    }
    m_lock.reset(); // every file is closed: nothing more is written here
}

RunResult RunSession::Finish() {
    if (!m_opened || m_finished) throw std::logic_error("RunSession::Finish(): the session is not open");
    m_finished = true;
    const fs::path out(m_outDir);
    Scene& s = *m_loaded.scene;
    try {
        // Like any bad input, a motion that changed under the run leaves no manifest.
        m_motion->CheckUnchanged();
        if (m_records) m_records->Close(m_frame);
        m_trace->Close();
        if (m_mixer) m_mixer->Finish();
        if (m_wav) m_wav->Close();
        m_worker->Wait();
        m_sceneJson->Close();
        s.log().SetSink(nullptr);
        m_debugLog->Close();
        OutputFile errors((out / "errors.log").string());
        for (const ComponentFailure& f : m_engine->failures()) errors.AppendLine(FailureLine(f));
        errors.Close();
    } catch (...) {
        m_finished = false;
        CloseQuietly();
        throw;
    }
    const std::string failure = m_worker->failure();
    if (!failure.empty()) throw std::runtime_error(failure);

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
        const auto size = fs::file_size(out / name, ec);
        if (ec) continue; // no audio file in a run without audio
        m.outputs.push_back({name, static_cast<long long>(size)});
    }
    if (m_hashing.joinable()) m_hashing.join();
    for (const auto& [path, hash] : *m_hashes) {
        if (!hash.empty() && hash[0] == '!') {
            m.inputs.push_back({path, "", hash.substr(1)});
        } else {
            m.inputs.push_back({path, hash, ""});
        }
    }
    m.inputs.insert(m.inputs.begin() + static_cast<std::ptrdiff_t>(m_motionInput), {m.motion, m_motion->sha256(), ""});
    // Written whole under another name first: a folder holds the whole manifest or none.
    const std::string manifest = (out / kManifestFile).string();
    const std::string part = manifest + ".part";
    std::string cause;
    try {
        OutputFile file(part);
        file.Write(RunManifestJson(m));
        try {
            file.Close();
        } catch (const OutputError&) {
            cause = file.cause();
        }
    } catch (const OutputError& e) {
        cause = e.what(); // it could not be created
    }
    if (cause.empty() && std::rename(part.c_str(), manifest.c_str()) != 0) cause = std::strerror(errno);
    if (!cause.empty()) {
        std::remove(part.c_str());
        m_lock.reset();
        throw OutputError(manifest + ": cannot write: " + cause);
    }

    RunResult r;
    r.frames = m_frame;
    r.plannedFrames = m_frames;
    r.failures = m_engine->failureCount();
    r.stoppedBy = m_stoppedBy;
    r.outDir = m_outDir;
    r.unexpectedFailures = expected.unexpected;
    r.missingExpected = expected.missing;
    const bool asExpected = expected.unexpected == 0 && expected.missing.empty();
    r.exitCode = m_stoppedBy != 0 ? 128 + m_stoppedBy : (m_options.strict && !asExpected ? 1 : 0);
    if (m_options.afterManifest) m_options.afterManifest(r);
    m_lock.reset();
    return r;
}

} // namespace sonotouch
