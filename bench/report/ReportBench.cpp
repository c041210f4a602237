// Writing the report of a 600 s run (the demo motion repeated): reading the folder, the
// figures, the thinned series and the page. The folder stays in bench/report-600s for
// OpenReport.mjs, which measures how long the page takes to open (target: under 5 s).
#include "report/ReportWriter.h"
#include "runtime/Runner.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace

BENCHMARK_MAIN();
