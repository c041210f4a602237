// Scene files with includes: the loader, then the engine on what it built (scene start, a few
// frames with the demo motion driving the hands, ray casts and closest points on every collider).
// InputError is the loader's error channel; components' failures are the engine's to catch;
// a collider asked directly may throw the ScriptError kinds its notes name. Anything else that
// escapes, and every crash, leak or undefined behaviour, is a finding.
#include "FuzzSupport.h"

#include "platform/base/Errors.h"
#include "platform/engine/Engine.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/hands/TrackedHand.h"
#include "platform/scene/Collider.h"
#include "platform/scene/Physics.h"
#include "platform/scene/Scene.h"
#include "runtime/motion/Motion.h"
#include "runtime/scene/SceneLoader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace sonotouch;

namespace {

/// scenes/ (with the shipped common/ parts), motions/ and assets/ as in the repository, so the
/// input, written as scenes/fuzz.json, finds what the shipped scenes include.
const fs::path& ScenePath() {
    static const fs::path path = [] {
        const fs::path root = fuzz::TempDir("scene");
        fs::create_directories(root / "scenes");
        fs::create_directory_symlink(fuzz::SourceDir() / "scenes" / "common", root / "scenes" / "common");
        fs::create_directory_symlink(fuzz::SourceDir() / "motions", root / "motions");
        fs::create_directory_symlink(fuzz::SourceDir() / "assets", root / "assets");
        return root / "scenes" / "fuzz.json";
    }();
    return path;
}

const MotionFile& DemoMotion() {
    static const MotionFile motion = LoadMotion((fuzz::SourceDir() / "motions" / "demo.json").string());
    return motion;
}

void Exercise(Scene& scene) {
    std::vector<std::pair<HandSkeleton*, int>> hands;
    scene.ForEachObject([&](GameObject& o) {
        if (auto* s = o.GetComponent<HandSkeleton>()) {
            const auto* h = o.GetComponent<TrackedHand>();
            hands.emplace_back(s, h != nullptr && h->side == "right" ? 1 : 0);
        }
    });
    Engine engine(scene);
    // Frames where the demo's hands stand apart, touch the cube, and point at its corners.
    const double times[] = {0.0, 1.5, 3.0, 6.0};
    for (auto& [skeleton, side] : hands) skeleton->ApplyPose(SampleHand(DemoMotion(), side, 0.0));
    engine.StartScene();
    for (int k = 0; k < static_cast<int>(std::size(times)); ++k) {
        for (auto& [skeleton, side] : hands) skeleton->ApplyPose(SampleHand(DemoMotion(), side, times[k]));
        engine.Frame(k, static_cast<float>(times[k]), 1.0f / 90.0f);
    }

    std::vector<Collider*> colliders;
    scene.ForEachObject([&](GameObject& o) {
        for (Collider* c : o.GetComponents<Collider>()) colliders.push_back(c);
    });
    const glm::vec3 probes[] = {{0.0f, 1.1f, 0.4f}, {0.3f, 1.2f, 0.1f}, {0.0f, 5.0f, 0.0f}};
    Physics& physics = scene.physics();
    for (glm::vec3 p : probes) {
        physics.RaycastAll(p, glm::vec3(0.0f, -1.0f, 0.1f), 10.0f);
        physics.RaycastAll(p, glm::vec3(1.0f, 0.2f, 0.0f), 1e30f);
        for (Collider* c : colliders) {
            physics.RaycastCollider(*c, p, glm::vec3(-0.3f, -1.0f, 0.2f), 10.0f);
            try {
                c->ClosestPoint(p);
                c->Raycast({p, glm::vec3(0.0f, -1.0f, 0.0f)}, 10.0f);
            } catch (const ScriptError&) {
                // a mesh collider without a usable shape, a capsule on a bad axis: documented
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& path = ScenePath();
    fuzz::WriteBytes(path, data, size);
    LoadedScene loaded;
    try {
        loaded = LoadSceneFile(path.string(), DefaultRegistry(), nullptr);
    } catch (const InputError&) {
        return 0;
    }
    Exercise(*loaded.scene);
    return 0;
}
