// The inside test by ray parity on a mesh collider: IsInCollider through our physics, against
// Embree casting the very rays IsInCollider cast (recorded once, replayed with a filter that
// drops back faces, so each ray reports where it enters the surface).
#include "BenchMeshes.h"
#include "EmbreeMesh.h"
#include "geometry/InsideTest.h"
#include "platform/scene/MeshCollider.h"
#include "platform/assets/MeshImport.h"
#include "platform/scene/Physics.h"
#include "platform/scene/Scene.h"
#include "platform/physics/TriangleBvh.h"
#include "platform/scene/GameObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

// Times one inside test four or five ways over the same points, so the cost of each layer can be
// read off by comparing rows. A fixture places a mesh, draws random points around it and runs the
// inside test once per point through a recording raycast, which leaves a flat list of casts, an
// index into it and the answers. One benchmark runs the full test; the others replay the recorded
// casts at the physics query, the collider, a bare triangle tree or Embree. Fixtures are built on
// first use, before the timed loop, and shared by the benchmarks.
constexpr int kPoints = 2048;
constexpr glm::vec3 kShapeAt{0.0f, 1.0f, 0.4f};

struct Cast {
    glm::vec3 origin, direction;
    float maxDistance;
};

// The scene must be declared before physics, which is constructed from it, and collider points at
// a component made inside that scene.
struct Fixture {
    Scene scene;
    Physics physics{scene};
    MeshCollider* collider = nullptr;
    std::vector<glm::vec3> points;
    std::vector<Cast> casts;               // every cast of every point, in order
    // The casts of point i are the half-open range firstCast[i] to firstCast[i + 1]. If point 0
    // took 3 casts and point 1 took 5, this starts 0, 3, 8, and point 1 replays casts 3 to 7.
    std::vector<std::size_t> firstCast;    // per point, index into casts; one extra at the end
    std::vector<bool> inside;              // our answers
    std::size_t triangles = 0;

    // Fingertip-like points: uniform in the shape's bounds grown by `margin` on every side.
    Fixture(std::shared_ptr<Mesh> mesh, float margin) {
        // Read before the mesh pointer is moved into the collider below.
        triangles = mesh->triangleCount();
        GameObject& o = scene.CreateObject("shape");
        o.transform().SetLocalPosition(kShapeAt);
        collider = &o.AddComponent<MeshCollider>();
        collider->sharedMesh = std::move(mesh);
        // World bounds, so the position has to be set and the mesh assigned first.
        Bounds b = collider->WorldBounds();
        // The fixed seed gives repeated runs of one build the same points, and so the same casts.
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        // The low corner moves out by one margin and the size grows by two, so the high corner
        // moves out by one as well: -0.5 to 0.5 with margin 0.03 gives lo -0.53 and size 1.06, up
        // to 0.53.
        glm::vec3 lo = b.min - margin, size = b.size() + 2.0f * margin;
        for (int i = 0; i < kPoints; ++i) points.push_back(lo + size * glm::vec3(u(rng), u(rng), u(rng)));
        // Notes the arguments, then answers with the real query, so the test takes the path it
        // would take through physics directly.
        RaycastAllFn record = [this](glm::vec3 origin, glm::vec3 direction, float maxDistance) {
            casts.push_back({origin, direction, maxDistance});
            return physics.RaycastAll(origin, direction, maxDistance);
        };
        for (glm::vec3 p : points) {
            // Taken before the test runs, as the test itself appends to casts.
            firstCast.push_back(casts.size());
            inside.push_back(IsInCollider(record, collider, p));
        }
        // The closing entry lets the replays read firstCast[i + 1] for the last point too.
        firstCast.push_back(casts.size());
    }
};

// Takes 0 for the bunny and 1 for the rough sphere. The static array keeps a fixture across the
// repeated calls the benchmark library makes while it settles on an iteration count.
Fixture& Get(int which) {
    static std::unique_ptr<Fixture> fixtures[2];
    auto& f = fixtures[which];
    if (!f) {
        if (which == 0) {
            f = std::make_unique<Fixture>(LoadMeshFile(std::string(SONOTOUCH_SOURCE_DIR) + "/assets/bunny/bunny.obj"),
                                          0.03f);
        } else {
            f = std::make_unique<Fixture>(bench::SphereMesh(173, 0.03f), 0.05f); // ~60k triangles, rough
        }
    }
    return *f;
}

