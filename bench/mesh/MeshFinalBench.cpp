// The distance-field family: one Mesh_final_dog frame step, its scene start, and whole
// Mesh_final_2 runs on the hammer (real-time factor, start-up apart from frames, peak memory).
#include "explorers/mesh/MeshFinal.h"
#include "platform/engine/Engine.h"
#include "platform/hands/Bones.h"
#include "platform/hands/HandPose.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "runtime/scene/SceneLoader.h"
#include "runtime/session/RunSession.h"
#include "runtime/session/Runner.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using namespace sonotouch;
const std::string kRoot = SONOTOUCH_SOURCE_DIR;
constexpr double kFrameBudgetUs = 1e6 / 90.0;

/// Arg 1: the build's cached copies of the meshes and grids, as a user's run finds them beside
/// the program; arg 0: none, every mesh imported and every grid parsed.
void UseAssetCache(bool cached) {
    const std::string cache = cached ? (fs::path(SONOTOUCH_EXE).parent_path() / "asset-cache").string() : "";
    setenv("SONOTOUCH_ASSET_CACHE", cache.c_str(), 1);
}
void UseAssetCache(const benchmark::State& state) { UseAssetCache(state.range(0) != 0); }

template <class T>
T* Find(Scene& scene) {
    T* found = nullptr;
    scene.ForEachObject([&](GameObject& o) {
        if (found == nullptr) found = o.GetComponent<T>();
    });
    return found;
}

/// Both hands tracked beside the animal, every fingertip inside all four grids' boxes.
void PoseNearTheAnimal(Scene& scene) {
    int side = 0;
    scene.ForEachObject([&](GameObject& o) {
        HandSkeleton* s = o.GetComponent<HandSkeleton>();
        if (s == nullptr) return;
        HandPose p;
        p.confident = true;
        for (int i = 0; i < kBoneCount; ++i) {
            p.bones[static_cast<std::size_t>(i)] = glm::vec3(side == 0 ? -0.12f : 0.1f, 0.85f + 0.004f * static_cast<float>(i), 0.43f);
        }
        s->ApplyPose(p);
        ++side;
    });
}

