#include "geometry/VertexDistance.h"
#include "geometry/VertexIndex.h"

#include "platform/math/Math.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace sonotouch {
namespace {

constexpr int kVertices = 36000; // about the size of the animal models

struct Shape {
    Scene scene;
    GameObject& object = scene.CreateObject("Shape");
    Shape() {
        auto mesh = std::make_shared<Mesh>();
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> coord(-0.5f, 0.5f);
        mesh->vertices.resize(kVertices);
        for (auto& v : mesh->vertices) v = {coord(rng), coord(rng), coord(rng)};
        object.AddComponent<MeshFilter>().sharedMesh = mesh;
        object.transform().SetLocal({0.0f, 0.95f, 0.4f}, EulerDegrees({10.0f, 30.0f, 0.0f}), {0.3f, 0.25f, 0.3f});
    }
};

void SetPerVertex(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kVertices);
    // Seconds per vertex; the table shows it with an SI prefix (p = picoseconds).
    state.counters["per_vertex"] = benchmark::Counter(static_cast<double>(state.iterations()) * kVertices,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The query as the explorers call it: mesh and pose read on every call.
void MeshDistanceVertices(benchmark::State& state) {
    Shape shape;
    glm::vec3 point{0.05f, 1.1f, 0.3f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mesh_distance_vertices(shape.object, point));
        point.x = -point.x; // keep the call from being folded
    }
    SetPerVertex(state);
}
BENCHMARK(MeshDistanceVertices);

// Through the index over the mesh's own vertices, built once (the first call), at points
// around the shape as fingertips approach it.
void MeshVertexIndexDistance(benchmark::State& state) {
    Shape shape;
    MeshVertexIndex index;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    std::vector<glm::vec3> points(256);
    for (auto& p : points) p = glm::vec3(0.0f, 0.95f, 0.4f) + glm::vec3(u(rng), u(rng), u(rng));
    index.Distance(shape.object, points[0]);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.Distance(shape.object, points[i]));
        i = (i + 1) % points.size();
    }
    state.counters["builds"] = index.builds();
}
BENCHMARK(MeshVertexIndexDistance);

// The plain scan on the same points, for the ratio.
void MeshDistanceVerticesAround(benchmark::State& state) {
    Shape shape;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    std::vector<glm::vec3> points(256);
    for (auto& p : points) p = glm::vec3(0.0f, 0.95f, 0.4f) + glm::vec3(u(rng), u(rng), u(rng));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mesh_distance_vertices(shape.object, points[i]));
        i = (i + 1) % points.size();
    }
}
BENCHMARK(MeshDistanceVerticesAround);

// Building the index once, what a changed mesh costs.
void MeshVertexIndexBuild(benchmark::State& state) {
    Shape shape;
    const Mesh& mesh = *shape.object.GetComponent<MeshFilter>()->sharedMesh;
    for (auto _ : state) {
        VertexIndex index;
        index.Build(mesh.vertices);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(MeshVertexIndexBuild)->Unit(benchmark::kMicrosecond);

// The same with the fresh copy of the vertex array the engine's API would hand out.
void MeshDistanceVerticesAfterCopy(benchmark::State& state) {
    Shape shape;
    const Mesh& mesh = *shape.object.GetComponent<MeshFilter>()->sharedMesh;
    const Transform& t = shape.object.transform();
    glm::vec3 point{0.05f, 1.1f, 0.3f};
    for (auto _ : state) {
        const std::vector<glm::vec3> copy = mesh.vertices;
        benchmark::DoNotOptimize(NearestVertexDistance(copy, t.position(), t.rotation(), t.localScale(), point));
        point.x = -point.x;
    }
    SetPerVertex(state);
}
BENCHMARK(MeshDistanceVerticesAfterCopy);

// The plain scalar loop for comparison: place every vertex with the matrix, one sqrt each.
void PlainScalarLoop(benchmark::State& state) {
    Shape shape;
    const Mesh& mesh = *shape.object.GetComponent<MeshFilter>()->sharedMesh;
    const Transform& t = shape.object.transform();
    glm::vec3 point{0.05f, 1.1f, 0.3f};
    for (auto _ : state) {
        const glm::mat4 m = Trs(t.position(), t.rotation(), t.localScale());
        float best = kNoVertexDistance;
        for (glm::vec3 v : mesh.vertices) {
            const float d = glm::distance(TransformPoint(m, v), point);
            if (d < best) best = d;
        }
        benchmark::DoNotOptimize(best);
        point.x = -point.x;
    }
    SetPerVertex(state);
}
BENCHMARK(PlainScalarLoop);

} // namespace
} // namespace sonotouch
