// Every shipped scene gives the same outputs whether the build's cached copies of its meshes
// and grids are used or not: the copies may change how fast a run starts, never what it makes.
// A damaged copy is passed over, so it changes nothing either.
#include "runtime/session/Runner.h"

#include "platform/assets/AssetCache.h"
#include "platform/assets/Text.h"

#include "CacheFolderTest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

const std::string kRoot = SONOTOUCH_SOURCE_DIR;

// A copy's header is 152 bytes, with the number of grid values or mesh vertices at 128; the
// payload follows: the grid's values, or the mesh's vertices and then its triangles.
constexpr std::size_t kHeaderBytes = 152;
constexpr std::size_t kCount0At = 128;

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

std::vector<fs::path> ShippedScenes() {
    std::vector<fs::path> scenes;
    for (const fs::path& folder : {fs::path(kRoot) / "scenes", fs::path(kRoot) / "scenes" / "examples"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".json") scenes.push_back(entry.path());
        }
    }
    return scenes;
}

/// The floats of a copy's payload that a run reads as numbers: a grid's values, a mesh's
/// vertex coordinates.
using Damage = std::function<void(float* values, std::size_t count)>;

/// A copy of the build's cache folder in `to` with `damage` done to every copy.
void CopyDamaged(const fs::path& to, const Damage& damage) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(SONOTOUCH_BUILD_ASSET_CACHE)) {
        std::string bytes = Slurp(entry.path());
        ASSERT_GE(bytes.size(), kHeaderBytes) << entry.path();
        std::uint64_t count0 = 0;
        std::memcpy(&count0, bytes.data() + kCount0At, sizeof count0);
        const std::size_t count = entry.path().extension() == ".grid" ? count0 : 3 * count0;
        ASSERT_LE(count, (bytes.size() - kHeaderBytes) / sizeof(float)) << entry.path();
        std::vector<float> values(count);
        std::memcpy(values.data(), bytes.data() + kHeaderBytes, count * sizeof(float));
        damage(values.data(), count);
        std::memcpy(bytes.data() + kHeaderBytes, values.data(), count * sizeof(float));
        std::ofstream(to / entry.path().filename(), std::ios::binary) << bytes;
    }
}

TEST(AssetCacheRun, EveryShippedSceneMakesTheSameOutputsWithTheCachedCopiesSoundOrDamaged) {
    const std::string cache = SONOTOUCH_BUILD_ASSET_CACHE;
    const std::string hammerGrid = kRoot + "/assets/hammer/baked/hammer_sdf.txt";
    // The build has made its copies, and they are found: else this test would compare nothing.
    {
        const test::ScopedEnv env("SONOTOUCH_ASSET_CACHE", cache);
        const TextAsset later("hammer_sdf.txt", hammerGrid, TextAsset::ReadLater{});
        const bool gridFound = asset_cache::FindGrid(later).has_value();
        const bool meshFound = asset_cache::FindMesh(kRoot + "/assets/hammer/hammer.obj").has_value();
        ASSERT_TRUE(gridFound) << "no cached copy of the hammer's grid in " << cache;
        ASSERT_TRUE(meshFound) << "no cached copy of the hammer in " << cache;
    }
    const fs::path out = fs::temp_directory_path() / ("sonotouch-cacherun-" + std::to_string(getpid()));
    struct Case {
        const char* name;
        Damage damage;
    };
    // The small damages a disk or a copy does, and ones that, were the copies loaded, would
    // change what every scene with a mesh or grid makes.
    const Case damages[] = {
        {"one byte flipped in the middle value",
         [](float* v, std::size_t n) { reinterpret_cast<unsigned char*>(v + n / 2)[1] ^= 0x10; }},
        {"the middle value made NaN", [](float* v, std::size_t n) { v[n / 2] = std::numeric_limits<float>::quiet_NaN(); }},
        {"every value's sign flipped",
         [](float* v, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) v[i] = -v[i];
         }},
        {"every value made NaN",
         [](float* v, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) v[i] = std::numeric_limits<float>::quiet_NaN();
         }},
    };
    std::map<std::string, std::string> damagedCaches;
    for (const Case& d : damages) {
        const fs::path folder = out / ("cache-" + std::to_string(damagedCaches.size()));
        CopyDamaged(folder, d.damage);
        damagedCaches[d.name] = folder.string();
        // The damage is in what a copy would load, were it not checked.
        const test::ScopedEnv env("SONOTOUCH_ASSET_CACHE", folder.string());
        const TextAsset later("hammer_sdf.txt", hammerGrid, TextAsset::ReadLater{});
        const auto unchecked = asset_cache::FindGrid(later, asset_cache::PayloadCheck::Off);
        ASSERT_TRUE(unchecked) << d.name;
        const test::ScopedEnv sound("SONOTOUCH_ASSET_CACHE", cache);
        EXPECT_NE(unchecked, asset_cache::FindGrid(later)) << d.name;
    }
    int scenes = 0;
    for (const fs::path& scene : ShippedScenes()) {
        SCOPED_TRACE(scene.string());
        const std::string parsed = RunWithCache(scene.string(), "", out / "parsed");
        EXPECT_TRUE(RunWithCache(scene.string(), cache, out / "cached") == parsed) << "outputs differ";
        for (const auto& [name, folder] : damagedCaches) {
            EXPECT_TRUE(RunWithCache(scene.string(), folder, out / "damaged") == parsed) << "outputs differ: " << name;
        }
        ++scenes;
    }
    EXPECT_GT(scenes, 0);
    fs::remove_all(out);
}

