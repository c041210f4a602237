/*
 * Bakes assets ahead of a run: a signed distance grid from a mesh, texts of its sharp corners and
 * edges, or binary copies of meshes and grid texts. Parsing and working are separate steps: CLI11
 * fills an argument struct, the chosen subcommand's callback stores a closure in the caller's
 * `action`, and the work starts when the caller invokes it. The run functions load, compute, write
 * their output and end with a one-line summary on stderr. Bad input and failed output travel as
 * exceptions to one wrapper, which prints them and picks the exit code.
 */
#include "BakeCommands.h"

#include "OptionChecks.h"
#include "bake/ConvexUnion.h"
#include "bake/FeatureExtract.h"
#include "bake/SdfBake.h"
#include "geometry/DistanceGrid.h"
#include "platform/assets/AssetCache.h"
#include "platform/assets/Mesh.h"
#include "platform/assets/MeshImport.h"
#include "platform/assets/Text.h"
#include "platform/assets/WholeFileWriter.h"
#include "platform/physics/TriangleBvh.h"
#include "platform/base/Errors.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

// `halfExtents` is either empty, meaning the size is worked out from the mesh and `margin`, or
// holds exactly three values.
struct BakeSdfArgs {
    std::string mesh, out;
    std::vector<int> halfExtents;
    double margin = kDefaultGridMargin;
    unsigned threads = 0;
    bool unionOfConvexParts = false;
};

// `into` is where copies are stored and, with `prune`, also the folder that is swept afterwards.
struct CacheArgs {
    std::string into;
    std::vector<std::string> files;
    bool prune = false;
};

struct FeatureArgs {
    std::string mesh, corners, edges;
    float angle = kDefaultSharpAngleDegrees;
};

// A bar on stderr, only for a person watching a terminal.
std::function<void(std::size_t, std::size_t)> ProgressBar() {
    // An empty function means no reporting, so a redirected stderr collects no carriage returns.
    if (!isatty(STDERR_FILENO)) return {};
    return [](std::size_t done, std::size_t total) {
        constexpr int kWidth = 40;
        // Zero work counts as finished, which also avoids dividing by zero.
        const double f = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
        // Rounds down, so the bar is full only at the end: 1 of 3 gives 13 of 40 marks and 33%.
        const int filled = static_cast<int>(f * kWidth);
        // The carriage return redraws over the previous bar; marks and blanks add up to kWidth, so
        // the new text covers the old.
        std::fprintf(stderr, "\rbaking [%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), static_cast<int>(f * 100));
        // Ends the bar's line, so that the summary printed later starts on its own.
        if (done >= total) std::fputc('\n', stderr);
        std::fflush(stderr);
    };
}

// Worker threads above this are a typing error, not a machine.
constexpr unsigned kMaxThreads = 1024;

// Stream formatting drops trailing zeros: 0.05 stays "0.05", where std::to_string would give
// "0.050000".
std::string Number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string Triple(int x, int y, int z) { return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z); }

