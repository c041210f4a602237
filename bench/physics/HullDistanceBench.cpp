// Closest point on a convex hull of about 200 faces: our convex mesh collider against
// Bullet's GJK distance between the same hull and a point, same query points.
#include "platform/physics/ConvexHull.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/Scene.h"

#include <benchmark/benchmark.h>

#ifdef SONOTOUCH_BENCH_BULLET
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#endif

#include <memory>
#include <random>
#include <vector>

namespace sonotouch {
namespace {

constexpr int kPoints = 1024;

// The hull, the query points and the face count that the benchmarks share. The collider belongs to
// an object of the scene, so the scene has to live as long as the pointer is used.
struct HullFixture {
    Scene scene;
    MeshCollider* collider = nullptr;
    std::vector<glm::vec3> hullPoints;
    std::vector<glm::vec3> queries;
    std::size_t faces = 0;

    HullFixture() {
        // 102 points on a sphere: a hull of 2 * 102 - 4 = 200 triangles.
        std::mt19937 rng(5);
        std::normal_distribution<float> g(0.0f, 1.0f);
        auto mesh = std::make_shared<Mesh>();
        // Three normal draws, normalised, give directions spread evenly over the sphere. Points on
        // a sphere are all corners of their hull, so none is lost inside it.
        for (int i = 0; i < 102; ++i) mesh->vertices.push_back(0.5f * glm::normalize(glm::vec3(g(rng), g(rng), g(rng))));
        hullPoints = mesh->vertices;
        // This hull is built only to count its faces for the report.
        faces = BuildConvexHull(hullPoints).planes.size();
        GameObject& o = scene.CreateObject("hull");
        collider = &o.AddComponent<MeshCollider>();
        collider->sharedMesh = mesh;
        collider->convex = true;
        std::uniform_real_distribution<float> dist(0.6f, 2.0f);
        // The hull lies within radius 0.5 and the queries start at 0.6, so each one is outside and
        // has a distance above zero.
        for (int i = 0; i < kPoints; ++i) queries.push_back(dist(rng) * glm::normalize(glm::vec3(g(rng), g(rng), g(rng))));
        collider->ClosestPoint(queries[0]); // builds the hull outside the timing
    }
};

// Built on the first call and then kept, so the library's repeated calls of a benchmark do not
// build it again. Callers fetch it before their timed loop.
HullFixture& Get() {
    static HullFixture f;
    return f;
}

void BM_ConvexMeshClosestPoint(benchmark::State& state) {
    HullFixture& f = Get();
    std::size_t i = 0;
    for (auto _ : state) {
        glm::vec3 q = f.collider->ClosestPoint(f.queries[i]);
        benchmark::DoNotOptimize(q);
        // Wraps from 1023 to 0, so any number of iterations can run.
        i = (i + 1) % f.queries.size();
    }
    state.counters["faces"] = static_cast<double>(f.faces);
}
BENCHMARK(BM_ConvexMeshClosestPoint);

#ifdef SONOTOUCH_BENCH_BULLET
// The same hull for Bullet, with the query point as a sphere of radius zero.
struct BulletFixture {
    btConvexHullShape hull;
    btSphereShape point{0.0f};
    explicit BulletFixture(const HullFixture& f) {
        // The false puts off the bounding box, which is then worked out once after the last point
        // instead of after each.
        for (glm::vec3 p : f.hullPoints) hull.addPoint(btVector3(p.x, p.y, p.z), false);
        hull.recalcLocalAabb();
        // Bullet pads shapes by a margin; left at its default it would shift the distances away
        // from the collider's.
        hull.setMargin(0.0f);
        point.setMargin(0.0f);
    }
    btVector3 Closest(glm::vec3 p, float* distance) {
        // A new solver for each query, so no search starts from the result of the one before.
        btVoronoiSimplexSolver simplex;
        btGjkPairDetector detector(&hull, &point, &simplex, nullptr);
        btGjkPairDetector::ClosestPointInput input;
        input.m_transformA.setIdentity();
        input.m_transformB.setIdentity();
        input.m_transformB.setOrigin(btVector3(p.x, p.y, p.z));
        btPointCollector out;
        detector.getClosestPoints(input, out, nullptr);
        *distance = out.m_distance;
        // The collector gives the point on B (the query point) and the normal from A to B.
        return out.m_pointInWorld + out.m_normalOnBInWorld * out.m_distance;
    }
};

void BM_BulletGjkClosestPoint(benchmark::State& state) {
    HullFixture& f = Get();
    static BulletFixture b(f);
    std::size_t i = 0;
    for (auto _ : state) {
        float d = 0.0f;
        btVector3 q = b.Closest(f.queries[i], &d);
        benchmark::DoNotOptimize(q);
        i = (i + 1) % f.queries.size();
    }
    // How far the two answers lie apart, over all query points.
    double worst = 0.0;
    // Runs after the timed loop and over all 1024 queries, however few iterations were timed.
    for (glm::vec3 p : f.queries) {
        float d = 0.0f;
        b.Closest(p, &d);
        glm::vec3 ours = f.collider->ClosestPoint(p);
        // Compares the distances to the query, not the two points: 1.500 against 1.502 counts as
        // 0.002.
        worst = std::max(worst, std::abs(static_cast<double>(glm::length(ours - p)) - d));
    }
    state.counters["faces"] = static_cast<double>(f.faces);
    state.counters["maxDistanceGap"] = worst;
}
BENCHMARK(BM_BulletGjkClosestPoint);
#endif

} // namespace
} // namespace sonotouch
