// A one-hour recorded session at 90 Hz as a CSV motion, run whole by the program: peak memory
// (target under 100 MB) and speed (target at least 300x real time).
#include "runtime/motion/Motion.h"
#include "runtime/motion/MotionCsv.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
const std::string kRoot = SONOTOUCH_SOURCE_DIR;
constexpr int kRate = 90;

/// The demo's hands, sampled at 90 Hz and repeated for `seconds`, as a recording imports:
/// one row per frame and hand with all 24 bones. Made once per length and kept in /tmp.
std::string HourMotion(int seconds) {
    const fs::path path = fs::temp_directory_path() / ("sonotouch-bench-recording-" + std::to_string(seconds) + ".csv");
    if (fs::exists(path)) return path.string();
    const sonotouch::MotionFile demo = sonotouch::LoadMotion(kRoot + "/motions/demo.json");
    const std::string part = path.string() + ".part";
    {
        sonotouch::CsvMotionWriter out(part);
        out.Comment("duration", std::to_string(seconds));
        const long long frames = static_cast<long long>(seconds) * kRate;
        for (long long k = 0; k <= frames; ++k) {
            const double t = static_cast<double>(k) / kRate;
            const double inDemo = std::fmod(t, demo.duration);
            for (int side = 0; side < 2; ++side) out.Hand(t, side, sonotouch::SampleHand(demo, side, inDemo));
        }
        out.Close();
    }
    fs::rename(part, path);
    return path.string();
}

/// `sonotouch run scenes/Baseline_Cube.json --motion <hour.csv>` as a user types it; the
/// child's peak resident memory from wait4.
void BM_RecordedHourCsvWholeProcess(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const std::string motion = HourMotion(seconds);
    const std::string out = (fs::temp_directory_path() / "sonotouch-bench-recording-out").string();
    const std::string scene = kRoot + "/scenes/Baseline_Cube.json";
    const std::vector<std::string> args = {"run", scene, "--motion", motion, "--out", out, "--now", "2026-01-01T00:00:00"};
    long peakKib = 0;
    for (auto _ : state) {
        rusage usage{};
        if (!bench::RunProgram(SONOTOUCH_EXE, args, &usage)) state.SkipWithError("the run failed");
        peakKib = std::max(peakKib, usage.ru_maxrss);
    }
    state.counters["realtime_x"] = benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKib) / 1024.0;
    state.counters["motion_MiB"] = static_cast<double>(fs::file_size(motion)) / (1024.0 * 1024.0);
    fs::remove_all(out);
}
BENCHMARK(BM_RecordedHourCsvWholeProcess)->Arg(60)->Arg(3600)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The motion alone: sampling both hands at every frame of an hour, as the run does.
void BM_CsvMotionSampling(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const std::string motion = HourMotion(seconds);
    for (auto _ : state) {
        sonotouch::CsvMotion m(motion);
        const long long frames = static_cast<long long>(seconds) * kRate;
        for (long long k = 0; k < frames; ++k) {
            for (int side = 0; side < 2; ++side) benchmark::DoNotOptimize(m.Sample(side, static_cast<double>(k) / kRate));
            benchmark::DoNotOptimize(m.KeysDown(static_cast<int>(k), kRate));
        }
    }
    state.counters["realtime_x"] = benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CsvMotionSampling)->Arg(600)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
