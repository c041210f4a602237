/*
 * Drives the bake-sdf, features and cache-assets subcommands inside the test process and checks
 * what a user would see: the exit code, the text on stderr and the files left behind. RunCli
 * registers the commands, parses an argument list and runs the chosen action while stderr is
 * captured. The refusal tests walk tables of cases, expecting 2 for bad input and 3 for an output
 * that cannot be written. The other tests check that accepted input gives a usable grid file and
 * cache copies that the lookup functions find. File names carry the process id, so test processes
 * running at once do not collide.
 */
#include "BakeCommands.h"

#include "geometry/DistanceGrid.h"
#include "platform/assets/AssetCache.h"
#include "platform/assets/MeshImport.h"
#include "platform/assets/Text.h"

#include "CacheFolderTest.h"
#include "TestSupport.h"

#include <CLI/CLI.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

// What one command line gave: the exit code and everything it wrote to stderr.
struct Outcome {
    int code = 0;
    std::string err;
};

// As main runs a subcommand: parse errors exit 2, then the chosen action's code.
Outcome RunCli(const std::vector<std::string>& args) {
    // A command line without a subcommand is a parse error, hence exit code 2.
    CLI::App app;
    app.require_subcommand(1);
    std::function<int()> action;
    RegisterBakeCommands(app, action);
    // The first entry takes the program name's place, which the parser skips. The pointers refer
    // into `args`, which has to outlive the parse.
    std::vector<const char*> argv{"sonotouch"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    Outcome o;
    ::testing::internal::CaptureStderr();
    // Capturing began before the parse, so a parser's message and an action's own output end up in
    // the same text.
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        o.code = action ? action() : 0;
    } catch (const CLI::ParseError& e) {
        o.code = 2;
        std::fputs(e.what(), stderr);
    }
    o.err = ::testing::internal::GetCapturedStderr();
    return o;
}

// Relative, so the tests have to run from the folder that holds assets/. The path also appears as
// it stands in the expected messages.
const std::string kCube = "assets/cube/cube.obj";

// One triangle with a corner at `far`.
std::string TriangleObj(const std::string& far) { return "v 0 0 0\nv " + far + " 0 0\nv 0 0.5 0\nf 1 2 3\n"; }

