// A long Leap recording imported whole by the program, as a user imports one: peak memory
// (target under 100 MB for an hour) and speed.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
const std::string kRoot = SONOTOUCH_SOURCE_DIR;

/// The frames of the shipped two-handed capture (assets/recordings/three-claps.json, about
/// 108 frames a second) repeated back to back for `seconds`, timestamps running on: a LeapJS
/// recording of that length. Made once per length and kept in /tmp (an hour is about 2.3 GB).
std::string LongLeapRecording(int seconds) {
    const fs::path path = fs::temp_directory_path() / ("sonotouch-bench-leap-" + std::to_string(seconds) + ".json");
    if (fs::exists(path)) return path.string();
    std::ifstream in(kRoot + "/assets/recordings/three-claps.json");
    const nlohmann::ordered_json source = nlohmann::ordered_json::parse(in);
    const nlohmann::ordered_json& frames = source["frames"];
    const double first = frames.front()["timestamp"].get<double>();
    const double last = frames.back()["timestamp"].get<double>();
    // One period is the capture and one frame's gap, so the seams keep the frame rate.
    const double period = (last - first) * static_cast<double>(frames.size()) / static_cast<double>(frames.size() - 1);
    const std::string part = path.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        nlohmann::ordered_json metadata = source["metadata"];
        const long long repeats = static_cast<long long>(seconds * 1e6 / period) + 1;
        metadata["frames"] = repeats * static_cast<long long>(frames.size());
        out << "{\"metadata\":" << metadata.dump() << ",\"frames\":[";
        bool comma = false;
        for (long long r = 0; r < repeats; ++r) {
            for (nlohmann::ordered_json f : frames) {
                f["timestamp"] = static_cast<long long>(f["timestamp"].get<double>() + static_cast<double>(r) * period);
                f["id"] = f["id"].get<long long>() + r * static_cast<long long>(frames.size());
                out << (comma ? "," : "") << f.dump();
                comma = true;
            }
        }
        out << "]}";
    }
    fs::rename(part, path);
    return path.string();
}

/// `sonotouch import <recording> --format leap --place scenes/Baseline_Cube.json --out m.csv`,
/// as docs/import.md makes the shipped motions; the child's peak resident memory from wait4.
void BM_LeapImportWholeProcess(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const std::string recording = LongLeapRecording(seconds);
    const std::string out = (fs::temp_directory_path() / "sonotouch-bench-leap-import.csv").string();
    const std::vector<std::string> args = {"import", recording, "--format", "leap", "--place", kRoot + "/scenes/Baseline_Cube.json",
                                           "--out", out};
    long peakKib = 0;
    for (auto _ : state) {
        rusage usage{};
        if (!bench::RunProgram(SONOTOUCH_EXE, args, &usage)) state.SkipWithError("the import failed");
        peakKib = std::max(peakKib, usage.ru_maxrss);
    }
    state.counters["realtime_x"] = benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKib) / 1024.0;
    state.counters["recording_MiB"] = static_cast<double>(fs::file_size(recording)) / (1024.0 * 1024.0);
    fs::remove(out);
}
BENCHMARK(BM_LeapImportWholeProcess)->Arg(60)->Arg(600)->Arg(3600)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
