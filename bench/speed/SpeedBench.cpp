// The speed targets, whole process: every condition's replay factor at 60 s and 600 s with the
// hands moving all the time, peak memory at both lengths, CPU cores per run, 15 runs at once
// against 15 times one run, and the start of a scene on a 470k-vertex mesh from its cached
// copy. Ends with a table of every figure beside its target.
#include "BenchSupport.h"
#include "physics/BenchMeshes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
const std::string kRoot = SONOTOUCH_SOURCE_DIR;
// SONOTOUCH_BENCH_EXE names another build's program to measure (an A/B against an older
// build); the build's own asset cache serves either.
const std::string kBuildExe = SONOTOUCH_EXE;
const std::string kExe = std::getenv("SONOTOUCH_BENCH_EXE") != nullptr ? std::getenv("SONOTOUCH_BENCH_EXE") : kBuildExe;

constexpr double kTargetX60 = 2500.0;
constexpr double kTargetX600 = 3000.0;
constexpr double kTargetCores = 1.3;
constexpr double kTargetConcurrency = 0.85;
constexpr int kConcurrentRuns = 15;
constexpr double kTargetStartMs = 50.0;
// Peak memory is flat when the 600 s run needs at most this many MiB more than the 60 s one:
// a run that kept its outputs would need hundreds more (600 s of audio alone is 211 MB).
constexpr double kFlatPeakGrowthMiB = 4.0;

struct Condition {
    const char* scene;
    const char* motion; // the scene's own motion, repeated
};
constexpr Condition kConditions[] = {
    {"Baseline_Cube", "demo"},           {"Mesh_final_2", "mesh_final_hammer"}, {"Mesh_final_dog", "mesh_final_dog"},
    {"Mesh_nocolli_g3", "nocolli_bunny"}, {"RandomShapes", "random_field"},     {"Edge_corner_Cube", "edge_corner_cube"},
    {"Cylinder", "cylinder"},
};

