/*
 * Samples the signed distance to a mesh on a regular grid around the model origin and writes the
 * result as text. The grid is sized from the vertices plus a margin, then filled by worker threads
 * that each take one x slab at a time, while the calling thread waits and reports progress. The
 * magnitude comes from a nearest-triangle query and the sign from the winding number, so the two
 * can use different surfaces. Bad input is refused before a thread starts.
 */
#include "bake/SdfBake.h"

#include "bake/WindingTree.h"
#include "platform/assets/Mesh.h"
#include "runtime/output/DecimalText.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace sonotouch {
namespace {

constexpr double kGridUnitsPerModelUnit = 100.0;
constexpr int kGridDecimals = 3;

std::string Number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// The negated test also refuses NaN. For a vertex at 0.3f and a margin of 0.05, the scaled reach
// is about 35.000001; taking off 1e-4 lets ceil give 35, where it would otherwise give 36. A reach
// exactly at the ceiling still rounds to kMaxBakeHalfExtent.
int HalfExtent(double vertexReach, double margin, char axis) {
    const double reach = vertexReach + margin;
    // Checked before the conversion: a double beyond the int range has no int value.
    if (!(reach <= kMaxGridReach)) {
        throw std::invalid_argument(std::string("the grid would reach ") + Number(reach) +
                                    " model units from the origin along " + axis + "; at most " +
                                    Number(kMaxGridReach) + " (" + std::to_string(kMaxBakeHalfExtent) +
                                    " grid units)");
    }
    // A hair (1e-6 model units) below the ceiling, so float noise in 0.3f does not add a node.
    return std::max(1, static_cast<int>(std::ceil(reach * kGridUnitsPerModelUnit - 1e-4)));
}

} // namespace

glm::dvec3 VertexReach(const Mesh& mesh) {
    glm::dvec3 reach(0.0);
    for (const glm::vec3& v : mesh.vertices) reach = glm::max(reach, glm::abs(glm::dvec3(v)));
    return reach;
}

// Negative half-extents count as 0, which is one node on that axis. Half-extents of 35 on each
// axis give 71 * 71 * 71 = 357911 nodes.
unsigned long long GridNodeCount(GridHalfExtents half) {
    auto n = [](int h) { return 2ULL * static_cast<unsigned long long>(std::max(h, 0)) + 1ULL; };
    return n(half.x) * n(half.y) * n(half.z);
}

GridHalfExtents HalfExtentsFor(const Mesh& mesh, double margin) {
    if (!std::isfinite(margin)) throw std::invalid_argument("the margin " + Number(margin) + " is not finite");
    // Must precede VertexReach, whose max comparisons can drop a NaN and leave a plausible reach.
    if (auto v = NonFiniteVertex(mesh)) {
        throw std::invalid_argument("vertex " + std::to_string(*v + 1) + " is not finite");
    }
    const glm::dvec3 reach = VertexReach(mesh);
    return {HalfExtent(reach.x, margin, 'x'), HalfExtent(reach.y, margin, 'y'), HalfExtent(reach.z, margin, 'z')};
}

// k runs against z: with half.z = 35, k = 0 lies at z = 0.35 and k = 70 at -0.35. Subtracting as
// integers first puts the centre node at exactly 0.
NodePosition GridNodePosition(GridHalfExtents half, int i, int j, int k) {
    return {(i - half.x) / kGridUnitsPerModelUnit, (j - half.y) / kGridUnitsPerModelUnit,
            (half.z - k) / kGridUnitsPerModelUnit};
}