// The grid's size comes from one of two sources, the option or the mesh's bounds plus margin, and
// both must pass the same node limit before baking starts. Errors leave as exceptions for Guarded
// to report.
int RunBakeSdf(const BakeSdfArgs& a) {
    // Options first: they fail before the mesh is read.
    if (!a.halfExtents.empty()) {
        const std::vector<int>& h = a.halfExtents;
        for (int v : h) {
            // Each axis is bounded first, so the node count below is computed from values in
            // range. Indexing h[0] to h[2] relies on the option being registered with expected(3).
            if (v < 1 || v > kMaxBakeHalfExtent) {
                throw InputError("--half-extents: expected three whole numbers from 1 to " +
                                 std::to_string(kMaxBakeHalfExtent) + " (grid units), got " + Triple(h[0], h[1], h[2]));
            }
        }
        const GridHalfExtents half{h[0], h[1], h[2]};
        // Axes that pass one by one can still multiply to too many nodes: 10 20 30 means 21 x 41 x
        // 61 = 52521.
        if (GridNodeCount(half) > kMaxGridNodes) {
            throw InputError("--half-extents " + Triple(h[0], h[1], h[2]) + ": a grid of " +
                             std::to_string(GridNodeCount(half)) + " nodes is too large; at most " +
                             std::to_string(kMaxGridNodes));
        }
    } else if (!(a.margin >= 0.0 && a.margin <= kMaxGridReach)) {
        // The condition is written as a negated "in range" so that NaN lands here too: every
        // comparison with NaN is false, and a plain "below or above" test would let it through.
        throw InputError("--margin: expected a distance from 0 to " + Number(kMaxGridReach) + " model units, got " +
                         Number(a.margin));
    }
    if (a.threads > kMaxThreads) {
        throw InputError("--threads: expected 0 (one per hardware thread) to " + std::to_string(kMaxThreads) +
                         ", got " + std::to_string(a.threads));
    }

    // Refuses vertices beyond the float range: they would poison every distance and number.
    const auto mesh = LoadMeshFile(a.mesh);
    GridHalfExtents half;
    if (!a.halfExtents.empty()) {
        half = {a.halfExtents[0], a.halfExtents[1], a.halfExtents[2]};
    } else {
        const glm::dvec3 reach = VertexReach(*mesh);
        const double farthest = std::max({reach.x, reach.y, reach.z});
        // Tested before the margin is added, so a mesh too large by itself is reported as such and
        // the margin is not blamed.
        if (farthest > kMaxGridReach) {
            throw InputError(a.mesh + ": the mesh reaches " + Number(farthest) +
                             " model units from its origin; a distance grid reaches at most " + Number(kMaxGridReach) +
                             " (" + std::to_string(kMaxBakeHalfExtent) + " grid units)");
        }
        // Guarded catches only InputError and OutputError, so a std::invalid_argument is rethrown
        // as InputError with the file and margin that led to it.
        try {
            half = HalfExtentsFor(*mesh, a.margin);
        } catch (const std::invalid_argument& e) {
            throw InputError(a.mesh + " with --margin " + Number(a.margin) + ": " + e.what());
        }
        // The same limit as for given half-extents, but here the user never typed the numbers, so
        // the message shows them and says which options to change.
        if (GridNodeCount(half) > kMaxGridNodes) {
            throw InputError(a.mesh + " with --margin " + Number(a.margin) + ": a grid of half-extents " +
                             Triple(half.x, half.y, half.z) + " has " + std::to_string(GridNodeCount(half)) +
                             " nodes, too many; at most " + std::to_string(kMaxGridNodes) +
                             ": give a smaller --margin or --half-extents");
        }
    }
    SdfGrid grid;
    try {
        // Declared beside the BakeSdf call because only its address is passed; it has to live
        // until that call returns.
        Mesh surface;
        // The original mesh is still passed to BakeSdf; the union's surface goes along as an
        // extra, and a null pointer says there is none.
        if (a.unionOfConvexParts) surface = OuterSurfaceOfConvexUnion(*mesh);
        grid = BakeSdf(*mesh, half,
                       {.threads = a.threads, .progress = ProgressBar(), .surface = a.unionOfConvexParts ? &surface : nullptr});
    } catch (const std::invalid_argument& e) {
        throw InputError(a.mesh + ": " + e.what());
    }
    // The whole text is formed in memory first, so the output path is not touched until baking and
    // formatting have succeeded.
    std::ostringstream text;
    WriteGrid(text, grid);
    WriteWholeFile(a.out, text.str());
    // A half-extent counts grid steps to either side of the middle node, hence 2h + 1: 10 gives 21
    // nodes on that axis.
    std::cerr << a.out << ": " << (2 * half.x + 1) << " x " << (2 * half.y + 1) << " x " << (2 * half.z + 1)
              << " nodes, half-extents " << half.x << " " << half.y << " " << half.z << "\n";
    return 0;
}

int RunFeatures(const FeatureArgs& a) {
    // Checked before the mesh is read. The negated form also refuses NaN, as for --margin.
    if (!(a.angle >= 0.0f && a.angle < 180.0f)) {
        throw InputError("--angle: expected degrees from 0 up to (not including) 180, got " + Number(a.angle));
    }
    const auto mesh = LoadMeshFile(a.mesh);
    const SharpFeatures f = ExtractSharpFeatures(*mesh, a.angle);
    // Both texts are complete before either file is written.
    std::ostringstream corners, edges;
    WriteCorners(corners, f.corners);
    WriteEdges(edges, f.edges);
    // Through a temporary name each, so a failed command never leaves half a text behind.
    WriteWholeFile(a.corners, corners.str());
    WriteWholeFile(a.edges, edges.str());
    std::cerr << a.mesh << ": " << f.corners.size() << " corners, " << f.edges.size() << " sharp edges\n";
    return 0;
}

