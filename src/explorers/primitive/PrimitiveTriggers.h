#pragma once

#include "audio/ToneStream.h"
#include "core/SceneBinding.h"
#include "explorers/common/EnterExitSounds.h"
#include "explorers/common/GuidanceTone.h"
#include "explorers/common/PerHandTouch.h"
#include "explorers/common/StayingFlagTouch.h"
#include "explorers/primitive/PrimitiveFamily.h"
#include "platform/assets/Mesh.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/Ref.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sonotouch {

// The primitive trigger explorers of cubes, spheres and cylinders. Main thread: every entry
// point. Mixer thread: the tone streams read the pitches and advance the counters.

/// A cube of random size: staying-flag touch with tones, the diagonal check, and a guidance
/// tone per hand while nobody touches and the check sound is silent. One hand's touch and
/// guidance streams share one counter, so while both play each skips the other's buffers.
class Shape_Cube : public PrimitiveExplorer<Shape_Cube> {
public:
    static constexpr const char* kTypeName = "Shape_Cube";

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    /// The row's settings, the four pitches, and the guidance law (nearGuideReach, nearGuideGain).
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

    /// The guidance law: 0.5 − m, silent from 0.5 m on.
    GuidanceLaw nearGuidance = kNearGuidance;

    std::vector<float> m_isStaying_l;
    std::vector<float> m_isStaying_r;
    Ref<AudioSource> audio_diagcheck{"audio_diagcheck"};
    AudioPair audio_trigger{Ref<AudioSource>("audio_trigger[0]"), Ref<AudioSource>("audio_trigger[1]")};
    AudioPair audio_guide{Ref<AudioSource>("audio_guide[0]"), Ref<AudioSource>("audio_guide[1]")};
    SampleCounter position_left;
    SampleCounter position_right;
    std::int32_t samplerate = 44100;
    HandPair<SharedPitch> pitch_trigger{SharedPitch(440.0f), SharedPitch(880.0f)};
    HandPair<SharedPitch> pitch_guide{SharedPitch(440.0f), SharedPitch(880.0f)};
    Ref<BoxCollider> coll{"coll"};
    std::vector<glm::vec3> vertices;

private:
    StayingFlagTouch Touch();
};

/// A sphere as the scene places it: staying-flag touch with the scene's recorded touch
/// sounds and the two-hand surface check.
class Baseline_Sphere : public PrimitiveExplorer<Baseline_Sphere> {
public:
    static constexpr const char* kTypeName = "Baseline_Sphere";

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void ReflectState(StateVisitor& v) override;

    std::vector<float> m_isStaying_l;
    std::vector<float> m_isStaying_r;
    Ref<AudioSource> audio_diagcheck{"audio_diagcheck"};
    AudioPair audio_trigger{Ref<AudioSource>("audio_trigger[0]"), Ref<AudioSource>("audio_trigger[1]")};
    glm::vec3 center{0.0f};
    float scale = 0.0f;

private:
    StayingFlagTouch Touch();
};

/// A shape of random size and slightly random place: staying-flag touch with tones and the
/// surface check measured as for a sphere; a failing check leaves the check sound playing.
class Cylinder : public PrimitiveExplorer<Cylinder> {
public:
    static constexpr const char* kTypeName = "Cylinder";

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    /// The row's settings and the two pitches.
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

    std::vector<float> m_isStaying_l;
    std::vector<float> m_isStaying_r;
    Ref<AudioSource> audio_diagcheck{"audio_diagcheck"};
    Ref<AudioSource> audio_trigger_left{"audio_trigger_left"};
    Ref<AudioSource> audio_trigger_right{"audio_trigger_right"};
    SampleCounter position_left;
    SampleCounter position_right;
    std::int32_t samplerate = 44100;
    SharedPitch frequency_left{440.0f};
    SharedPitch frequency_right{880.0f}; // on the stream named "A523"
    glm::vec3 center{0.0f};
    float scale = 0.0f;

private:
    StayingFlagTouch Touch();
};

/// A sphere of random size and slightly random place: per-hand touch (one flag per hand)
/// with tones, and the surface check.
class Sphere_collider_onsurfacecheck : public PrimitiveExplorer<Sphere_collider_onsurfacecheck> {
public:
    static constexpr const char* kTypeName = "Sphere_collider_onsurfacecheck";

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    /// The row's settings and the two pitches.
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

    HandPair<bool> m_isIndexStaying{};
    Ref<AudioSource> audio_diagcheck{"audio_diagcheck"};
    Ref<AudioSource> audio_trigger_left{"audio_trigger_left"};
    Ref<AudioSource> audio_trigger_right{"audio_trigger_right"};
    SampleCounter position_left;
    SampleCounter position_right;
    std::int32_t samplerate = 44100;
    SharedPitch frequency_left{440.0f};
    SharedPitch frequency_right{523.0f};
    glm::vec3 center{0.0f};
    float scale = 0.0f;

private:
    PerHandTouch Touch();
};

/// Creates a cube primitive of random size itself: the index tips' diagonal check (2 cm unless
/// the scene says otherwise) only plays the check sound, enter/exit sounds mark the index knuckle, and the pinch
/// colour rule. Its trigger events are those of its own object, not of the created cube.
class Shapes_backup : public PrimitiveExplorer<Shapes_backup> {
public:
    static constexpr const char* kTypeName = "Shapes_backup";

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void ReflectState(StateVisitor& v) override;

    HandPair<bool> m_isIndexStaying{};
    Ref<AudioSource> audio_diagcheck{"audio_diagcheck"};
    Ref<AudioSource> audio_enter{"audio_enter"};
    Ref<AudioSource> audio_exit{"audio_exit"};
    std::vector<glm::vec3> vertices;
    std::array<PrimitiveType, 4> primitives{PrimitiveType::Sphere, PrimitiveType::Cube, PrimitiveType::Capsule,
                                            PrimitiveType::Cylinder};
    std::int32_t shape_index = 1;
    Ref<GameObject> currentshape{"currentshape"};
    Ref<Collider> m_collider{"m_collider"};

private:
    EnterExitSounds Sounds();
};

} // namespace sonotouch
