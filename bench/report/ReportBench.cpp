// Writing the report of a 600 s run (the demo motion repeated): reading the folder, the
// figures, the thinned series and the page. The folder stays in bench/report-600s for
// OpenReport.mjs, which measures how long the page takes to open (target: under 5 s).
#include "report/ReportWriter.h"
#include "runtime/Runner.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
const std::string kRoot = SONOTOUCH_SOURCE_DIR;
constexpr double kSeconds = 600.0;

/// The demo motion repeated back to back until `seconds` are filled.
std::string RepeatedDemoMotion(double seconds) {
    std::ifstream in(kRoot + "/motions/demo.json");
    const nlohmann::json demo = nlohmann::json::parse(in);
    const double length = demo["duration"].get<double>();
    nlohmann::json out = {{"duration", seconds}, {"left", nlohmann::json::array()}, {"right", nlohmann::json::array()},
                          {"events", nlohmann::json::array()}};
    for (double offset = 0.0; offset < seconds; offset += length) {
        for (const char* part : {"left", "right", "events"}) {
            if (!demo.contains(part)) continue;
            for (nlohmann::json k : demo[part]) {
                k["t"] = k["t"].get<double>() + offset;
                out[part].push_back(k);
            }
        }
    }
    return out.dump();
}

std::string RunOnce() {
    const fs::path dir = fs::path(SONOTOUCH_BENCH_DIR) / "report-600s";
    fs::create_directories(dir);
    const fs::path motion = dir / "motion.json";
    std::ofstream(motion) << RepeatedDemoMotion(kSeconds);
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
