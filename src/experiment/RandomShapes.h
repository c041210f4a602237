#pragma once

#include "core/SceneBinding.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/ComponentOf.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

#include <array>
#include <vector>

namespace sonotouch {

class Guidance_Sphere;

/// The random shape field: at scene start two copies of the cube template and three of the
/// sphere template on a grid of offsets in front of the user, and the scene's generator
/// seeded with the millisecond of the local time (so `--now` repeats a run). Every frame the
/// right guidance source follows the nearest sphere, read from the `min_dis` of each sphere
/// copy's own `Guidance_Sphere`.
///
/// The copies are root objects made after the scene file's objects, and each copy's
/// `Guidance_Sphere` writes both guidance sources too: in scene order they run after this
/// component, so the last sphere's writing is heard and the `min_dis` read here is one frame
/// old. The shipped scene runs this type last (its "scriptOrder"), so the field reads this
/// frame's distances and its law is the one heard (docs/guidance.md).
/// Main thread only.
class RandomShapes : public ComponentOf<RandomShapes, Behaviour> {
public:
    static constexpr const char* kTypeName = "RandomShapes";
    static constexpr glm::vec3 kFieldCentre{0.0f, 1.15f, 0.3f};
    static constexpr glm::vec3 kCopyScale{0.1f};
    /// Below this distance (compared in double) the hand counts as on a sphere: no guidance.
    static constexpr double kContactDistance = 0.0001;

    RandomShapes() = default;
    /// A copy has the settings only: its scene start makes its own copies and tables.
    RandomShapes(const RandomShapes& other);

    void Start() override;
    void Update() override;
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

    /// The right guidance volume for the smallest sphere distance x: the far law above contact.
    static float FieldVolume(float x);

    Ref<GameObject> Cube{"Cube"};
    Ref<GameObject> Sphere{"Sphere"};
    float interval = 0.1f;

    std::vector<int> nums;
    std::array<Ref<GameObject>, 2> primitives{Ref<GameObject>("primitives[0] (Cube)"), Ref<GameObject>("primitives[1] (Sphere)")};
    std::vector<GameObject*> shapes;
    std::vector<float> dis;
    std::vector<glm::vec3> delta;
    AudioPair audio_guide{Ref<AudioSource>("audio_guide[0]"), Ref<AudioSource>("audio_guide[1]")};

private:
    /// The copies of the second template: the slots `dis` is read from.
    int FirstSphereSlot() const;

    /// Each copy's Guidance_Sphere (nullptr where it has none), found once its copy is made:
    /// components are never taken off an object, so the frame need not search again.
    std::vector<Guidance_Sphere*> m_sphereExplorers;
};

} // namespace sonotouch