// Copies in `folder` that this run did not write are of assets that changed or went.
void PruneCopies(const std::string& folder, const std::set<std::string>& written) {
    namespace fs = std::filesystem;
    // With an error code, a folder that cannot be opened gives an end iterator instead of
    // throwing, so the loop does not run and nothing is removed.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string ext = e.path().extension().string();
        // Other extensions are left alone. Paths are compared as text: an entry is spelled as
        // `folder` joined with its file name, so `written` must hold paths built from the same
        // `folder` string.
        if ((ext == ".grid" || ext == ".mesh") && written.count(e.path().string()) == 0) fs::remove(e.path(), ec);
    }
}

// Sorts each file by kind, meshes first and then .txt, and stores a copy of each. The first bad
// file ends the run by exception; copies stored before it stay.
int RunCacheAssets(const CacheArgs& a) {
    std::set<std::string> written;
    int meshes = 0, grids = 0, shortTexts = 0;
    for (const std::string& file : a.files) {
        if (asset_cache::MeshFormatCached(file)) {
            const auto mesh = ImportMeshFile(file);
            // The tree a mesh collider builds over it, kept so that a run's first frame skips it.
            TriangleBvh tree;
            tree.Build(mesh->vertices, mesh->triangles);
            written.insert(asset_cache::StoreMesh(a.into, file, *mesh, tree.Image()));
            ++meshes;
            continue;
        }
        if (std::filesystem::path(file).extension() != ".txt") {
            throw InputError(file + ": expected a mesh file (.obj, .stl, .ply) or a distance grid text (.txt)");
        }
        std::string bytes;
        // A file that cannot be read is the user's input at fault here, so it becomes InputError
        // and exit code 2.
        try {
            bytes = ReadFileText(file);
        } catch (const FileError& e) {
            throw InputError(e.what());
        }
        // A short text is not entered in `written` either, so pruning spares no copy on its
        // account.
        if (bytes.size() < asset_cache::kMinGridBytes) { // parsed faster than looked up
            ++shortTexts;
            continue;
        }
        // `bytes` is moved from here; from now on the contents are reached through `text`.
        const TextAsset text(file, std::move(bytes));
        DistanceGrid grid;
        // Parsing comes before storing, so a text that is not a grid never gets a copy.
        try {
            grid = ParseDistanceGrid(text);
        } catch (const ScriptError& e) {
            throw InputError(std::string(e.what()) + ": expected a distance grid text, one number per line");
        }
        written.insert(asset_cache::StoreGrid(a.into, text.text(), grid));
        ++grids;
    }
    // Reached only when every file went through; a run that throws earlier removes nothing.
    if (a.prune) PruneCopies(a.into, written);
    std::cerr << a.into << ": " << meshes << " meshes and " << grids << " grids cached";
    if (shortTexts > 0) std::cerr << ", " << shortTexts << " short texts left out";
    std::cerr << "\n";
    return 0;
}

// The exit codes of the README, as main gives them to every other command.
constexpr int kExitBadInput = 2;
constexpr int kExitOutputFailed = 3;

// Runs a command and turns its two expected failures into a message and an exit code. Other
// exceptions pass on to whoever invoked the action.
template <class Fn>
int Guarded(Fn fn) {
    try {
        return fn();
    } catch (const InputError& e) {
        std::cerr << "sonotouch: " << e.what() << "\n";
        return kExitBadInput;
    } catch (const OutputError& e) {
        std::cerr << "sonotouch: " << e.what() << "\n";
        return kExitOutputFailed;
    }
}

} // namespace