SdfGrid BakeSdf(const Mesh& mesh, GridHalfExtents half, const BakeOptions& options) {
    if (half.x < 1 || half.y < 1 || half.z < 1 || half.x > kMaxBakeHalfExtent || half.y > kMaxBakeHalfExtent ||
        half.z > kMaxBakeHalfExtent) {
        throw std::invalid_argument("half-extents must be whole numbers from 1 to " +
                                    std::to_string(kMaxBakeHalfExtent));
    }
    const std::size_t nx = 2 * static_cast<std::size_t>(half.x) + 1;
    const std::size_t ny = 2 * static_cast<std::size_t>(half.y) + 1;
    const std::size_t nz = 2 * static_cast<std::size_t>(half.z) + 1;
    // Tested before the value array is allocated further down.
    if (GridNodeCount(half) > kMaxGridNodes) {
        throw std::invalid_argument("a grid of " + std::to_string(nx) + " x " + std::to_string(ny) + " x " +
                                    std::to_string(nz) + " nodes is too large; at most " +
                                    std::to_string(kMaxGridNodes) + " nodes");
    }
    if (auto v = NonFiniteVertex(mesh)) {
        throw std::invalid_argument("vertex " + std::to_string(*v + 1) + " is not finite");
    }
    const WindingTree bvh(mesh);
    if (bvh.TriangleCount() == 0) throw std::invalid_argument("the mesh has no triangles");
    std::optional<WindingTree> surfaceTree;
    if (options.surface != nullptr) {
        surfaceTree.emplace(*options.surface);
        if (surfaceTree->TriangleCount() == 0) throw std::invalid_argument("the outer surface has no triangles");
    }
    // Binds to one of the two trees without copying; both outlive the workers, which are joined
    // before the return.
    const WindingTree& distanceTree = surfaceTree ? *surfaceTree : bvh;

    SdfGrid grid{half, std::vector<float>(nx * ny * nz)};
    const std::size_t slabSize = ny * nz;
    std::atomic<std::size_t> nextSlab{0}, doneNodes{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t running = 0;

    auto work = [&] {
        // fetch_add gives each slab to exactly one worker, so the writes to grid.values never
        // overlap and need no lock. Each worker stops on its first index at or past nx.
        for (std::size_t i; (i = nextSlab.fetch_add(1)) < nx;) {
            float* slab = grid.values.data() + i * slabSize;
            for (std::size_t j = 0; j < ny; ++j) {
                for (std::size_t k = 0; k < nz; ++k) {
                    const NodePosition n =
                        GridNodePosition(half, static_cast<int>(i), static_cast<int>(j), static_cast<int>(k));
                    const glm::dvec3 p(n.x, n.y, n.z);
                    const double d = distanceTree.Distance(p);
                    // A winding number of exactly 1/2 counts as outside.
                    const double sign = bvh.WindingNumber(p) > 0.5 ? -1.0 : 1.0;
                    // Overall index is (i * ny + j) * nz + k: with 71 nodes per axis, node (1, 2,
                    // 3) is value 5186.
                    slab[j * nz + k] = static_cast<float>(sign * d * kGridUnitsPerModelUnit);
                }
            }
            doneNodes.fetch_add(slabSize);
        }
        std::lock_guard lock(mutex);
        --running;
        finished.notify_one();
    };

    // hardware_concurrency() may return 0, hence the floor of 1. Threads beyond nx would find no
    // slab to take.
    unsigned threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, nx));
    std::vector<std::thread> workers;
    // Set before the first thread starts, since an early finisher already decrements it.
    running = threads;
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            finished.wait_for(lock, std::chrono::milliseconds(100));
            if (options.progress && running > 0) {
                // The callback runs unlocked, so finishing workers need not wait for it to return.
                lock.unlock();
                options.progress(doneNodes.load(), grid.values.size());
                lock.lock();
            }
        }
    }
    // A zero count only says that the workers are done with the grid; they may still be releasing
    // the mutex, so they are joined before it goes out of scope.
    for (std::thread& w : workers) w.join();
    if (options.progress) options.progress(grid.values.size(), grid.values.size());
    return grid;
}

void WriteGrid(std::ostream& out, const SdfGrid& grid) {
    std::string text;
    // Eight characters per line is an estimate that fits "-12.345" and its newline; longer text
    // just makes the string grow.
    text.reserve(grid.values.size() * 8 + 32);
    for (float v : grid.values) {
        text += FormatDecimal(v, kGridDecimals);
        text += '\n';
    }
    for (int h : {grid.half.x, grid.half.y, grid.half.z}) {
        text += std::to_string(h);
        text += '\n';
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace sonotouch
