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
#include <sys/resource.h>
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

double CpuSecondsOfChildren() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

struct Rate {
    double realtime = 0.0; // seconds of audio timeline per second of wall time
    double cores = 0.0;    // CPU seconds of the runs per second of wall time
};

/// `plan`'s runs `jobs` at a time (the runs alone; the gathering after them is not the pool's).
Rate Measure(const sonotouch::Study& s, const sonotouch::StudyPlan& plan, int jobs, const std::string& out) {
    fs::remove_all(out);
    sonotouch::StudyOptions o;
    o.outDir = out;
    o.jobs = jobs;
    o.program = SONOTOUCH_EXE;
    const double cpu = CpuSecondsOfChildren();
    const sonotouch::StudyOutcome r = sonotouch::RunStudyLocally(s, plan, o);
    if (r.failed > 0 || r.runSeconds <= 0.0) return {};
    return {kSeconds * static_cast<double>(plan.runs.size()) / r.runSeconds, (CpuSecondsOfChildren() - cpu) / r.runSeconds};
}

void BM_StudyPool(benchmark::State& state) {
    const int cores = Cores();
    const sonotouch::Study s = BenchStudy(3 * cores);
    const sonotouch::StudyPlan plan = sonotouch::PlanStudy(s);
    sonotouch::Study one = s;
    one.seeds = {0};
    const sonotouch::StudyPlan onePlan = sonotouch::PlanStudy(one);
    const std::string out = (fs::temp_directory_path() / "sonotouch-bench-study").string();
    Rate single, pool;
    for (auto _ : state) {
        single = Measure(one, onePlan, 1, out);
        pool = Measure(s, plan, cores, out);
        if (single.realtime == 0.0 || pool.realtime == 0.0) state.SkipWithError("a run failed");
    }
    state.counters["cores"] = cores;
    state.counters["runs"] = static_cast<double>(plan.runs.size());
    state.counters["one_run_x"] = single.realtime; // real-time factor of one run at a time
    state.counters["pool_x"] = pool.realtime;      // of the pool
    state.counters["target_x"] = 0.8 * cores * single.realtime;
    state.counters["of_cores_x_one"] = pool.realtime / (cores * single.realtime); // the target is 0.8
    // A run is several threads (frames and mix, output, records, hashing): the cores one run keeps busy,
    // and the pool against what the cores can give runs that each take that many.
    state.counters["cores_per_run"] = single.cores;
    state.counters["of_cpu_bound"] = pool.realtime / (cores / single.cores * single.realtime);
}
BENCHMARK(BM_StudyPool)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
