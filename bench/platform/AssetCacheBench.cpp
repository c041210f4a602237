// What a cached copy saves at scene start and what checking it costs, on the largest grid a
// shipped scene loads (the pyramid's, baked to the guidance range: 131^3 nodes, a 15 MB text,
// a 9 MB copy): the text read and parsed, the copy found with its payload checked and without,
// and the checksum alone over the values in memory. The files are in the page cache, as they
// are on a second run.
#include "geometry/DistanceGrid.h"
#include "platform/assets/AssetCache.h"
#include "platform/assets/Text.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace sonotouch;

const std::string kGrid = std::string(SONOTOUCH_SOURCE_DIR) + "/assets/pyramid/baked/pyramid_sdf.txt";

void UseCache(bool cached) { setenv("SONOTOUCH_ASSET_CACHE", cached ? SONOTOUCH_BUILD_ASSET_CACHE : "", 1); }

// As a scene holds a grid text of 1 MiB or more: not yet read.
TextAsset Later() { return TextAsset("pyramid_sdf.txt", kGrid, TextAsset::ReadLater{}); }

void BM_BigGridFromText(benchmark::State& state) {
    UseCache(false);
    for (auto _ : state) {
        const TextAsset text = Later();
        benchmark::DoNotOptimize(LoadSDF_asset(&text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(kGrid)));
}
BENCHMARK(BM_BigGridFromText)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Arg 1: the payload checked against the header's checksum, as every run does; arg 0: not.
void BM_BigGridFromCopy(benchmark::State& state) {
    UseCache(true);
    const auto check = state.range(0) != 0 ? asset_cache::PayloadCheck::On : asset_cache::PayloadCheck::Off;
    std::size_t values = 0;
    for (auto _ : state) {
        const TextAsset text = Later();
        const auto grid = asset_cache::FindGrid(text, check);
        if (!grid) {
            state.SkipWithError("no copy of the grid in the build's asset cache");
            break;
        }
        values = grid->size();
        benchmark::DoNotOptimize(grid->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * values * sizeof(float)));
}
BENCHMARK(BM_BigGridFromCopy)->ArgName("checked")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The checksum alone, over the grid's values in memory.
void BM_BigGridChecksum(benchmark::State& state) {
    UseCache(true);
    const auto grid = asset_cache::FindGrid(Later());
    if (!grid) {
        state.SkipWithError("no copy of the grid in the build's asset cache");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(XXH3_64bits(grid->data(), grid->size() * sizeof(float)));
    state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * grid->size() * sizeof(float)));
}
BENCHMARK(BM_BigGridChecksum)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
