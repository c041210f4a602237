// Baking speed: the bunny at 1 cm spacing over its bounds plus 5 cm, by thread count.
#include "bake/SdfBake.h"
#include "platform/assets/MeshImport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace sonotouch;

// The mesh load and the half extents sit before the loop, so the time covers the bake and the
// release of each iteration's grid. The thread count comes from the registered Arg.
void BakeBunny(benchmark::State& state) {
    const auto bunny = LoadMeshFile(std::string(SONOTOUCH_SOURCE_DIR) + "/assets/bunny/bunny.obj");
    const GridHalfExtents half = HalfExtentsFor(*bunny, kDefaultGridMargin);
    const auto threads = static_cast<unsigned>(state.range(0));
    std::size_t nodes = 0;
    for (auto _ : state) {
        SdfGrid grid = BakeSdf(*bunny, half, {.threads = threads, .progress = {}});
        nodes = grid.values.size();
        benchmark::DoNotOptimize(grid.values.data());
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    // Multiplied by the iteration count before dividing by time, so it stays a per-bake figure
    // however often the loop ran.
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
}
// Real time, because the main thread's CPU time would leave out work done on other threads.
BENCHMARK(BakeBunny)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
