// The local pool's throughput against one run's replay rate: the example study's four cube
// conditions on its three motions repeated to 60 s (hands moving all the time), with enough
// seeds for three runs per core. One run's rate is the same runs one at a time; the target is
// a pool of `cores` giving at least 0.8 × cores × that rate.
#include "study/StudyFile.h"
#include "study/StudyPlan.h"
#include "study/StudyRunner.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sched.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
const std::string kRoot = SONOTOUCH_SOURCE_DIR;
constexpr double kSeconds = 60.0;

int Cores() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : static_cast<int>(std::thread::hardware_concurrency());
}

sonotouch::Study BenchStudy(int runs) {
    sonotouch::Study s = sonotouch::ReadStudyFile(kRoot + "/studies/example.json");
    s.motions.clear();
    for (const char* m : {"demo", "edge_corner_cube", "guidance_cube"}) {
        const fs::path p = fs::temp_directory_path() / ("sonotouch-bench-study-" + std::string(m) + ".json");
        s.motions.push_back({m, bench::WriteRepeatedMotion(kRoot + "/motions/" + m + ".json", kSeconds, p.string())});
    }
    s.duration = kSeconds;
    const int perSeed = static_cast<int>(s.conditions.size() * s.motions.size());
    s.seeds.clear();
    for (int i = 0; i * perSeed < runs; ++i) s.seeds.push_back(static_cast<std::uint64_t>(i));
    return s;
}

/// Seconds of audio timeline per second of wall time for `plan`'s runs `jobs` at a time (the
/// runs alone; the gathering after them is not the pool's).
double Rate(const sonotouch::Study& s, const sonotouch::StudyPlan& plan, int jobs, const std::string& out) {
    fs::remove_all(out);
    sonotouch::StudyOptions o;
    o.outDir = out;
    o.jobs = jobs;
    o.program = SONOTOUCH_EXE;
    const sonotouch::StudyOutcome r = sonotouch::RunStudyLocally(s, plan, o);
    if (r.failed > 0 || r.runSeconds <= 0.0) return 0.0;
    return kSeconds * static_cast<double>(plan.runs.size()) / r.runSeconds;
}

void BM_StudyPool(benchmark::State& state) {
    const int cores = Cores();
    const sonotouch::Study s = BenchStudy(3 * cores);
    const sonotouch::StudyPlan plan = sonotouch::PlanStudy(s);
    sonotouch::Study one = s;
    one.seeds = {0};
    const sonotouch::StudyPlan onePlan = sonotouch::PlanStudy(one);
    const std::string out = (fs::temp_directory_path() / "sonotouch-bench-study").string();
    double single = 0.0, pool = 0.0;
    for (auto _ : state) {
        single = Rate(one, onePlan, 1, out);
        pool = Rate(s, plan, cores, out);
        if (single == 0.0 || pool == 0.0) state.SkipWithError("a run failed");
    }
    state.counters["cores"] = cores;
    state.counters["runs"] = static_cast<double>(plan.runs.size());
    state.counters["one_run_x"] = single;          // real-time factor of one run at a time
    state.counters["pool_x"] = pool;               // of the pool
    state.counters["target_x"] = 0.8 * cores * single;
    state.counters["of_cores_x_one"] = pool / (cores * single); // the target is 0.8
}
BENCHMARK(BM_StudyPool)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