TEST(BakeCommands, NumericOptionsAndMeshExtentsOutsideTheirRangeAreInputErrors) {
    // The helper creates the file; it is removed again so that its existence after a command
    // proves that the command wrote it.
    const std::string out = test::WriteTempFile("bake_out.txt", "");
    std::filesystem::remove(out);
    // 1e30 still fits a float and so reaches the check of the mesh's extent, while 1e39 lies
    // beyond the float maximum of about 3.4e38 and becomes infinity, which the check for finite
    // vertices refuses first.
    const std::string farMesh = test::WriteTempFile("bake_far.obj", TriangleObj("1e30"));
    const std::string infMesh = test::WriteTempFile("bake_inf.obj", TriangleObj("1e39"));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    // 10000 model units are 1000000 grid units, so a grid unit is 0.01. The cube reaches 0.5 from
    // its origin: a margin of 9999.9 gives 10000.4, past the limit. A margin of 50 gives (50 +
    // 0.5) / 0.01 = 5050 grid units each way, within reach, but 2 * 5050 + 1 = 10101 nodes per
    // axis make 10101^3 = 1030607060301. Likewise half-extents of 1000 give 2001^3 = 8012006001.
    // The infinite mesh is baked with half-extents given, so its refusal does not depend on
    // deriving them from the mesh.
    const Case cases[] = {
        {"margin beyond the grid reach (gave a 3 x 3 x 3 grid)",
         {"bake-sdf", kCube, "--out", out, "--margin", "1e30"},
         "sonotouch: --margin: expected a distance from 0 to 10000 model units, got 1e+30\n"},
        {"negative margin",
         {"bake-sdf", kCube, "--out", out, "--margin", "-0.01"},
         "sonotouch: --margin: expected a distance from 0 to 10000 model units, got -0.01\n"},
        {"margin not a number",
         {"bake-sdf", kCube, "--out", out, "--margin", "nan"},
         "sonotouch: --margin: expected a distance from 0 to 10000 model units, got nan\n"},
        {"margin that pushes the cube past the reach",
         {"bake-sdf", kCube, "--out", out, "--margin", "9999.9"},
         "sonotouch: " + kCube +
             " with --margin 9999.9: the grid would reach 10000.4 model units from the origin along x; at most "
             "10000 (1000000 grid units)\n"},
        {"margin within reach but too many nodes",
         {"bake-sdf", kCube, "--out", out, "--margin", "50"},
         "sonotouch: " + kCube +
             " with --margin 50: a grid of half-extents 5050 5050 5050 has 1030607060301 nodes, too many; at most "
             "268435456: give a smaller --margin or --half-extents\n"},
        {"half-extent zero",
         {"bake-sdf", kCube, "--out", out, "--half-extents", "0", "5", "5"},
         "sonotouch: --half-extents: expected three whole numbers from 1 to 1000000 (grid units), got 0 5 5\n"},
        {"half-extent beyond what the reader takes",
         {"bake-sdf", kCube, "--out", out, "--half-extents", "5", "1000001", "5"},
         "sonotouch: --half-extents: expected three whole numbers from 1 to 1000000 (grid units), got 5 1000001 5\n"},
        {"half-extents giving too many nodes",
         {"bake-sdf", kCube, "--out", out, "--half-extents", "1000", "1000", "1000"},
         "sonotouch: --half-extents 1000 1000 1000: a grid of 8012006001 nodes is too large; at most 268435456\n"},
        {"threads by the thousand",
         {"bake-sdf", kCube, "--out", out, "--threads", "5000"},
         "sonotouch: --threads: expected 0 (one per hardware thread) to 1024, got 5000\n"},
        {"mesh vertex far out (gave absurd half-extents)",
         {"bake-sdf", farMesh, "--out", out},
         "sonotouch: " + farMesh +
             ": the mesh reaches 1e+30 model units from its origin; a distance grid reaches at most 10000 (1000000 "
             "grid units)\n"},
        {"mesh vertex beyond the float range",
         {"bake-sdf", infMesh, "--out", out, "--half-extents", "2", "2", "2"},
         "sonotouch: " + infMesh +
             ": vertex 2 is not finite: expected coordinates within the float range (about 3.4e38), got (inf, 0, 0)\n"},
        {"features of a mesh beyond the float range",
         {"features", infMesh, "--corners", out, "--edges", out},
         "sonotouch: " + infMesh +
             ": vertex 2 is not finite: expected coordinates within the float range (about 3.4e38), got (inf, 0, 0)\n"},
        {"angle of 180 degrees",
         {"features", kCube, "--corners", out, "--edges", out, "--angle", "180"},
         "sonotouch: --angle: expected degrees from 0 up to (not including) 180, got 180\n"},
        {"angle not a number",
         {"features", kCube, "--corners", out, "--edges", out, "--angle", "nan"},
         "sonotouch: --angle: expected degrees from 0 up to (not including) 180, got nan\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = RunCli(c.args);
        EXPECT_EQ(o.code, 2);
        // The whole of stderr is compared, so an extra warning fails the case as well.
        EXPECT_EQ(o.err, c.message);
        // The cases share this path, and the features cases use it for both outputs, so one check
        // covers them.
        EXPECT_FALSE(std::filesystem::exists(out)) << "nothing written";
    }
}

// The limits are inclusive: 1 is the smallest half-extent and 1024 the largest thread count. The
// output file already exists, empty, so this also covers baking over an earlier file.
TEST(BakeCommands, OptionsAtTheirLimitsStillBake) {
    const std::string out = test::WriteTempFile("bake_ok.txt", "");
    const Outcome o = RunCli({"bake-sdf", kCube, "--out", out, "--half-extents", "1", "1", "1", "--threads", "1024"});
    ASSERT_EQ(o.code, 0) << o.err;
    std::ifstream in(out);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    // A half-extent of 1 gives 2 * 1 + 1 = 3 nodes per axis, so 27 lines of distances, followed by
    // one line for each of the three half-extents.
    EXPECT_EQ(lines, 27 + 3) << "3 x 3 x 3 nodes and the half-extents";
}

/// A text that cannot be written exits with 3 and names the file and the cause (README "Exit
/// codes"), leaving what was there. /dev/full and a file in the way fail for root too.
TEST(BakeCommands, AnOutputThatCannotBeWrittenExitsWithThree) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("bake_unwritable_" + std::to_string(getpid()));
    const std::string out = (dir / "out.txt").string();
    const std::string corners = (dir / "corners.txt").string();
    // The folder "none" is not created, so opening a file in it fails with "No such file or
    // directory".
    const std::string missing = (dir / "none" / "edges.txt").string();
    // Becomes a regular file; a path that goes on below it fails with "Not a directory".
    const std::string notFolder = (dir / "file").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string blocked; // a symlink to /dev/full goes where this file's temporary goes
        std::string message;
    };
    // The commands write to a temporary named after the output with ".part" added, which is why
    // the creation errors name that path. A write error names the output itself.
    const Case cases[] = {
        {"a full disk under the grid", {"bake-sdf", kCube, "--out", out, "--half-extents", "1", "1", "1"}, out,
         "sonotouch: " + out + ": cannot write: No space left on device\n"},
        {"a full disk under the corners", {"features", kCube, "--corners", corners, "--edges", out}, corners,
         "sonotouch: " + corners + ": cannot write: No space left on device\n"},
        {"edges into a folder that is not there", {"features", kCube, "--corners", corners, "--edges", missing}, "",
         "sonotouch: " + missing + ".part: cannot create: No such file or directory\n"},
        {"a grid where a file stands for a folder", {"bake-sdf", kCube, "--out", notFolder + "/grid.txt", "--half-extents", "1", "1", "1"},
         "", "sonotouch: " + notFolder + "/grid.txt.part: cannot create: Not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so outputs or links of the one before cannot
        // change its result.
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(notFolder) << "a file";
        if (!c.blocked.empty()) {
            std::ofstream(c.blocked) << "earlier";
            // Opening /dev/full succeeds and writing to it fails with ENOSPC, so the link makes
            // the temporary behave like a file on a full disk, without filling one.
            fs::create_symlink("/dev/full", c.blocked + ".part");
        }
        const Outcome o = RunCli(c.args);
        EXPECT_EQ(o.code, 3);
        EXPECT_EQ(o.err, c.message);
        if (!c.blocked.empty()) {
            std::ifstream in(c.blocked);
            // The earlier text survives because the failed write went to the temporary and the
            // output was not replaced.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier") << "left as it was";
            // exists() follows links and /dev/full is there, so a link left behind would be seen.
            EXPECT_FALSE(fs::exists(c.blocked + ".part")) << "no temporary left";
        }
    }
    // The cache's copies are named by the asset's bytes and the process.
    const Outcome o = RunCli({"cache-assets", "--into", notFolder, kCube});
    EXPECT_EQ(o.code, 3);
    // The middle of the name depends on the asset's bytes, so only the start and the end of the
    // message are compared.
    const std::string tail = ".obj.mesh.part" + std::to_string(getpid()) + ": cannot create: Not a directory\n";
    EXPECT_TRUE(o.err.starts_with("sonotouch: " + notFolder + "/") && o.err.ends_with(tail)) << o.err;
    fs::remove_all(dir);
}

