// Whole runs of the demo condition: real-time factor, start-up, per-frame cost and peak memory.
#include "platform/audio/AudioSource.h"
#include "runtime/session/RunSession.h"
#include "runtime/session/Runner.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
const std::string kRoot = SONOTOUCH_SOURCE_DIR;

std::string LongMotion(double seconds) {
    const fs::path path = fs::temp_directory_path() / ("sonotouch-bench-motion-" + std::to_string(static_cast<int>(seconds)) + ".json");
    return bench::WriteRepeatedMotion(kRoot + "/motions/demo.json", seconds, path.string());
}

sonotouch::RunOptions Options(double seconds) {
    sonotouch::RunOptions o;
    o.scenePath = kRoot + "/scenes/Baseline_Cube.json";
    o.motionPath = LongMotion(seconds);
    o.outDir = (fs::temp_directory_path() / "sonotouch-bench-out").string();
    o.now = sonotouch::LocalDateTime::Parse("2026-01-01T00:00:00", "bench");
    return o;
}

/// In one process, after the first run warmed the files: the run alone, without process start-up.
void BM_Baseline_Cube60s(benchmark::State& state) {
    const sonotouch::RunOptions o = Options(60.0);
    for (auto _ : state) benchmark::DoNotOptimize(sonotouch::RunScene(o));
    state.counters["realtime_x"] =
        benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Baseline_Cube60s)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The program as a user starts it (fork, exec, load, run, write, exit), once per iteration,
/// with `args` after "run"; `seconds` of audio timeline per run.
void WholeProcess(benchmark::State& state, std::vector<std::string> args, double seconds) {
    args.insert(args.begin(), "run");
    bench::WholeProcess(state, SONOTOUCH_EXE, args, seconds);
}

/// The whole program on 60 s of the demo repeated: hands move all the time.
void BM_Baseline_Cube60sWholeProcess(benchmark::State& state) {
    const sonotouch::RunOptions o = Options(60.0);
    WholeProcess(state, {o.scenePath, "--motion", o.motionPath, "--out", o.outDir, "--now", "2026-01-01T00:00:00"}, 60.0);
}
BENCHMARK(BM_Baseline_Cube60sWholeProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The figure the 1000x real-time target is about: `sonotouch run scenes/Baseline_Cube.json
/// --duration 60` as a user types it, with the scene's own 9 s demo motion (the hands hold
/// still after it). Argument: seconds (60, and 600 for the long run).
void BM_Baseline_CubeHeldWholeProcess(benchmark::State& state) {
    const sonotouch::RunOptions o = Options(60.0);
    const auto seconds = static_cast<double>(state.range(0));
    WholeProcess(state, {o.scenePath, "--duration", std::to_string(state.range(0)), "--out", o.outDir, "--now",
                         "2026-01-01T00:00:00"},
                 seconds);
}
BENCHMARK(BM_Baseline_CubeHeldWholeProcess)->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Open and Finish of a one-frame run: loading, outputs, scene start, manifest.
void BM_StartAndFinish(benchmark::State& state) {
    sonotouch::RunOptions o = Options(60.0);
    o.duration = 1.0 / 90;
    for (auto _ : state) benchmark::DoNotOptimize(sonotouch::RunScene(o));
}
BENCHMARK(BM_StartAndFinish)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Frames alone: motion, components, trace row, audio block (argument 1; 0: no audio); per frame.
void BM_Frames(benchmark::State& state) {
    sonotouch::RunOptions o = Options(60.0);
    o.audio = state.range(0) != 0;
    bench::FramesOnly(state, o);
}
BENCHMARK(BM_Frames)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Peak resident memory of a whole process that runs `seconds` of the demo, in KiB.
long PeakMemoryOfRun(double seconds) {
    const sonotouch::RunOptions o = Options(seconds);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        sonotouch::RunScene(o);
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        const long kib = u.ru_maxrss;
        if (write(fds[1], &kib, sizeof kib) != sizeof kib) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long kib = -1;
    if (read(fds[0], &kib, sizeof kib) != sizeof kib) kib = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return kib;
}

void BM_PeakMemoryByRunLength(benchmark::State& state) {
    const double seconds = static_cast<double>(state.range(0));
    long kib = 0;
    for (auto _ : state) kib = PeakMemoryOfRun(seconds);
    state.counters["peak_rss_kib"] = static_cast<double>(kib);
}
BENCHMARK(BM_PeakMemoryByRunLength)->Arg(60)->Arg(600)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
