// Inside-test ray pattern on large meshes: rays from (0, 5, 0) to points around the shape,
// our mesh collider against Embree's rtcIntersect1 on the same rays.
#include "BenchMeshes.h"
#include "EmbreeMesh.h"
#include "platform/scene/Collider.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

// Times single raycasts against large meshes, on our collider and on Embree, with one shared set
// of rays per mesh. The fixture puts the mesh at a fixed place and precomputes directions and
// lengths, so the loops do little besides the cast. Both sides report a hit rate, which should be
// close if they see the same surface. A last benchmark shifts the shared collider before each cast
// and puts it back at the end.
constexpr int kRays = 4096;

// A minimal OBJ reader (v and f lines, polygons fanned) for the bunny when it is present.
std::shared_ptr<Mesh> ReadObj(const std::string& path) {
    std::ifstream in(path);
    // A file that can't be opened gives null, as does a bad face index below.
    if (!in) return nullptr;
    auto mesh = std::make_shared<Mesh>();
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "v") {
            glm::vec3 v;
            s >> v.x >> v.y >> v.z;
            mesh->vertices.push_back(v);
        } else if (tag == "f") {
            std::vector<std::uint32_t> face;
            std::string item;
            while (s >> item) {
                // Keeps the vertex index of an item such as 12/5/7, which gives 12; without a
                // slash the whole item is parsed.
                long index = std::stol(item.substr(0, item.find('/')));
                // Negative indices count back from the latest vertex: with 10 vertices read, -1
                // becomes 10, stored as 9.
                if (index < 0) index += static_cast<long>(mesh->vertices.size()) + 1;
                // Zero, or an index past the vertices read so far, rejects the whole mesh.
                if (index < 1 || index > static_cast<long>(mesh->vertices.size())) return nullptr;
                face.push_back(static_cast<std::uint32_t>(index - 1));
            }
            // Corners a b c d become a b c and a c d; a face with under three corners adds
            // nothing.
            for (std::size_t k = 2; k < face.size(); ++k) mesh->triangles.insert(mesh->triangles.end(), {face[0], face[k - 1], face[k]});
        }
    }
    // Fit into a 1 m box around the origin, as the scenes place shapes.
    Bounds b = mesh->bounds();
    glm::vec3 size = b.size();
    // One scale for all axes keeps the proportions: sides 0.2, 0.1 and 0.15 give 5, so the longest
    // becomes 1. The floor of 1e-6 avoids a division by zero when all points coincide.
    float scale = 1.0f / std::max({size.x, size.y, size.z, 1e-6f});
    for (auto& v : mesh->vertices) v = (v - b.center()) * scale;
    return mesh;
}

struct Fixture {
    Scene scene;
    MeshCollider* collider = nullptr;
    std::vector<Ray> rays;
    std::vector<float> lengths;
    std::size_t triangles = 0;

    explicit Fixture(std::shared_ptr<Mesh> mesh) {
        triangles = mesh->triangleCount();
        GameObject& o = scene.CreateObject("shape");
        o.transform().SetLocalPosition({0, 1, 0.4f});
        collider = &o.AddComponent<MeshCollider>();
        collider->sharedMesh = std::move(mesh);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(-0.6f, 0.6f);
        const glm::vec3 s(0, 5, 0);
        for (int i = 0; i < kRays; ++i) {
            // Targets fill a cube of half side 0.6 about the shape's position, a little more than
            // a 1 m shape needs, so some rays miss.
            glm::vec3 target = glm::vec3(0, 1, 0.4f) + glm::vec3(u(rng), u(rng), u(rng));
            // The start is at least 3.4 above any target, so the vector to normalize is not zero.
            rays.push_back({s, glm::normalize(target - s)});
            // The cast ends at its target, so surface beyond that point is not a hit.
            lengths.push_back(glm::length(target - s));
        }
        collider->Raycast(rays[0], lengths[0]); // builds the tree outside the timing
    }
};

// Builds a mesh's fixture on first request and keeps it, so the benchmarks using that mesh share
// its collider and rays.
Fixture& Get(int which) {
    static std::unique_ptr<Fixture> fixtures[3];
    if (!fixtures[which]) {
        std::shared_ptr<Mesh> mesh;
        if (which == 0) mesh = bench::SphereMesh(173, 0.0f);  // ~60k triangles
        if (which == 1) mesh = bench::SphereMesh(187, 0.03f); // ~70k triangles, rough
        if (which == 2) mesh = ReadObj(std::string(SONOTOUCH_SOURCE_DIR) + "/assets/bunny/bunny.obj");
        if (!mesh) return *fixtures[0];
        fixtures[which] = std::make_unique<Fixture>(mesh);
    }
    return *fixtures[which];
}

void BM_MeshColliderRaycast(benchmark::State& state) {
    Fixture& f = Get(static_cast<int>(state.range(0)));
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        auto hit = f.collider->Raycast(f.rays[i], f.lengths[i]);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
        i = (i + 1) % f.rays.size();
    }
    state.counters["triangles"] = static_cast<double>(f.triangles);
    // One cast per iteration, so this is the share of casts that hit.
    state.counters["hitRate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MeshColliderRaycast)->ArgName("mesh")->Arg(0)->Arg(1)->Arg(2);

#ifdef SONOTOUCH_BENCH_EMBREE
void BM_EmbreeIntersect1(benchmark::State& state) {
    Fixture& f = Get(static_cast<int>(state.range(0)));
    static std::unique_ptr<bench::EmbreeMesh> scenes[3];
    auto& es = scenes[state.range(0)];
    if (!es) es = std::make_unique<bench::EmbreeMesh>(*f.collider, false);
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        // The same origin, direction and length as the collider benchmark, in the same order.
        auto t = es->Intersect(f.rays[i].origin, f.rays[i].direction, f.lengths[i]);
        hits += t.has_value();
        benchmark::DoNotOptimize(t);
        i = (i + 1) % f.rays.size();
    }
    state.counters["triangles"] = static_cast<double>(f.triangles);
    state.counters["hitRate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EmbreeIntersect1)->ArgName("mesh")->Arg(0)->Arg(1)->Arg(2);
#endif

} // namespace
} // namespace sonotouch

namespace sonotouch {
namespace {

// A mesh collider moved before every cast, as a hull placed at scene start or a shape moved
// during a run: what a pose change costs the next query.
void BM_MeshColliderMoveThenCast(benchmark::State& state) {
    Fixture& f = Get(static_cast<int>(state.range(0)));
    Transform& t = f.collider->transform();
    std::size_t i = 0;
    float dx = 0.001f;
    for (auto _ : state) {
        // The move is inside the timed loop, so the figure is for the move and the cast together.
        t.SetLocalPosition(t.localPosition() + glm::vec3(dx, 0.0f, 0.0f));
        // Flipping the sign makes x alternate between 0.001 and 0, so the shape doesn't drift away
        // from the rays however long the loop runs.
        dx = -dx;
        benchmark::DoNotOptimize(f.collider->Raycast(f.rays[i], f.lengths[i]));
        i = (i + 1) % f.rays.size();
    }
    // The fixture is shared, and an odd number of iterations would leave the shape 0.001 off; this
    // is the position the constructor set.
    t.SetLocalPosition({0, 1, 0.4f});
    state.counters["triangles"] = static_cast<double>(f.triangles);
}
BENCHMARK(BM_MeshColliderMoveThenCast)->ArgName("mesh")->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace sonotouch
