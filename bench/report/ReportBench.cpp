// Writing the report of a 600 s run (the demo motion repeated): reading the folder, the
// figures, the thinned series and the page. The folder stays in bench/report-600s for
// OpenReport.mjs, which measures how long the page takes to open (target: under 5 s).
// And the peak memory of `sonotouch report` for runs of 60, 600 and 3600 s: the trace is read
// as a stream, so it stays about the same whatever the run's length; a run on a CSV motion
// (as imported recordings are) too, whose motion the report streams as the run did.
#include "report/ReportWriter.h"
#include "runtime/motion/Motion.h"
#include "runtime/motion/MotionCsv.h"
#include "runtime/session/Runner.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
const std::string kRoot = SONOTOUCH_SOURCE_DIR;
constexpr double kSeconds = 600.0;

std::string RunOnce() {
    const fs::path dir = fs::path(SONOTOUCH_BENCH_DIR) / "report-600s";
    fs::create_directories(dir);
    const fs::path motion = dir / "motion.json";
    std::ofstream(motion) << bench::RepeatedMotion(kRoot + "/motions/demo.json", kSeconds);
    sonotouch::RunOptions o;
    o.scenePath = kRoot + "/scenes/Baseline_Cube.json";
    o.motionPath = motion.string();
    o.outDir = dir.string();
    o.now = sonotouch::LocalDateTime::Parse("2026-01-02T03:04:05", "--now");
    o.command = {"sonotouch", "run", "scenes/Baseline_Cube.json", "--motion", motion.string()};
    sonotouch::RunScene(o);
    return dir.string();
}

void BM_WriteReport600s(benchmark::State& state) {
    static const std::string dir = RunOnce();
    for (auto _ : state) benchmark::DoNotOptimize(sonotouch::WriteReport(dir));
    state.counters["page_MiB"] = static_cast<double>(fs::file_size(fs::path(dir) / "report.html")) / (1 << 20);
}
BENCHMARK(BM_WriteReport600s)->Unit(benchmark::kMillisecond);

/// The repeated demo motion `json` as a CSV motion: a row per frame and hand at 90 Hz with all
/// 24 bones, and its key presses, as an imported recording is.
std::string WriteCsvMotion(const std::string& json, int seconds, const std::string& path) {
    const sonotouch::MotionFile m = sonotouch::LoadMotion(json);
    sonotouch::CsvMotionWriter out(path);
    out.Comment("duration", std::to_string(seconds));
    std::size_t event = 0;
    for (long long k = 0; k <= static_cast<long long>(seconds) * 90; ++k) {
        const double t = static_cast<double>(k) / 90.0;
        for (; event < m.events.size() && m.events[event].t <= t; ++event) out.Key(m.events[event].t, m.events[event].key);
        for (int side = 0; side < 2; ++side) out.Hand(t, side, sonotouch::SampleHand(m, side, t));
    }
    out.Close();
    return path;
}

/// A run of `seconds` of the cube with the demo motion repeated (as JSON, or as a CSV motion),
/// made by the program in a process of its own (so this one stays small: a child's peak counts
/// what it forked from). The audio is emptied: the report only links it, and an hour's is 1.4 GB.
std::string RunFor(int seconds, bool csv) {
    const fs::path dir = fs::path(SONOTOUCH_BENCH_DIR) / ("report-memory-" + std::to_string(seconds) + (csv ? "s-csv" : "s"));
    std::string motion = bench::WriteRepeatedMotion(kRoot + "/motions/demo.json", seconds, dir.string() + ".json");
    if (csv) motion = WriteCsvMotion(motion, seconds, dir.string() + ".csv");
    const std::vector<std::string> args = {"run", kRoot + "/scenes/Baseline_Cube.json", "--motion", motion, "--out", dir.string(),
                                           "--now", "2026-01-02T03:04:05"};
    if (!bench::RunProgram(SONOTOUCH_EXE, args)) return {};
    std::ofstream(dir / "audio.wav", std::ios::trunc);
    return dir.string();
}

/// `sonotouch report DIR` as a user runs it; the child's peak resident memory from wait4.
void ReportPeakMemory(benchmark::State& state, bool csv) {
    const int seconds = static_cast<int>(state.range(0));
    static std::map<std::pair<int, bool>, std::string> dirs;
    if (!dirs.count({seconds, csv})) dirs[{seconds, csv}] = RunFor(seconds, csv);
    const std::string& dir = dirs[{seconds, csv}];
    if (dir.empty()) {
        state.SkipWithError("the run failed");
        return;
    }
    long peakKib = 0;
    for (auto _ : state) {
        rusage usage{};
        if (!bench::RunProgram(SONOTOUCH_EXE, {"report", dir}, &usage)) state.SkipWithError("the report failed");
        peakKib = std::max(peakKib, usage.ru_maxrss);
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKib) / 1024.0;
    state.counters["trace_MiB"] = static_cast<double>(fs::file_size(fs::path(dir) / "trace.csv")) / (1 << 20);
}

void BM_ReportPeakMemory(benchmark::State& state) { ReportPeakMemory(state, false); }
BENCHMARK(BM_ReportPeakMemory)->Arg(60)->Arg(600)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReportPeakMemoryCsvMotion(benchmark::State& state) { ReportPeakMemory(state, true); }
BENCHMARK(BM_ReportPeakMemoryCsvMotion)->Arg(60)->Arg(600)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