/// One frame step of Mesh_final_dog with both hands tracked: forty grid queries, the feature
/// searches over its 34 corners and 72 edges, the region tables and variables (the log gate
/// shut, as in all frames but one a second).
void BM_MeshFinalDogFrame(benchmark::State& state) {
    LoadedScene loaded = LoadSceneFile(kRoot + "/scenes/Mesh_final_dog.json", DefaultRegistry(), nullptr);
    Engine engine(*loaded.scene);
    engine.StartScene();
    PoseNearTheAnimal(*loaded.scene);
    MeshFinal* dog = Find<Mesh_final_dog>(*loaded.scene);
    loaded.scene->time().time = 0.5f;
    for (auto _ : state) {
        dog->Update();
        benchmark::DoNotOptimize(dog->disToShape);
    }
    if (!engine.failures().empty()) state.SkipWithError(engine.failures()[0].cause.c_str());
    if (dog->disToShape[0] > 0.5f || dog->disToShape[1] > 0.5f) state.SkipWithError("hands not near the animal");
    state.counters["frame_share_pct"] = benchmark::Counter(
        kFrameBudgetUs * 1e-8, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MeshFinalDogFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

/// A moving hand's pose of Mesh_final_dog: two poses a millimetre apart in turn, so every bone
/// and capsule moves each time (per pose, one hand).
void BM_MeshFinalHandPose(benchmark::State& state) {
    LoadedScene loaded = LoadSceneFile(kRoot + "/scenes/Mesh_final_dog.json", DefaultRegistry(), nullptr);
    Engine engine(*loaded.scene);
    engine.StartScene();
    HandSkeleton* skeleton = Find<HandSkeleton>(*loaded.scene);
    std::array<HandPose, 2> poses;
    for (std::size_t k = 0; k < poses.size(); ++k) {
        poses[k].confident = true;
        for (int i = 0; i < kBoneCount; ++i) {
            const float shift = 0.001f * static_cast<float>(k);
            poses[k].bones[static_cast<std::size_t>(i)] =
                glm::vec3(-0.12f + shift, 0.85f + 0.004f * static_cast<float>(i), 0.43f + 0.002f * static_cast<float>(i % 5));
        }
    }
    std::size_t k = 0;
    for (auto _ : state) {
        skeleton->ApplyPose(poses[k]);
        k ^= 1;
    }
}
BENCHMARK(BM_MeshFinalHandPose)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

/// Scene start of Mesh_final_dog: the four grids parsed or taken from their copies (the body
/// grid's text is read here, if at all; the small region texts at scene load), the features
/// placed, the tone copies made.
void BM_MeshFinalDogStart(benchmark::State& state) {
    UseAssetCache(state);
    for (auto _ : state) {
        state.PauseTiming();
        LoadedScene loaded = LoadSceneFile(kRoot + "/scenes/Mesh_final_dog.json", DefaultRegistry(), nullptr);
        MeshFinal* dog = Find<Mesh_final_dog>(*loaded.scene);
        state.ResumeTiming();
        dog->Start();
        benchmark::DoNotOptimize(dog->min_inner_dis);
        state.PauseTiming();
        loaded = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MeshFinalDogStart)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The hammer motion repeated back to back until `seconds` are filled.
std::string LongMotion(double seconds) {
    const fs::path path =
        fs::temp_directory_path() / ("sonotouch-bench-hammer-" + std::to_string(static_cast<int>(seconds)) + ".json");
    return bench::WriteRepeatedMotion(kRoot + "/motions/mesh_final_hammer.json", seconds, path.string());
}

RunOptions Options(double seconds) {
    RunOptions o;
    o.scenePath = kRoot + "/scenes/Mesh_final_2.json";
    o.motionPath = LongMotion(seconds);
    o.outDir = (fs::temp_directory_path() / "sonotouch-bench-mesh-final").string();
    o.now = LocalDateTime::Parse("2026-01-01T00:00:00", "bench");
    return o;
}

/// `sonotouch run scenes/Mesh_final_2.json` on 60 s of hand motion at 90 fps with audio, as a
/// user starts it: fork, exec, load, bake-free grid parse, run, write, exit.
void BM_MeshFinal2_60sWholeProcess(benchmark::State& state) {
    UseAssetCache(state);
    const RunOptions o = Options(60.0);
    const std::vector<std::string> args = {o.scenePath, "--motion", o.motionPath, "--out", o.outDir,
                                           "--now", "2026-01-01T00:00:00"};
    std::vector<std::string> run = {"run"};
    run.insert(run.end(), args.begin(), args.end());
    bench::WholeProcess(state, SONOTOUCH_EXE, run, 60.0);
}
BENCHMARK(BM_MeshFinal2_60sWholeProcess)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Scene start alone (load, the hammer imported or found, the 1.6 M-node grid parsed or
/// found, outputs opened) and finish: a one-frame run.
void BM_MeshFinal2StartAndFinish(benchmark::State& state) {
    UseAssetCache(state);
    RunOptions o = Options(60.0);
    o.duration = 1.0 / 90;
    for (auto _ : state) benchmark::DoNotOptimize(RunScene(o));
}
BENCHMARK(BM_MeshFinal2StartAndFinish)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The 5400 frames of 60 s alone, with audio; per frame.
void BM_MeshFinal2Frames(benchmark::State& state) {
    UseAssetCache(true);
    const RunOptions o = Options(60.0);
    bench::FramesOnly(state, o);
}
BENCHMARK(BM_MeshFinal2Frames)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Peak resident memory of a whole process that runs `seconds` of Mesh_final_2, in KiB.
void BM_MeshFinal2PeakMemoryByRunLength(benchmark::State& state) {
    UseAssetCache(true);
    const RunOptions o = Options(static_cast<double>(state.range(0)));
    long kib = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) state.SkipWithError("pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            RunScene(o);
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            const long peak = u.ru_maxrss;
            if (write(fds[1], &peak, sizeof peak) != sizeof peak) _exit(1);
            _exit(0);
        }
        close(fds[1]);
        if (read(fds[0], &kib, sizeof kib) != sizeof kib) kib = -1;
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    state.counters["peak_rss_kib"] = static_cast<double>(kib);
}
BENCHMARK(BM_MeshFinal2PeakMemoryByRunLength)->Arg(60)->Arg(600)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
