/*
 * Builds a field of template copies at scene start and turns the nearest sphere into one volume
 * each frame. Start fills parallel tables (shapes, m_sphereExplorers, dis) that share a running
 * slot k: cubes take slots 0 and 1, spheres 2 to 4. Update copies each sphere's min_dis into dis
 * and sets the right source's volume from the smallest. Start must have run before Update, which
 * indexes these tables without building them.
 */
#include "experiment/RandomShapes.h"

#include "core/SceneNames.h"
#include "explorers/common/GuidanceTone.h"
#include "explorers/guidance/Guidance.h"
#include "platform/base/Errors.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Scene.h"
#include "platform/scene/StateVisitor.h"

#include <cstdint>
#include <numeric>
#include <string>

namespace sonotouch {

namespace {

// Steps on a 3 by 3 grid in the x-y plane; the five copies use the first five, the centre and its
// direct neighbours. More than nine copies would run past the table.
constexpr std::array<glm::vec3, 9> kOffsets = {{
    {0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0},
}};

} // namespace

// The tables and bound sources keep their defaults, so a copy holds no pointers to the original's
// shapes.
RandomShapes::RandomShapes(const RandomShapes& other)
    : ComponentOf(other), Cube(other.Cube), Sphere(other.Sphere), interval(other.interval) {}

// At contact the volume is 0 but Update keeps the source playing, so the tone is muted, not
// stopped.
float RandomShapes::FieldVolume(float x) {
    return static_cast<double>(x) > kContactDistance ? GuidanceVolume(x, kFarGuidance) : 0.0f;
}

// Cubes fill the first slots, so their count is also the index of the first sphere: 2 for nums {2,
// 3}.
int RandomShapes::FirstSphereSlot() const { return At(nums, 0, "nums"); }

void RandomShapes::Start() {
    nums = {2, 3};
    primitives[0] = Cube;
    primitives[1] = Sphere;
    audio_guide = FindPair(scene(), names::kDistanceLeft0529, names::kDistanceRight0529);
    const int total = std::accumulate(nums.begin(), nums.end(), 0);
    shapes.assign(static_cast<std::size_t>(total), nullptr);
    m_sphereExplorers.clear();
    dis.assign(static_cast<std::size_t>(total), 0.0f);
    scene().random().InitState(static_cast<std::uint64_t>(scene().now().millisecond));
    delta.assign(kOffsets.begin(), kOffsets.end());
    int k = 0;
    for (std::size_t t = 0; t < primitives.size(); ++t) {
        // A template holding this component would copy it, and each copy would copy again.
        if (transform().IsChildOf(primitives[t]->transform())) {
            throw ScriptError("bad template", "\"" + primitives[t]->Path() + "\" holds this RandomShapes itself");
        }
        for (int j = 0; j < nums[t]; ++j, ++k) {
            // With interval 0.1 one grid step is 0.2: slot 3, offset (0, 1, 0), lands at (0, 1.35,
            // 0.3).
            const glm::vec3 at = kFieldCentre + 2.0f * interval * At(delta, k, "delta");
            GameObject& copy = scene().Instantiate(*primitives[t], at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
            At(shapes, k, "shapes") = &copy;
            copy.transform().SetLocalScale(kCopyScale);
            // Pushed for cubes too, even when null, so that this list keeps the same index as
            // shapes.
            m_sphereExplorers.push_back(copy.GetComponent<Guidance_Sphere>());
        }
    }
}

void RandomShapes::Update() {
    const int first = FirstSphereSlot();
    for (int k = first; k < static_cast<int>(shapes.size()); ++k) {
        GameObject* copy = At(shapes, k, "shapes");
        Guidance_Sphere* explorer = copy != nullptr ? At(m_sphereExplorers, k, "shapes") : nullptr;
        if (explorer == nullptr) {
            throw NullReferenceError("shapes[" + std::to_string(k) + "] (" + (copy != nullptr ? copy->Path() : "none") +
                                     ") has no Guidance_Sphere");
        }
        At(dis, k, "dis") = explorer->min_dis;
    }
    // Over the sphere slots only: the cube slots are never written and would keep it at 0.
    float x = At(dis, first, "dis");
    for (int k = first + 1; k < static_cast<int>(dis.size()); ++k) {
        if (dis[static_cast<std::size_t>(k)] < x) x = dis[static_cast<std::size_t>(k)];
    }
    AudioSource& right = *audio_guide[kRight];
    // Set before Play, so a source started in this frame begins at the right level.
    right.SetVolume(FieldVolume(x));
    if (!right.isPlaying()) right.Play();
}

void RandomShapes::Reflect(FieldVisitor& v) {
    v.Field("Cube", Cube);
    v.Field("Sphere", Sphere);
    v.Field("interval", interval, 0.0f, 1000.0f);
}

void RandomShapes::ReflectState(StateVisitor& v) {
    v.State("nums", nums);
    v.State("dis", dis);
    v.State("delta", delta);
}

} // namespace sonotouch
