// Distance-grid query on a 61^3 grid under a rotated, scaled, translated shape: pose read,
// inverse, eight reads and seven blends per query.
#include "geometry/DistanceGrid.h"

#include "platform/math/Math.h"
#include "platform/scene/Scene.h"

#include <benchmark/benchmark.h>

#ifdef SONOTOUCH_WITH_OPENVDB
#include <openvdb/openvdb.h>
#include <openvdb/tools/Interpolation.h>
#endif

#include <cmath>
#include <random>
#include <vector>

namespace sonotouch {
namespace {

constexpr int kHalf = 30;
constexpr int kNodes = 2 * kHalf + 1;
constexpr std::size_t kPoints = 4096; // cycled, so the grid is read at scattered cells

// Distance to a sphere of radius 20 grid units, in grid units.
float SphereValue(int i, int j, int k) {
    const float x = static_cast<float>(i - kHalf);
    const float y = static_cast<float>(j - kHalf);
    const float z = static_cast<float>(k - kHalf);
    return std::sqrt(x * x + y * y + z * z) - 20.0f;
}

struct Fixture {
    Scene scene;
    GameObject& shape = scene.CreateObject("Shape");
    DistanceGrid grid;
    std::vector<glm::vec3> points; // scattered over the whole box
    std::vector<glm::vec3> path;   // a fingertip sweeping smoothly through the box

    Fixture() {
        grid.reserve(static_cast<std::size_t>(kNodes) * kNodes * kNodes + 3);
        for (int i = 0; i < kNodes; ++i) {
            for (int j = 0; j < kNodes; ++j) {
                for (int k = 0; k < kNodes; ++k) grid.push_back(SphereValue(i, j, k));
            }
        }
        for (int a = 0; a < 3; ++a) grid.push_back(static_cast<float>(kHalf));
        shape.transform().SetLocal({0.2f, 1.1f, 0.45f}, EulerDegrees({15.0f, -40.0f, 70.0f}), glm::vec3(0.8f));
        const glm::mat4 toWorld = shape.transform().localToWorldMatrix();
        std::mt19937 rng(7);
        // Local points strictly inside the box (half-extent 0.30 local units).
        std::uniform_real_distribution<float> u(-0.299f, 0.299f);
        for (std::size_t n = 0; n < kPoints; ++n) points.push_back(TransformPoint(toWorld, {u(rng), u(rng), u(rng)}));
        // About 1 mm between samples, as a fingertip moves from frame to frame.
        for (std::size_t n = 0; n < kPoints; ++n) {
            const float t = static_cast<float>(n) * 0.004f;
            path.push_back(TransformPoint(toWorld, {0.25f * std::sin(t), 0.25f * std::sin(1.3f * t), 0.25f * std::cos(0.7f * t)}));
        }
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_SdfDistanceVertex(benchmark::State& state) {
    Fixture& f = Shared();
    const Transform& t = f.shape.transform();
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SDF_distance_vertex(t, f.grid, f.points[n], GridFinish::TimesLocalScaleX));
        n = (n + 1) & (kPoints - 1);
    }
}
BENCHMARK(BM_SdfDistanceVertex)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_SdfDistanceVertexPath(benchmark::State& state) {
    Fixture& f = Shared();
    const Transform& t = f.shape.transform();
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SDF_distance_vertex(t, f.grid, f.path[n], GridFinish::TimesLocalScaleX));
        n = (n + 1) & (kPoints - 1);
    }
}
BENCHMARK(BM_SdfDistanceVertexPath)->Repetitions(10)->ReportAggregatesOnly(true);

// Breakdown: the pose read and the platform's out-of-line InverseTrsPoint alone (the query
// inlines the same arithmetic), and the sampler alone on local points.
void BM_PoseInverseOnly(benchmark::State& state) {
    Fixture& f = Shared();
    const Transform& t = f.shape.transform();
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(InverseTrsPoint(t.position(), t.rotation(), t.localScale(), f.points[n]));
        n = (n + 1) & (kPoints - 1);
    }
}
BENCHMARK(BM_PoseInverseOnly)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_SampleGridLocalOnly(benchmark::State& state) {
    Fixture& f = Shared();
    const Transform& t = f.shape.transform();
    std::vector<glm::vec3> local;
    for (glm::vec3 p : f.points) local.push_back(InverseTrsPoint(t.position(), t.rotation(), t.localScale(), p));
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SampleGridLocal(f.grid, local[n]));
        n = (n + 1) & (kPoints - 1);
    }
}
BENCHMARK(BM_SampleGridLocalOnly)->Repetitions(10)->ReportAggregatesOnly(true);

#ifdef SONOTOUCH_WITH_OPENVDB
// The same grid in a VDB tree, sampled trilinearly in index space after the same pose
// read and inverse; only the storage and the sampler differ.
void BM_OpenVdbBoxSampler(benchmark::State& state) {
    Fixture& f = Shared();
    openvdb::initialize();
    openvdb::FloatGrid::Ptr vdb = openvdb::FloatGrid::create(1000.0f);
    {
        auto acc = vdb->getAccessor();
        for (int i = 0; i < kNodes; ++i) {
            for (int j = 0; j < kNodes; ++j) {
                for (int k = 0; k < kNodes; ++k) acc.setValue(openvdb::Coord(i, j, k), SphereValue(i, j, k));
            }
        }
    }
    const openvdb::FloatGrid::ConstAccessor acc = vdb->getConstAccessor();
    const Transform& t = f.shape.transform();
    auto query = [&](glm::vec3 point) {
        const glm::vec3 local = InverseTrsPoint(t.position(), t.rotation(), t.localScale(), point);
        // Index space: grid node (i, j, k) at (100 x + hx, 100 y + hy, hz - 100 z).
        const openvdb::Vec3R index(100.0 * local.x + kHalf, 100.0 * local.y + kHalf, kHalf - 100.0 * local.z);
        float value = 0.0f;
        openvdb::tools::BoxSampler::sample(acc, index, value);
        return value / 100.0f * t.localScale().x;
    };
    for (std::size_t n = 0; n < 64; ++n) {
        const float ours = SDF_distance_vertex(t, f.grid, f.points[n], GridFinish::TimesLocalScaleX);
        if (std::fabs(query(f.points[n]) - ours) > 1e-4f) {
            state.SkipWithError("the VDB grid does not sample like ours");
            return;
        }
    }
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(query(f.points[n]));
        n = (n + 1) & (kPoints - 1);
    }
}
BENCHMARK(BM_OpenVdbBoxSampler)->Repetitions(10)->ReportAggregatesOnly(true);
#endif

} // namespace
} // namespace sonotouch