fs::path WorkDir() {
    const fs::path dir = fs::temp_directory_path() / ("sonotouch-speed-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

/// The condition's shipped motion repeated back to back for `seconds`: the hands never hold still.
std::string MovingMotion(const Condition& c, int seconds) {
    const fs::path path = WorkDir() / (std::string(c.motion) + "-" + std::to_string(seconds) + ".json");
    if (!fs::exists(path)) bench::WriteRepeatedMotion(kRoot + "/motions/" + c.motion + ".json", seconds, path.string());
    return path.string();
}

std::vector<std::string> RunArgs(const Condition& c, int seconds, const std::string& out) {
    return {"run", kRoot + "/scenes/" + c.scene + ".json", "--motion", MovingMotion(c, seconds), "--out", out, "--now",
            "2026-01-01T00:00:00"};
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }
double CpuSeconds(const rusage& u) { return Seconds(u.ru_utime) + Seconds(u.ru_stime); }

/// Every figure of every repetition, by name; the table at the end takes their medians.
struct Figure {
    double target = 0.0;
    bool atMost = false; // the target is an upper bound
    std::vector<double> values;
};
std::map<std::string, Figure>& Figures() {
    static std::map<std::string, Figure> figures;
    return figures;
}
void Record(const std::string& name, double value, double target, bool atMost) {
    Figure& f = Figures()[name];
    f.target = target;
    f.atMost = atMost;
    f.values.push_back(value);
}
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

/// One whole run as a user starts it, per iteration: the replay factor, the CPU cores it kept
/// busy ((user + sys) / wall) and its peak resident memory.
void BM_Replay(benchmark::State& state, Condition c, int seconds) {
    const std::vector<std::string> args = RunArgs(c, seconds, (WorkDir() / c.scene).string());
    double wall = 0.0;
    double cpu = 0.0;
    long peakKib = 0;
    for (auto _ : state) {
        rusage u{};
        const auto t0 = std::chrono::steady_clock::now();
        if (!bench::RunProgram(kExe, args, &u)) state.SkipWithError("the run failed");
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += CpuSeconds(u);
        peakKib = std::max(peakKib, u.ru_maxrss);
    }
    const double n = static_cast<double>(state.iterations());
    const double x = seconds * n / wall;
    const double cores = cpu / wall;
    const double target = seconds >= 600 ? kTargetX600 : kTargetX60;
    state.counters["realtime_x"] = x;
    state.counters["target_x"] = target;
    state.counters["cpu_cores"] = cores;
    state.counters["target_cores"] = kTargetCores;
    state.counters["peak_kib"] = static_cast<double>(peakKib);
    const std::string name = std::string(c.scene) + " " + std::to_string(seconds) + " s";
    Record(name + " replay x", x, target, false);
    Record(name + " cpu cores", cores, kTargetCores, true);
    Record(name + " peak MiB", static_cast<double>(peakKib) / 1024.0, 0.0, true);
}

/// 15 whole runs of 60 s started at once, then one alone: the 15 together give `together_x`
/// (15 × 60 s over the wall time until the last ends), which should reach 0.85 × 15 × one run.
void BM_FifteenAtOnce(benchmark::State& state, Condition c) {
    constexpr int kSeconds = 60;
    double ratioSum = 0.0;
    double togetherX = 0.0;
    double aloneX = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (!bench::RunProgram(kExe, RunArgs(c, kSeconds, (WorkDir() / (std::string(c.scene) + "-alone")).string()))) {
            state.SkipWithError("the run failed");
        }
        const double alone = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::vector<pid_t> children;
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kConcurrentRuns; ++i) {
            const std::vector<std::string> args =
                RunArgs(c, kSeconds, (WorkDir() / (std::string(c.scene) + "-" + std::to_string(i))).string());
            const pid_t pid = fork();
            if (pid == 0) _exit(bench::RunProgram(kExe, args) ? 0 : 1);
            children.push_back(pid);
        }
        bool ok = true;
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        const double together = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) state.SkipWithError("a run failed");
        aloneX = kSeconds / alone;
        togetherX = kConcurrentRuns * kSeconds / together;
        ratioSum += togetherX / (kConcurrentRuns * aloneX);
    }
    const double ratio = ratioSum / static_cast<double>(state.iterations());
    state.counters["alone_x"] = aloneX;
    state.counters["together_x"] = togetherX;
    state.counters["of_15_alone"] = ratio;
    state.counters["target"] = kTargetConcurrency;
    Record(std::string(c.scene) + " 15 at once / 15 x one", ratio, kTargetConcurrency, false);
}

/// A Mesh_nocolli scene (ray-parity touch on the mesh's triangle tree) on a roughened sphere
/// of 470k vertices, its cached copy written once with cache-assets. Each iteration is a
/// one-frame run, whole process: start-up, the first frame, finishing.
void BM_LargeMeshStart(benchmark::State& state) {
    const fs::path dir = WorkDir() / "large-mesh";
    fs::create_directories(dir);
    const fs::path obj = dir / "sphere470k.obj";
    const fs::path cache = dir / "asset-cache";
    if (!fs::exists(obj)) {
        const auto mesh = sonotouch::bench::SphereMesh(685, 0.02f); // 686 × 685 = 469 910 vertices
        std::ofstream out(obj);
        char line[96];
        for (const glm::vec3& v : mesh->vertices) {
            std::snprintf(line, sizeof line, "v %.7g %.7g %.7g\n", v.x, v.y, v.z);
            out << line;
        }
        for (std::size_t i = 0; i + 2 < mesh->triangles.size(); i += 3) {
            out << "f " << mesh->triangles[i] + 1 << ' ' << mesh->triangles[i + 1] + 1 << ' ' << mesh->triangles[i + 2] + 1
                << '\n';
        }
    }
    const fs::path scene = dir / "LargeMesh.json";
    std::ofstream(scene) << R"({"name": "LargeMesh", "motion": ")" << kRoot << R"(/motions/nocolli_bunny.json",
  "objects": [
    {"include": ")" << kRoot << R"(/scenes/common/hand_rig.json"},
    {"include": ")" << kRoot << R"(/scenes/common/audio_sources.json"},
    {"name": "shape", "position": [0, 1, 0.4], "scale": [0.2, 0.2, 0.2], "components": [
      {"type": "MeshFilter", "mesh": ")" << obj.string() << R"("},
      {"type": "MeshRenderer", "material": {"color": [1, 1, 1, 1]}},
      {"type": "MeshCollider"},
      {"type": "Mesh_nocolli"}
    ]}
  ]})";
    if (!bench::RunProgram(kExe, {"cache-assets", "--into", cache.string(), obj.string()})) {
        state.SkipWithError("cache-assets failed");
        return;
    }
    setenv("SONOTOUCH_ASSET_CACHE", cache.c_str(), 1);
    const std::vector<std::string> args = {"run", scene.string(), "--duration", "0.011", "--out", (dir / "out").string(),
                                           "--now", "2026-01-01T00:00:00"};
    double wall = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!bench::RunProgram(kExe, args)) state.SkipWithError("the run failed");
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double ms = 1e3 * wall / static_cast<double>(state.iterations());
    state.counters["start_ms"] = ms;
    state.counters["target_ms"] = kTargetStartMs;
    Record("470k-vertex mesh start, cached, ms", ms, kTargetStartMs, true);
}