void Describe(benchmark::State& state, const Fixture& f, std::size_t tests) {
    std::size_t in = 0;
    for (bool b : f.inside) in += b;
    state.counters["triangles"] = static_cast<double>(f.triangles);
    state.counters["castsPerTest"] = static_cast<double>(f.casts.size()) / static_cast<double>(f.points.size());
    state.counters["insideRate"] = static_cast<double>(in) / static_cast<double>(f.points.size());
    // Rate and invert together turn the count into time per test, in seconds: 1,000,000 tests in
    // 0.5 s give 5e-7, which the console prints as 500n.
    state.counters["nsPerTest"] = benchmark::Counter(static_cast<double>(tests),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Passes physics itself and not the recording function, so growth of the cast list is not timed.
void BM_IsInCollider(benchmark::State& state) {
    Fixture& f = Get(static_cast<int>(state.range(0)));
    std::size_t i = 0, tests = 0;
    for (auto _ : state) {
        bool in = IsInCollider(f.physics, f.collider, f.points[i]);
        benchmark::DoNotOptimize(in);
        // Walks the points in order and wraps after the last, so the timing covers a mix of points
        // inside and outside.
        i = (i + 1) % f.points.size();
        ++tests;
    }
    Describe(state, f, tests);
}
BENCHMARK(BM_IsInCollider)->ArgName("mesh")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// The same recorded casts straight to the collider: what the scene query and the stepping add.
void BM_MeshColliderInsideReplay(benchmark::State& state) {
    Fixture& f = Get(static_cast<int>(state.range(0)));
    std::size_t i = 0, tests = 0;
    for (auto _ : state) {
        int hits = 0;
        for (std::size_t c = f.firstCast[i]; c < f.firstCast[i + 1]; ++c) {
            // Adds one per cast that hits; the sum gives the optimizer a result it has to keep.
            hits += f.collider->Raycast({f.casts[c].origin, f.casts[c].direction}, f.casts[c].maxDistance).has_value();
        }
        benchmark::DoNotOptimize(hits);
        i = (i + 1) % f.points.size();
        ++tests;
    }
    Describe(state, f, tests);
}
BENCHMARK(BM_MeshColliderInsideReplay)->ArgName("mesh")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// The recorded casts through the scene query: set against the collider replay it shows the cost of
// the query, and against the full test that of the logic around the casts.
void BM_RaycastAllInsideReplay(benchmark::State& state) {
    Fixture& f = Get(static_cast<int>(state.range(0)));
    std::size_t i = 0, tests = 0;
    for (auto _ : state) {
        int hits = 0;
        for (std::size_t c = f.firstCast[i]; c < f.firstCast[i + 1]; ++c) {
            hits += !f.physics.RaycastAll(f.casts[c].origin, f.casts[c].direction, f.casts[c].maxDistance).empty();
        }
        benchmark::DoNotOptimize(hits);
        i = (i + 1) % f.points.size();
        ++tests;
    }
    Describe(state, f, tests);
}
BENCHMARK(BM_RaycastAllInsideReplay)->ArgName("mesh")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

void BM_TreeInsideReplay(benchmark::State& state) {
    Fixture& f = Get(static_cast<int>(state.range(0)));
    TriangleBvh tree;
    std::vector<glm::vec3> world;
    // The recorded rays are in world space, so the vertices are moved there once, ahead of the
    // timing, and no ray needs converting in the loop.
    for (auto v : f.collider->sharedMesh->vertices) world.push_back(f.collider->transform().TransformPoint(v));
    tree.Build(world, f.collider->sharedMesh->triangles);
    std::size_t i = 0, tests = 0;
    for (auto _ : state) {
        int hits = 0;
        for (std::size_t c = f.firstCast[i]; c < f.firstCast[i + 1]; ++c) {
            hits += tree.RaycastFront(f.casts[c].origin, f.casts[c].direction, f.casts[c].maxDistance).has_value();
        }
        benchmark::DoNotOptimize(hits);
        i = (i + 1) % f.points.size();
        ++tests;
    }
    Describe(state, f, tests);
}
BENCHMARK(BM_TreeInsideReplay)->ArgName("mesh")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

#ifdef SONOTOUCH_BENCH_EMBREE
void BM_EmbreeInsideReplay(benchmark::State& state) {
    Fixture& f = Get(static_cast<int>(state.range(0)));
    static std::unique_ptr<bench::EmbreeMesh> scenes[2];
    // Kept per mesh between calls, so the Embree scene is built once for each.
    auto& es = scenes[state.range(0)];
    if (!es) es = std::make_unique<bench::EmbreeMesh>(*f.collider, true);
    // Both engines must see the same crossings, else the timing compares different work.
    std::size_t disagree = 0;
    for (std::size_t p = 0; p < f.points.size(); ++p) {
        int hits = 0;
        for (std::size_t c = f.firstCast[p]; c < f.firstCast[p + 1]; ++c) {
            hits += es->Intersect(f.casts[c].origin, f.casts[c].direction, f.casts[c].maxDistance).has_value();
        }
        // An odd number of hits means inside: 3 hits count as inside, 2 as outside. A mismatch
        // with the recorded answer adds one, and the total is reported without stopping the run.
        disagree += (hits % 2 == 1) != f.inside[p];
    }
    std::size_t i = 0, tests = 0;
    for (auto _ : state) {
        int hits = 0;
        for (std::size_t c = f.firstCast[i]; c < f.firstCast[i + 1]; ++c) {
            hits += es->Intersect(f.casts[c].origin, f.casts[c].direction, f.casts[c].maxDistance).has_value();
        }
        benchmark::DoNotOptimize(hits);
        i = (i + 1) % f.points.size();
        ++tests;
    }
    Describe(state, f, tests);
    state.counters["disagree"] = static_cast<double>(disagree);
}
BENCHMARK(BM_EmbreeInsideReplay)->ArgName("mesh")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
#endif

} // namespace
} // namespace sonotouch