// Covers the whole round: fill a folder with copies, prune it, then look the assets up through the
// environment variable and compare them with a fresh parse and import.
TEST(BakeCommands, CacheAssetsWritesCopiesThatRunsFindAndPrunesTheRest) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("cache_assets_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "copies");
    const std::string copies = (dir / "copies").string();
    std::string grid;
    // Makes a text of over 100 KB, long enough to be cached; the small one below has 8 bytes and
    // is left out. The three closing zeros stand where a grid text holds its half-extents.
    for (int i = 0; i < 20000; ++i) grid += std::to_string(i % 300) + ".5\n";
    grid += "0\n0\n0\n";
    const std::string gridPath = (dir / "big_sdf.txt").string();
    std::ofstream(gridPath, std::ios::binary) << grid;
    const std::string smallPath = (dir / "small_sdf.txt").string();
    std::ofstream(smallPath, std::ios::binary) << "1\n0\n0\n0\n";
    // The two old files differ in what pruning may do: one has a copy's extension and belongs to
    // none of the given assets, the other is no copy at all.
    std::ofstream(copies + "/stale.grid") << "old";
    std::ofstream(copies + "/notes.txt") << "kept";

    const Outcome o = RunCli({"cache-assets", "--into", copies, "--prune", kCube, gridPath, smallPath});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, copies + ": 1 meshes and 1 grids cached, 1 short texts left out\n");
    EXPECT_FALSE(fs::exists(copies + "/stale.grid"));
    EXPECT_TRUE(fs::exists(copies + "/notes.txt")) << "only copies are pruned";
    int written = 0;
    // Counts what is not a .txt, which leaves out the notes. With the stale grid gone, the cube's
    // copy and the big grid's remain.
    for (const auto& e : fs::directory_iterator(copies)) written += e.path().extension() != ".txt";
    EXPECT_EQ(written, 2) << "the short text is parsed faster than looked up";

    // Declared outside the block so that the results outlive the changed environment, which is put
    // back before they are compared.
    std::optional<std::vector<float>> found;
    std::optional<asset_cache::MeshLists> mesh;
    {
        const test::ScopedEnv env("SONOTOUCH_ASSET_CACHE", copies);
        const TextAsset later("big_sdf.txt", gridPath, TextAsset::ReadLater{});
        found = asset_cache::FindGrid(later);
        mesh = asset_cache::FindMesh(kCube);
    }
    // Stops here when nothing was found, since the next line dereferences the result.
    ASSERT_TRUE(found);
    // The expected values are parsed from the text in memory, not taken from the cache, so a copy
    // with altered numbers fails.
    EXPECT_EQ(*found, ParseDistanceGrid(TextAsset("big_sdf.txt", grid)));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertices, ImportMeshFile(kCube)->vertices);
    fs::remove_all(dir);
}