/// The build's cached copies of the shipped meshes and grids, as a user's run finds them.
void UseBuildAssetCache() {
    const std::string cache = (fs::path(kBuildExe).parent_path() / "asset-cache").string();
    setenv("SONOTOUCH_ASSET_CACHE", cache.c_str(), 1);
}

void PrintTable() {
    std::printf("\n%-58s %10s %10s  %s\n", "figure (median of repetitions)", "measured", "target", "met");
    std::map<std::string, double> peaks;
    for (const auto& [name, f] : Figures()) {
        const double m = Median(f.values);
        if (name.ends_with(" peak MiB")) {
            peaks[name] = m;
            continue;
        }
        const bool met = f.atMost ? m <= f.target : m >= f.target;
        char target[32];
        std::snprintf(target, sizeof target, "%s %g", f.atMost ? "<=" : ">=", f.target);
        std::printf("%-58s %10.2f %10s  %s\n", name.c_str(), m, target, met ? "yes" : "NO");
    }
    for (const Condition& c : kConditions) {
        const std::string base = c.scene;
        const auto p60 = peaks.find(base + " 60 s peak MiB");
        const auto p600 = peaks.find(base + " 600 s peak MiB");
        if (p60 == peaks.end() || p600 == peaks.end()) continue;
        const double growth = p600->second - p60->second;
        char label[96];
        std::snprintf(label, sizeof label, "%s peak MiB 600 s - 60 s (%.1f - %.1f)", c.scene, p600->second, p60->second);
        char target[32];
        std::snprintf(target, sizeof target, "<= %g", kFlatPeakGrowthMiB);
        std::printf("%-58s %10.2f %10s  %s\n", label, growth, target, growth <= kFlatPeakGrowthMiB ? "yes" : "NO");
    }
}

} // namespace

int main(int argc, char** argv) {
    UseBuildAssetCache();
    for (const Condition& c : kConditions) {
        for (int seconds : {60, 600}) {
            benchmark::RegisterBenchmark(("BM_Replay/" + std::string(c.scene) + "/" + std::to_string(seconds) + "s").c_str(),
                                         BM_Replay, c, seconds)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(5);
        }
    }
    for (const Condition& c : kConditions) {
        benchmark::RegisterBenchmark(("BM_FifteenAtOnce/" + std::string(c.scene)).c_str(), BM_FifteenAtOnce, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(3);
    }
    // Last: it points the asset cache at its own folder.
    benchmark::RegisterBenchmark("BM_LargeMeshStart", BM_LargeMeshStart)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5)
        ->Repetitions(3);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    std::error_code ec;
    fs::remove_all(WorkDir(), ec);
    return 0;
}
