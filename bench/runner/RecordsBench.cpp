// What hands.csv, events.tsv and trials.csv cost a run: 60 s replays of a shipped motion with
// both hands moving, with the records (argument 1) and without (0). The target: the records add
// at most 10 % to a 60 s run's wall time.
#include "runtime/session/RunSession.h"
#include "runtime/session/Runner.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
const std::string kRoot = SONOTOUCH_SOURCE_DIR;

struct Replay {
    const char* scene;
    const char* motion;
};
// Each on its scene's own motion: the touch-trigger cube, the demo condition on the hammer, a
// guidance, the edge and corner cues, a ray-parity mesh (the bunny), the random field.
constexpr Replay kReplays[] = {{"Baseline_Cube", "demo"},           {"Mesh_final_2", "mesh_final_hammer"},
                               {"Guidance_Cube", "guidance_cube"},  {"Edge_corner_Cube", "edge_corner_cube"},
                               {"Mesh_nocolli_g3", "nocolli_bunny"}, {"RandomShapes", "random_field"}};
constexpr long kReplayCount = static_cast<long>(std::size(kReplays));

sonotouch::RunOptions Options(const Replay& r, bool records) {
    const fs::path motion = fs::temp_directory_path() / (std::string("sonotouch-bench-records-") + r.motion + "-60.json");
    sonotouch::RunOptions o;
    o.scenePath = kRoot + "/scenes/" + r.scene + ".json";
    o.motionPath = bench::WriteRepeatedMotion(kRoot + "/motions/" + r.motion + ".json", 60.0, motion.string());
    o.outDir = (fs::temp_directory_path() / (std::string("sonotouch-bench-records-") + r.scene + (records ? "-on" : "-off"))).string();
    o.now = sonotouch::LocalDateTime::Parse("2026-01-01T00:00:00", "bench");
    o.records = records;
    return o;
}

/// A whole 60 s run in this process (open, frames, finish), wall time. Arguments: replay, records.
void BM_Replay60s(benchmark::State& state) {
    const Replay& r = kReplays[state.range(0)];
    state.SetLabel(std::string(r.scene) + (state.range(1) != 0 ? " with records" : " without records"));
    const sonotouch::RunOptions o = Options(r, state.range(1) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(sonotouch::RunScene(o));
}
BENCHMARK(BM_Replay60s)->ArgsProduct({benchmark::CreateDenseRange(0, kReplayCount - 1, 1), {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

/// The frames of the same runs alone, per frame.
void BM_ReplayFrames(benchmark::State& state) {
    const Replay& r = kReplays[state.range(0)];
    state.SetLabel(std::string(r.scene) + (state.range(1) != 0 ? " with records" : " without records"));
    bench::FramesOnly(state, Options(r, state.range(1) != 0));
}
BENCHMARK(BM_ReplayFrames)->ArgsProduct({benchmark::CreateDenseRange(0, kReplayCount - 1, 1), {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