TEST(BakeCommands, CacheAssetsRefusesWhatItCannotCache) {
    // Only the free path is wanted: the file is removed so that the cases can show that a refused
    // command does not create the folder.
    const std::string copies = test::WriteTempFile("cache_refused", "");
    std::filesystem::remove(copies);
    // Long on purpose: a short text may be left out of the cache instead of being copied, as the
    // test above shows.
    std::string notGrid(70000, 'x');
    const std::string notGridPath = test::WriteTempFile("not_a_grid.txt", notGrid);
    const std::string gltf = test::WriteTempFile("scene.gltf", "{}");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"a text that is no grid",
         {"cache-assets", "--into", copies, notGridPath},
         "sonotouch: format error: " + notGridPath + ":1: expected a number (digits, '.' as decimal point, optional "
                                                     "sign and exponent), got \"xxx"},
        {"a mesh format whose geometry may lie in other files",
         {"cache-assets", "--into", copies, gltf},
         "sonotouch: " + gltf + ": expected a mesh file (.obj, .stl, .ply) or a distance grid text (.txt)\n"},
        {"a missing file",
         {"cache-assets", "--into", copies, copies + "/none.txt"},
         "sonotouch: file error: cannot open \"" + copies + "/none.txt\": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = RunCli(c.args);
        EXPECT_EQ(o.code, 2);
        // Only as many characters as the expected message has are compared, because the first
        // case's message quotes the start of the bad text and its expectation breaks off after
        // three of the x's.
        EXPECT_EQ(o.err.substr(0, c.message.size()), c.message);
        EXPECT_FALSE(std::filesystem::exists(copies)) << "nothing written";
    }
    // Checks the end of that same message, which the comparison by prefix leaves open: the quoted
    // text is cut short with "..." and the expected format follows.
    const Outcome bad = RunCli({"cache-assets", "--into", copies, notGridPath});
    EXPECT_NE(bad.err.find("...\": expected a distance grid text, one number per line\n"), std::string::npos) << bad.err;
}

} // namespace
} // namespace sonotouch
