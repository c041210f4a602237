// The primitive conditions frame by frame, as shipped: each scene file loaded and started,
// both hands tracked by the hand model. A member's frame step alone (hands near the shape,
// not touching), and a whole engine frame (poses applied, triggers stepped, every component
// updated) with both hands touching the shape. Targets: 5 us and 10 us.
#include "explorers/primitive/PrimitiveFamily.h"
#include "platform/engine/Engine.h"
#include "platform/hands/HandModel.h"
#include "platform/hands/HandPose.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "runtime/scene/SceneLoader.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

namespace {

using namespace sonotouch;

const std::string kRoot = SONOTOUCH_SOURCE_DIR;

struct Shipped {
    LoadedScene loaded;
    std::unique_ptr<Engine> engine;
    Behaviour* explorer = nullptr;
    std::array<HandSkeleton*, 2> skeletons{};
    glm::vec3 centre{0.0f};
    float half = 0.0f;
};

std::unique_ptr<Shipped> Load(const std::string& member) {
    auto s = std::make_unique<Shipped>();
    s->loaded = LoadSceneFile(kRoot + "/scenes/" + member + ".json", DefaultRegistry(), nullptr);
    Scene& scene = *s->loaded.scene;
    s->engine = std::make_unique<Engine>(scene);
    scene.ForEachObject([&](GameObject& o) {
        for (Behaviour* b : o.GetComponents<Behaviour>()) {
            if (b->TypeName() == member) s->explorer = b;
        }
        if (auto* k = o.GetComponent<HandSkeleton>()) s->skeletons[s->skeletons[0] == nullptr ? 0 : 1] = k;
    });
    s->engine->StartScene();
    // The shape as placed at scene start (Shapes_backup's is the cube it created).
    GameObject* shape = member == "Shapes_backup" ? scene.Find("cube") : &s->explorer->gameObject();
    s->centre = shape->transform().position();
    s->half = shape->transform().localScale().x * 0.5f;
    return s;
}

/// Hand h's pose with the wrist `gap` metres off the shape's side, fingers toward it.
HandPose PoseBeside(const Shipped& s, int h, float gap, float wobble) {
    const float side = h == 0 ? -1.0f : 1.0f;
    HandPose p;
    p.confident = true;
    const glm::vec3 wrist = s.centre + glm::vec3(side * (s.half + gap), wobble, 0.0f);
    p.bones = PlaceHand(h, wrist, {0.0f, side * -90.0f, 0.0f}, 0.2f);
    return p;
}

void ApplyBoth(Shipped& s, float gap, float wobble) {
    for (int h = 0; h < 2; ++h) s.skeletons[static_cast<size_t>(h)]->ApplyPose(PoseBeside(s, h, gap, wobble));
}

/// The member's frame step alone, hands 5 cm off the shape: 24 closest-point queries a hand.
void BM_MemberFrameStep(benchmark::State& state, std::string member) {
    auto s = Load(member);
    ApplyBoth(*s, 0.22f, 0.0f);
    for (auto _ : state) s->explorer->Update();
}

/// A whole engine frame with both hands touching: the hands move a millimetre every frame,
/// as tracked hands do, so nothing is kept from the last frame.
void BM_WholeFrameTouching(benchmark::State& state, std::string member) {
    auto s = Load(member);
    // Wrist 0.1 m off the side: the finger tips reach into the shape.
    const std::array<std::array<HandPose, 2>, 2> poses{{{PoseBeside(*s, 0, 0.1f, 0.0f), PoseBeside(*s, 1, 0.1f, 0.0f)},
                                                         {PoseBeside(*s, 0, 0.1f, 0.001f), PoseBeside(*s, 1, 0.1f, 0.001f)}}};
    int frame = 0;
    for (auto _ : state) {
        const auto& pose = poses[static_cast<size_t>(frame & 1)];
        for (int h = 0; h < 2; ++h) s->skeletons[static_cast<size_t>(h)]->ApplyPose(pose[static_cast<size_t>(h)]);
        s->engine->Frame(frame, static_cast<float>(frame) / 90.0f, 1.0f / 90.0f);
        ++frame;
    }
}

/// The same with the hands touching and holding still: the engine's frame (trigger step and
/// every component's update) without the cost of moving 48 bones and capsules.
void BM_WholeFrameTouchingStill(benchmark::State& state, std::string member) {
    auto s = Load(member);
    const std::array<HandPose, 2> pose{PoseBeside(*s, 0, 0.1f, 0.0f), PoseBeside(*s, 1, 0.1f, 0.0f)};
    int frame = 0;
    for (auto _ : state) {
        for (int h = 0; h < 2; ++h) s->skeletons[static_cast<size_t>(h)]->ApplyPose(pose[static_cast<size_t>(h)]);
        s->engine->Frame(frame, static_cast<float>(frame) / 90.0f, 1.0f / 90.0f);
        ++frame;
    }
}

void Register() {
    for (const PrimitiveMember& m : kPrimitiveMembers) {
        const std::string name(m.name);
        benchmark::RegisterBenchmark(("BM_MemberFrameStep/" + name).c_str(), BM_MemberFrameStep, name)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_WholeFrameTouching/" + name).c_str(), BM_WholeFrameTouching, name)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_WholeFrameTouchingStill/" + name).c_str(), BM_WholeFrameTouchingStill, name)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
