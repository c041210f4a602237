// Every shipped scene gives the same outputs whether the build's cached copies of its meshes
// and grids are used or not: the copies may change how fast a run starts, never what it makes.
#include "runtime/Runner.h"

#include "platform/AssetCache.h"
#include "platform/Text.h"

#include "CacheFolderTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

// The outputs of one run; run.json is left out, as it names the time and folder.
std::string RunWithCache(const std::string& scene, const std::string& cache, const fs::path& out) {
    const test::ScopedEnv env("SONOTOUCH_ASSET_CACHE", cache);
    fs::remove_all(out);
    RunOptions o;
    o.scenePath = scene;
    o.outDir = out.string();
    o.now = LocalDateTime::Parse("2026-01-01T00:00:00", "test");
    const RunResult r = RunScene(o);
    std::string all = "exit " + std::to_string(r.exitCode) + " frames " + std::to_string(r.frames) + "\n";
    for (const char* f : {"audio.wav", "trace.csv", "debug.log", "errors.log", "scene.json"}) all += Slurp(out / f);
    fs::remove_all(out);
    return all;
}

TEST(AssetCacheRun, EveryShippedSceneMakesTheSameOutputsWithTheCachedCopies) {
    const std::string cache = SONOTOUCH_BUILD_ASSET_CACHE;
    // The build has made its copies, and they are found: else this test would compare nothing.
    {
        const test::ScopedEnv env("SONOTOUCH_ASSET_CACHE", cache);
        const std::string grid = std::string(SONOTOUCH_SOURCE_DIR) + "/assets/hammer/baked/hammer_sdf.txt";
        const TextAsset later("hammer_sdf.txt", grid, TextAsset::ReadLater{});
        const bool gridFound = asset_cache::FindGrid(later).has_value();
        const bool meshFound = asset_cache::FindMesh(std::string(SONOTOUCH_SOURCE_DIR) + "/assets/hammer/hammer.obj").has_value();
        ASSERT_TRUE(gridFound) << "no cached copy of the hammer's grid in " << cache;
        ASSERT_TRUE(meshFound) << "no cached copy of the hammer in " << cache;
    }
    const fs::path out = fs::temp_directory_path() / ("sonotouch-cacherun-" + std::to_string(getpid()));
    int scenes = 0;
    for (const fs::path& folder : {fs::path(SONOTOUCH_SOURCE_DIR) / "scenes", fs::path(SONOTOUCH_SOURCE_DIR) / "scenes" / "examples"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".json") continue;
            SCOPED_TRACE(entry.path().string());
            const std::string cached = RunWithCache(entry.path().string(), cache, out / "cached");
            const std::string parsed = RunWithCache(entry.path().string(), "", out / "parsed");
            EXPECT_TRUE(cached == parsed) << "outputs differ";
            ++scenes;
        }
    }
    EXPECT_GT(scenes, 0);
    fs::remove_all(out);
}

} // namespace
} // namespace sonotouch