struct Exit {
    int code = -1;
    std::string err;
};

/// The program with `args`, as a user starts it; stderr is kept in `errFile`.
Exit RunProgram(const std::vector<std::string>& args, const fs::path& errFile) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        dup2(err, 2);
        dup2(null, 1);
        std::vector<std::string> copy = args;
        std::string exe = SONOTOUCH_EXE;
        std::vector<char*> argv{exe.data()};
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(errFile)};
}

using AssetCacheRunMesh = test::CacheFolderTest;

// Such a mesh would put NaN into every distance, colour and volume of the run without a word.
TEST_F(AssetCacheRunMesh, AMeshWithAVertexThatIsNotFiniteFailsTheRunWithOrWithoutACache) {
    const std::string motion = kRoot + "/motions/demo.json";
    struct Case {
        const char* name;
        const char* vertex;
        const char* got;
    };
    const Case cases[] = {
        {"NaN", "nan 0 1", "(nan, 0, 1)"},
        {"beyond the float range", "0 -1e39 1", "(0, -inf, 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string obj = Write("shape.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nv ") + c.vertex +
                                                       "\nv 0 0 1\nf 1 2 3\nf 1 4 5\n");
        const std::string scene = Write("scene.json", R"({"name": "bad_mesh", "motion": ")" + motion + R"(",
  "objects": [{"name": "shape", "components": [{"type": "MeshFilter", "mesh": "shape.obj"},
    {"type": "MeshRenderer"}, {"type": "MeshCollider"}]}]})");
        const std::string vertexError =
            obj + ": vertex 4 is not finite: expected coordinates within the float range (about 3.4e38), got " + c.got;
        const fs::path err = m_dir / "stderr";

        // No copy can be made of it.
        const Exit cached = RunProgram({"cache-assets", "--into", Cache(), obj}, err);
        EXPECT_EQ(cached.code, 2);
        EXPECT_EQ(cached.err, "sonotouch: " + vertexError + "\n");
        EXPECT_TRUE(fs::is_empty(Cache()));

        for (const std::string& folder : {Cache(), std::string()}) {
            const test::ScopedEnv env("SONOTOUCH_ASSET_CACHE", folder);
            const fs::path runOut = m_dir / "out";
            const Exit run = RunProgram({"run", scene, "--out", runOut.string(), "--duration", "0.1"}, err);
            EXPECT_EQ(run.code, 2) << "cache \"" << folder << "\"";
            EXPECT_EQ(run.err, "sonotouch: " + scene +
                                   ": /objects/0/components/0/mesh: expected a readable mesh file (" + vertexError + ")\n")
                << "cache \"" << folder << "\"";
            EXPECT_FALSE(fs::exists(runOut / "run.json"));
        }
    }
}

} // namespace
} // namespace sonotouch
