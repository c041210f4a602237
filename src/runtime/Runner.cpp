#include "runtime/Runner.h"

#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Errors.h"
#include "platform/HandTracking.h"
#include "runtime/Motion.h"
#include "runtime/SceneDump.h"
#include "runtime/SceneLoader.h"
#include "runtime/TraceWriter.h"
#include "runtime/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

std::FILE* OpenOut(const fs::path& path) {
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (f == nullptr) throw InputError(path.string() + ": cannot write file");
    return f;
}

struct FileCloser {
    std::FILE* f;
    ~FileCloser() {
        if (f != nullptr) std::fclose(f);
    }
};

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

void DrawProgress(int frame, int frames) {
    const int width = 40;
    const int filled = frames > 0 ? (frame * width) / frames : width;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", width - filled, "",
                 frames > 0 ? frame * 100 / frames : 100);
    if (frame == frames) std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

} // namespace

RunResult RunScene(const RunOptions& options) {
    if (options.fps <= 0 || options.fps > 10000) throw InputError("--fps: expected a whole number from 1 to 10000");
    if (options.duration && !(*options.duration > 0.0 && *options.duration < 1e6)) {
        throw InputError("--duration: expected a positive number of seconds");
    }
    if (!fs::exists(options.scenePath)) throw InputError(options.scenePath + ": no such scene file");

    // The mixer exists before the scene so that sources register as they load.
    std::unique_ptr<WavWriter> wav;
    std::unique_ptr<AudioMixer> mixer;
    auto sinkTarget = std::make_shared<WavWriter*>(nullptr);
    if (options.audio) {
        mixer = std::make_unique<AudioMixer>([sinkTarget](std::span<const float> samples) {
            if (*sinkTarget != nullptr) (*sinkTarget)->Write(samples);
        });
    }
    LoadedScene loaded = LoadSceneFile(options.scenePath, DefaultRegistry(), mixer.get());
    Scene& scene = *loaded.scene;

    const std::string motionPath = !options.motionPath.empty() ? options.motionPath : loaded.motionPath;
    if (motionPath.empty()) {
        throw InputError(options.scenePath + ": no motion: give --motion FILE or set \"motion\" in the scene");
    }
    const MotionFile motion = LoadMotion(motionPath, !options.motionPath.empty() ? "--motion" : loaded.motionOrigin);

    RunResult result;
    result.outDir = !options.outDir.empty() ? options.outDir : (fs::path("out") / scene.name).string();
    const fs::path out(result.outDir);
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) throw InputError(result.outDir + ": cannot create output folder: " + ec.message());

    FileCloser debugLog{OpenOut(out / "debug.log")};
    scene.log().SetSink([f = debugLog.f](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
    });
    scene.random().InitState(options.seed);
    scene.now() = options.now ? *options.now : LocalDateTime::Now();
    if (mixer) {
        wav = std::make_unique<WavWriter>((out / "audio.wav").string());
        *sinkTarget = wav.get();
    }

    // Hands follow the motion by the side of their hand component.
    std::vector<std::pair<HandSkeleton*, int>> hands;
    scene.ForEachObject([&](GameObject& o) {
        if (auto* s = o.GetComponent<HandSkeleton>()) {
            const auto* h = o.GetComponent<TrackedHand>();
            hands.emplace_back(s, h != nullptr && h->side == "right" ? 1 : 0);
        }
    });
    auto applyMotion = [&](int frame, double t) {
        for (auto& [skeleton, side] : hands) skeleton->ApplyPose(SampleHand(motion, side, t));
        scene.input().SetFrameKeys(KeysDown(motion, frame, options.fps));
    };

    Engine engine(scene);
    engine.onFirstFailure = [](const ComponentFailure& f) { std::cerr << "component error: " << FailureLine(f) << "\n"; };

    // Hands stand at their first pose before anything starts.
    applyMotion(0, 0.0);
    engine.StartScene();
    {
        std::ofstream dump(out / "scene.json", std::ios::binary);
        if (!dump) throw InputError((out / "scene.json").string() + ": cannot write file");
        dump << DumpSceneJson(scene);
    }
    TraceWriter trace((out / "trace.csv").string(), scene);

    const double duration = options.duration ? *options.duration : motion.duration;
    const int frames = std::max(1, static_cast<int>(std::ceil(duration * options.fps - 1e-9)));
    const bool progress = options.progress && isatty(STDERR_FILENO) != 0;
    const float dt = 1.0f / static_cast<float>(options.fps);
    for (int k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / options.fps;
        applyMotion(k, t);
        engine.Frame(k, static_cast<float>(t), dt);
        trace.WriteRow(k, t);
        if (mixer) {
            mixer->QueueBlock(SamplesOfFrame(k, options.fps));
            mixer->Drain();
        }
        if (progress && (k % 64 == 0 || k + 1 == frames)) DrawProgress(k + 1, frames);
    }
    trace.Close();
    if (mixer) mixer->Finish();
    if (wav) wav->Close();

    FileCloser errors{OpenOut(out / "errors.log")};
    for (const ComponentFailure& f : engine.failures()) std::fprintf(errors.f, "%s\n", FailureLine(f).c_str());

    result.frames = frames;
    result.failures = engine.failureCount();
    result.exitCode = options.strict && result.failures > 0 ? 1 : 0;
    return result;
}

std::string DataDir() {
    if (const char* env = std::getenv("SONOTOUCH_DATA"); env != nullptr && *env != '\0') return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (const fs::path& candidate : {exe.parent_path().parent_path(), exe.parent_path().parent_path() / "share" / "sonotouch"}) {
            if (fs::exists(candidate / "scenes" / "Baseline_Cube.json")) return candidate.string();
        }
    }
    if (fs::exists(fs::path(SONOTOUCH_INSTALL_DATADIR) / "scenes")) return SONOTOUCH_INSTALL_DATADIR;
    return fs::current_path().string();
}

std::vector<std::string> ListScenes() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(DataDir()) / "scenes", ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace sonotouch
