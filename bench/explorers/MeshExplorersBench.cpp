// A frame of the collider-proximity and ray-parity conditions with both hands tracked.
#include "../physics/BenchMeshes.h"
#include "core/BoneId.h"
#include "explorers/mesh/BaselineMesh.h"
#include "explorers/mesh/MeshNoColli.h"
#include "platform/engine/Engine.h"
#include "platform/hands/HandPose.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Scene.h"
#include "runtime/scene/SceneLoader.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace sonotouch {
namespace {

// An unknown path throws with that path in the message, so a renamed scene object shows up here
// rather than as a null dereference in a benchmark.
HandSkeleton* Skeleton(Scene& scene, const char* path) {
    GameObject* hand = scene.FindPath(path);
    if (hand == nullptr) throw std::runtime_error(std::string("no hand at ") + path);
    return hand->GetComponent<HandSkeleton>();
}

/// Every bone of a hand at `at`, the fingertips spread 2 cm apart around `tips`.
void Pose(HandSkeleton& skeleton, glm::vec3 at, glm::vec3 tips) {
    HandPose p;
    p.bones.fill(at);
    // Overwrites the tips after the fill, so the order matters. k - 2 runs from -2 to 2, giving x
    // offsets of -0.04, -0.02, 0, 0.02 and 0.04 m around `tips`.
    for (int k = 0; k < 5; ++k) p.bones[static_cast<std::size_t>(kFingertips[static_cast<std::size_t>(k)])] = tips + glm::vec3(0.02f * static_cast<float>(k - 2), 0, 0);
    skeleton.ApplyPose(p);
}

// The shipped Baseline_Mesh scene on the hammer's two hulls, fingertips 5 to 15 cm off the
// hammer and clear of its sharp corners and edges.
void BM_BaselineMeshFrame(benchmark::State& state) {
    LoadedScene loaded = LoadSceneFile(std::string(SONOTOUCH_SOURCE_DIR) + "/scenes/Baseline_Mesh.json", DefaultRegistry(), nullptr);
    Scene& scene = *loaded.scene;
    Engine engine(scene);
    engine.StartScene();
    // SkipWithError does not leave the function, so the return is what keeps a scene that failed
    // to start from being measured.
    if (!engine.failures().empty()) {
        state.SkipWithError(engine.failures()[0].cause.c_str());
        return;
    }
    auto* explorer = scene.FindPath("hammer/default")->GetComponent<Baseline_Mesh>();
    HandSkeleton* left = Skeleton(scene, "OVRCameraRig/TrackingSpace/LeftHandAnchor/OVRHandPrefab");
    HandSkeleton* right = Skeleton(scene, "OVRCameraRig/TrackingSpace/RightHandAnchor/OVRHandPrefab");
    Pose(*left, {-0.3f, 1.3f, 0.2f}, {-0.1f, 1.2f, 0.3f});
    Pose(*right, {0.3f, 1.0f, 0.2f}, {0.12f, 0.95f, 0.35f});
    // One untimed Update works out the corner and edge flags for the poses just applied; the check
    // below reads them.
    explorer->Update();
    if (explorer->touchingcorner[0] || explorer->touchingedge[0] || explorer->touchingcorner[1] || explorer->touchingedge[1]) {
        state.SkipWithError("a fingertip is near a feature");
        return;
    }
    // Calls the component directly, so the rest of the engine frame is not in the time. The hands
    // stay where they were put, and every iteration sees the same input.
    for (auto _ : state) explorer->Update();
    state.counters["disToShape_l"] = explorer->disToShape[0];
    state.counters["disToShape_r"] = explorer->disToShape[1];
}
BENCHMARK(BM_BaselineMeshFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Mesh_nocolli_g3 on a rough 36k-vertex sphere (0.3 m across), both hands outside: ten inside
// tests and ten nearest-vertex searches a frame. The hands move a little every frame.
void BM_MeshNocolliG3Frame(benchmark::State& state) {
    LoadedScene loaded = LoadSceneFile(std::string(SONOTOUCH_SOURCE_DIR) + "/scenes/Mesh_nocolli_g3.json", DefaultRegistry(), nullptr);
    Scene& scene = *loaded.scene;
    GameObject* shape = scene.FindPath("bunny/default");
    auto mesh = bench::SphereMesh(190, 0.03f);
    const auto vertices = mesh->vertices.size();
    // Filter and collider share the one sphere, and both are set before StartScene so that
    // start-up code already finds it in place of the scene's own mesh.
    shape->GetComponent<MeshFilter>()->sharedMesh = mesh;
    shape->GetComponent<MeshCollider>()->sharedMesh = mesh;
    shape->transform().SetLocalScale(glm::vec3(0.3f));
    Engine engine(scene);
    engine.StartScene();
    if (!engine.failures().empty()) {
        state.SkipWithError(engine.failures()[0].cause.c_str());
        return;
    }
    auto* explorer = shape->GetComponent<Mesh_nocolli_g3>();
    HandSkeleton* left = Skeleton(scene, "OVRCameraRig/TrackingSpace/LeftHandAnchor/OVRHandPrefab");
    HandSkeleton* right = Skeleton(scene, "OVRCameraRig/TrackingSpace/RightHandAnchor/OVRHandPrefab");
    // The fixed seed repeats the same sequence of hand movements on every run.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-0.01f, 0.01f);
    // Not read from the shape's transform: moving the shape in the scene file would not move the
    // hands with it.
    const glm::vec3 c(0.0f, 1.0f, 0.4f);
    for (auto _ : state) {
        // Drawing the jitter and placing the bones stay out of the time; only Update is measured.
        state.PauseTiming();
        const glm::vec3 jitter(u(rng), u(rng), u(rng));
        // The innermost left tip sits at x = -0.2 + 0.04 = -0.16 from c. With the worst jitter of
        // 1 cm per axis it is at (-0.15, 0.04, 0), about 0.155 m away, just beyond the sphere's
        // nominal 0.15 m radius. Larger jitter could put it inside.
        Pose(*left, c + glm::vec3(-0.4f, 0.2f, 0.0f), c + glm::vec3(-0.2f, 0.05f, 0.0f) + jitter);
        Pose(*right, c + glm::vec3(0.4f, 0.1f, 0.0f), c + glm::vec3(0.26f, -0.05f, 0.05f) - jitter);
        state.ResumeTiming();
        explorer->Update();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    // Distances from the last iteration, so they vary with the jitter reached when the loop ended.
    state.counters["disToShape_l"] = explorer->disToShape[0];
    state.counters["disToShape_r"] = explorer->disToShape[1];
}
BENCHMARK(BM_MeshNocolliG3Frame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace sonotouch
