// One frame of the random shape field with both hands tracked: three Guidance_Sphere copies
// and RandomShapes (target: at most 10 us median). The shipped scene, loaded as a run loads
// it; the hands move between two poses near the spheres so every frame sees new bones.
#include "platform/engine/Engine.h"
#include "platform/hands/HandModel.h"
#include "platform/hands/HandPose.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/scene/Scene.h"
#include "runtime/scene/SceneLoader.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace sonotouch {
namespace {

const std::string kRoot = SONOTOUCH_SOURCE_DIR;

HandPose PoseOf(int side, glm::vec3 wrist, float yaw) {
    HandPose p;
    p.bones = PlaceHand(side, wrist, {0.0f, yaw, 0.0f}, 0.2f);
    return p;
}

struct Field {
    LoadedScene loaded = LoadSceneFile(kRoot + "/scenes/RandomShapes.json", DefaultRegistry(), nullptr);
    Engine engine{*loaded.scene};
    std::array<HandSkeleton*, 2> skeletons{};
    // Per hand two poses a centimetre apart, the right hand's fingertips 2 to 4 cm from
    // sphere 0: every frame moves every bone, no bone enters or leaves.
    std::array<std::array<HandPose, 2>, 2> poses{{
        {PoseOf(0, {-0.35f, 1.3f, 0.1f}, 30.0f), PoseOf(0, {-0.36f, 1.3f, 0.095f}, 30.0f)},
        {PoseOf(1, {0.37f, 1.15f, 0.14f}, -30.0f), PoseOf(1, {0.38f, 1.15f, 0.135f}, -30.0f)},
    }};

    Field() {
        Scene& s = *loaded.scene;
        s.now().millisecond = 678;
        const char* hands[2] = {"OVRCameraRig/TrackingSpace/LeftHandAnchor/OVRHandPrefab",
                                "OVRCameraRig/TrackingSpace/RightHandAnchor/OVRHandPrefab"};
        for (int h = 0; h < 2; ++h) {
            skeletons[static_cast<std::size_t>(h)] = s.FindPath(hands[h])->GetComponent<HandSkeleton>();
            skeletons[static_cast<std::size_t>(h)]->ApplyPose(poses[static_cast<std::size_t>(h)][0]);
        }
        engine.StartScene();
    }
};

/// The whole engine frame: the hands take the frame's pose, trigger events, every Update.
void BM_RandomFieldFrame(benchmark::State& state) {
    Field f;
    int frame = 0;
    for (auto _ : state) {
        const std::size_t which = static_cast<std::size_t>(frame & 1);
        for (std::size_t h = 0; h < 2; ++h) f.skeletons[h]->ApplyPose(f.poses[h][which]);
        f.engine.Frame(frame, static_cast<float>(frame) / 90.0f, 1.0f / 90.0f);
        ++frame;
    }
    if (f.engine.failureCount() != 0) state.SkipWithError(f.engine.failures()[0].cause.c_str());
}
BENCHMARK(BM_RandomFieldFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

/// The same frame with hands that stand still: what the components and triggers cost alone.
void BM_RandomFieldFrameStill(benchmark::State& state) {
    Field f;
    int frame = 0;
    for (auto _ : state) {
        f.engine.Frame(frame, static_cast<float>(frame) / 90.0f, 1.0f / 90.0f);
        ++frame;
    }
    if (f.engine.failureCount() != 0) state.SkipWithError(f.engine.failures()[0].cause.c_str());
}
BENCHMARK(BM_RandomFieldFrameStill)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

/// The hands' pose alone, for the split: what every scene's frame pays before its components.
void BM_RandomFieldPoseOnly(benchmark::State& state) {
    Field f;
    int frame = 0;
    for (auto _ : state) {
        const std::size_t which = static_cast<std::size_t>(frame & 1);
        for (std::size_t h = 0; h < 2; ++h) f.skeletons[h]->ApplyPose(f.poses[h][which]);
        benchmark::DoNotOptimize(f.skeletons[1]->bones()[20].transform->position());
        ++frame;
    }
}
BENCHMARK(BM_RandomFieldPoseOnly)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace sonotouch

BENCHMARK_MAIN();
