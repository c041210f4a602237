// Whole runs of the demo condition: real-time factor and peak memory against run length.
#include "runtime/Runner.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
const std::string kRoot = SONOTOUCH_SOURCE_DIR;

/// The demo motion repeated back to back until `seconds` are filled.
std::string LongMotion(double seconds) {
    std::ifstream in(kRoot + "/motions/demo.json");
    const nlohmann::json demo = nlohmann::json::parse(in);
    const double length = demo["duration"].get<double>();
    nlohmann::json out = {{"duration", seconds}, {"left", nlohmann::json::array()}, {"right", nlohmann::json::array()},
                          {"events", nlohmann::json::array()}};
    for (double offset = 0.0; offset < seconds; offset += length) {
        for (const char* hand : {"left", "right", "events"}) {
            if (!demo.contains(hand)) continue;
            for (nlohmann::json k : demo[hand]) {
                k["t"] = k["t"].get<double>() + offset;
                out[hand].push_back(k);
            }
        }
    }
    const fs::path path = fs::temp_directory_path() / ("sonotouch-bench-motion-" + std::to_string(static_cast<int>(seconds)) + ".json");
    std::ofstream(path) << out.dump();
    return path.string();
}

sonotouch::RunOptions Options(double seconds) {
    sonotouch::RunOptions o;
    o.scenePath = kRoot + "/scenes/Baseline_Cube.json";
    o.motionPath = LongMotion(seconds);
    o.outDir = (fs::temp_directory_path() / "sonotouch-bench-out").string();
    o.now = sonotouch::LocalDateTime::Parse("2026-01-01T00:00:00", "bench");
    return o;
}

void BM_Baseline_Cube60s(benchmark::State& state) {
    const sonotouch::RunOptions o = Options(60.0);
    for (auto _ : state) benchmark::DoNotOptimize(sonotouch::RunScene(o));
    state.counters["realtime_x"] =
        benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Baseline_Cube60s)->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(BM_PeakMemoryByRunLength)->Arg(60)->Arg(240)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
