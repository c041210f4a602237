// What a cached copy saves at scene start and what checking it costs, on the largest grid a
// shipped scene loads (the pyramid's, baked to the guidance range: 131^3 nodes, a 15 MB text,
// a 9 MB copy): the text read and parsed, the copy found with its payload checked and without,
// and the checksum alone over the values in memory. The files are in the page cache, as they
// are on a second run.
// Then the start of a 470k-vertex mesh (target: at most 50 ms) with its cached copy: the copy
// found (the OBJ hashed, the copy mapped and checked) and the collider's triangle tree adopted
// from it, against the tree built as before.
#include "../physics/BenchMeshes.h"
#include "geometry/DistanceGrid.h"
#include "platform/assets/AssetCache.h"
#include "platform/assets/MeshImport.h"
#include "platform/assets/Text.h"
#include "platform/physics/TriangleBvh.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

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

// A rough sphere of 471 086 vertices and 941 192 triangles written as an OBJ, with its copy.
struct BigMesh {
    std::string folder = (std::filesystem::temp_directory_path() / ("sonotouch_bigmesh_" + std::to_string(getpid()))).string();
    std::string obj = folder + "/big.obj";
    std::string cache = folder + "/cache";
    BigMesh() {
        std::filesystem::create_directories(cache);
        const auto mesh = bench::SphereMesh(686, 0.02f);
        std::FILE* f = std::fopen(obj.c_str(), "w");
        for (const glm::vec3& v : mesh->vertices) std::fprintf(f, "v %.6f %.6f %.6f\n", v.x, v.y, v.z);
        for (std::size_t t = 0; t + 2 < mesh->triangles.size(); t += 3) {
            std::fprintf(f, "f %u %u %u\n", mesh->triangles[t] + 1, mesh->triangles[t + 1] + 1, mesh->triangles[t + 2] + 1);
        }
        std::fclose(f);
        const auto imported = ImportMeshFile(obj);
        TriangleBvh tree;
        tree.Build(imported->vertices, imported->triangles);
        asset_cache::StoreMesh(cache, obj, *imported, tree.Image());
    }
    ~BigMesh() { std::filesystem::remove_all(folder); }
};

/// Arg 1: the tree adopted from the copy; arg 0: built, as before the copy held it; arg 2: the
/// copy found only, no tree.
void BM_BigMeshStartFromCopy(benchmark::State& state) {
    static const BigMesh big;
    setenv("SONOTOUCH_ASSET_CACHE", big.cache.c_str(), 1);
    const bool adopt = state.range(0) != 0;
    std::size_t vertices = 0;
    for (auto _ : state) {
        const auto mesh = LoadMeshFile(big.obj);
        if (!mesh->tree) {
            state.SkipWithError("the big mesh's copy was not found");
            break;
        }
        vertices = mesh->vertices.size();
        if (state.range(0) == 2) continue;
        TriangleBvh tree;
        if (!adopt || !tree.Adopt(mesh->tree->words, mesh->vertices, mesh->triangles)) tree.Build(mesh->vertices, mesh->triangles);
        benchmark::DoNotOptimize(tree.bounds());
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["target_ms"] = 50.0;
}
BENCHMARK(BM_BigMeshStartFromCopy)->ArgName("adopted")->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