// The ranges in the type names are checked by the commands themselves (their messages say
// what was given); an empty value is refused here, as CLI11 would read it as 0.
void RegisterBakeCommands(CLI::App& app, std::function<int()>& action) {
    // These phrases repeat the wording RunBakeSdf throws for values out of range, so an empty
    // value and a wrong one read alike; change both together.
    const std::string halfExtents = "three whole numbers from 1 to " + std::to_string(kMaxBakeHalfExtent) + " (grid units)";
    const std::string margin = "a distance from 0 to " + Number(kMaxGridReach) + " model units";
    const std::string threads = "0 (one per hardware thread) to " + std::to_string(kMaxThreads);

    // Shared because CLI11 writes into the struct during parsing and the action reads it later,
    // both after this function has returned.
    auto sdfArgs = std::make_shared<BakeSdfArgs>();
    CLI::App* sdf = app.add_subcommand("bake-sdf", "Bake a mesh's signed distance grid text (1/100 model unit spacing)");
    sdf->add_option("mesh", sdfArgs->mesh, "Mesh file (OBJ, STL, PLY, glTF, FBX, Collada)")
        ->required()
        ->type_name("FILE")
        ->check(NonEmpty("a mesh file"));
    sdf->add_option("--out", sdfArgs->out, "Grid text to write")->required()->type_name("FILE")->check(NonEmpty("a file path"));
    // expected(3) keeps the vector either empty or three long, which RunBakeSdf counts on. The
    // pointer is kept so --margin can exclude this option.
    auto* half = sdf->add_option("--half-extents", sdfArgs->halfExtents, "Half-extents HX HY HZ in grid units")
                     ->expected(3)
                     ->type_name("INT in [1 - " + std::to_string(kMaxBakeHalfExtent) + "]")
                     ->check(NonEmpty(halfExtents));
    sdf->add_option("--margin", sdfArgs->margin, "Margin around the mesh bounds, model units (default " + Number(kDefaultGridMargin) + ")")
        ->excludes(half)
        ->type_name("FLOAT in [0 - " + Number(kMaxGridReach) + "]")
        ->check(NonEmpty(margin));
    sdf->add_option("--threads", sdfArgs->threads, "Worker threads (default 0: one per hardware thread)")
        ->type_name("UINT in [0 - " + std::to_string(kMaxThreads) + "]")
        ->check(NonEmpty(threads));
    sdf->add_flag("--union-of-convex-parts", sdfArgs->unionOfConvexParts,
                  "The mesh is a union of overlapping convex closed parts: measure to the union's outer surface");
    // The outer lambda runs during parsing and holds `action` by reference, so the caller's
    // variable must still exist then. The inner one owns a share of the arguments and does the
    // work when invoked.
    sdf->callback([sdfArgs, &action] { action = [sdfArgs] { return Guarded([&] { return RunBakeSdf(*sdfArgs); }); }; });

    auto featArgs = std::make_shared<FeatureArgs>();
    CLI::App* feat = app.add_subcommand("features", "Write a mesh's sharp corners and edges, mirrored (-x, y, -z)");
    feat->add_option("mesh", featArgs->mesh, "Mesh file")->required()->type_name("FILE")->check(NonEmpty("a mesh file"));
    feat->add_option("--corners", featArgs->corners, "Corner text to write")
        ->required()
        ->type_name("FILE")
        ->check(NonEmpty("a file path"));
    feat->add_option("--edges", featArgs->edges, "Edge text to write")->required()->type_name("FILE")->check(NonEmpty("a file path"));
    feat->add_option("--angle", featArgs->angle,
                     "Dihedral angle above which an edge is sharp, degrees (default " + Number(kDefaultSharpAngleDegrees) + ")")
        ->type_name("FLOAT in [0 - 180)")
        ->check(NonEmpty("degrees from 0 up to (not including) 180"));
    feat->callback([featArgs, &action] { action = [featArgs] { return Guarded([&] { return RunFeatures(*featArgs); }); }; });

    auto cacheArgs = std::make_shared<CacheArgs>();
    CLI::App* cache = app.add_subcommand(
        "cache-assets", "Write binary copies of meshes (OBJ, STL, PLY) and distance grid texts that runs load instead");
    // The size in this help text is written by hand; the limit applied is
    // asset_cache::kMinGridBytes, so the two must be kept in step.
    cache->add_option("files", cacheArgs->files, "Mesh files and grid texts (texts under 64 KiB are left out)")
        ->required()
        ->type_name("FILE")
        ->check(NonEmpty("a mesh file (.obj, .stl, .ply) or a distance grid text (.txt)"));
    cache->add_option("--into", cacheArgs->into, "Folder of the copies (the build's is asset-cache beside the program)")
        ->required()
        ->type_name("DIR")
        ->check(NonEmpty("a folder path"));
    cache->add_flag("--prune", cacheArgs->prune, "Remove the folder's copies of anything not named");
    cache->callback([cacheArgs, &action] { action = [cacheArgs] { return Guarded([&] { return RunCacheAssets(*cacheArgs); }); }; });
}

} // namespace sonotouch
