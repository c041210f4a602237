#pragma once

#include "audio/ToneStream.h"
#include "core/SceneBinding.h"
#include "explorers/common/EnterExitSounds.h"
#include "explorers/common/PerHandTouch.h"
#include "explorers/primitive/PrimitiveFamily.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace sonotouch {

// Three cube conditions on the two-hand diagonal gesture and per-hand cues. Main thread:
// every entry point. Mixer thread: the tone streams read the pitches and advance the counters.

/// Only the index knuckle counts as a touch, marked by enter and exit sounds; a 2 cm
/// diagonal check (`diagonalThreshold`) only plays the check sound; the right middle-finger
/// pinch paints yellow.
class Cube_1_index_diag : public PrimitiveExplorer<Cube_1_index_diag> {
public:
    static constexpr const char* kTypeName = "Cube_1_index_diag";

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

private:
    EnterExitSounds Sounds();
};

/// Different tones for the hands (440 and 523 Hz) while the index knuckle is inside, started
/// on every enter; the diagonal check (3 cm, `diagonalThreshold`) stops both, plays the check
/// sound and paints yellow, and never stops the check sound.
class Cube_2_RLdiff_diag : public PrimitiveExplorer<Cube_2_RLdiff_diag> {
public:
    static constexpr const char* kTypeName = "Cube_2_RLdiff_diag";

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
    std::vector<glm::vec3> vertices;

private:
    PerHandTouch Touch();
};

/// The same tones, any bone of a hand counting, and the right tone's loudness following
/// cos(m × π) of the right hand's distance m (negative beyond 0.5 m: the engine clamps it to
/// silence). Both per-hand flags start set.
class Cube_5_pitchtodis : public PrimitiveExplorer<Cube_5_pitchtodis> {
public:
    static constexpr const char* kTypeName = "Cube_5_pitchtodis";
    static constexpr float kPi = 3.1415927f;

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    /// The row's settings, the two pitches and the loudness law's `radiansPerMetre`.
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

    /// The right tone's loudness is cos(m × radiansPerMetre), single precision.
    float radiansPerMetre = kPi;

    /// Elements 0 and 1 are the per-hand flags (index HandSide).
    std::array<bool, 26> m_isIndexStaying_r{};
    Ref<AudioSource> audio_diagcheck{"audio_diagcheck"};
    AudioPair audio_trigger{Ref<AudioSource>("audio_trigger[0]"), Ref<AudioSource>("audio_trigger[1]")};
    /// "Audio_enter" and "Audio_exit": bound, never played.
    HandPair<Ref<AudioSource>> audio_in{Ref<AudioSource>("audio_in[0]"), Ref<AudioSource>("audio_in[1]")};
    Ref<BoxCollider> colli{"colli"};
    SampleCounter position_left;
    SampleCounter position_right;
    std::int32_t samplerate = 44100;
    SharedPitch frequency_left{440.0f};
    SharedPitch frequency_right{523.0f};
    std::vector<glm::vec3> vertices;

private:
    PerHandTouch Touch();
};

} // namespace sonotouch
