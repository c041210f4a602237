#pragma once

#include "audio/ToneStream.h"
#include "explorers/common/Explorer.h"
#include "explorers/common/StayingFlagTouch.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/Ref.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sonotouch {

/// The baseline cube: a procedural touch tone per hand while any of its bones is inside the
/// trigger cube, hand colours, and the two-hand diagonal check.
/// Main thread: every entry point. Mixer thread: the tone streams read the pitches and
/// advance the counters.
class Baseline_Cube : public ExplorerOf<Baseline_Cube> {
public:
    static constexpr const char* kTypeName = "Baseline_Cube";
    static constexpr double kDiagonalThreshold = 0.03;

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    /// diagonalThreshold and the two pitches.
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

    ContactId GetIndexFingerHandId(const Collider& other) const;

    /// Both index tips nearer than this (metres, compared in double) to opposite corners.
    double diagonalThreshold = kDiagonalThreshold;

    Ref<BoxCollider> b{"b"};
    std::vector<float> m_isStaying_l;
    std::vector<float> m_isStaying_r;
    Ref<AudioSource> audio_diagcheck{"audio_diagcheck"};
    Ref<AudioSource> audio_trigger_left{"audio_trigger_left"};
    Ref<AudioSource> audio_trigger_right{"audio_trigger_right"};
    SampleCounter position_left;
    SampleCounter position_right;
    std::int32_t samplerate = 44100;
    HandPair<SharedPitch> pitch_trigger{SharedPitch(440.0f), SharedPitch(569.0f)};
    std::vector<glm::vec3> vertices;

private:
    StayingFlagTouch Touch();
};

} // namespace sonotouch
