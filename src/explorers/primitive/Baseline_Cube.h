#pragma once

#include "audio/ToneStream.h"
#include "core/HandRig.h"
#include "platform/Audio.h"
#include "platform/Collider.h"
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Renderer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sonotouch {

/// The baseline cube: a procedural touch tone per hand while any of its bones is inside the
/// trigger cube, hand colours, and the two-hand diagonal check.
/// Main thread: every entry point. Mixer thread: the tone streams read the pitches and
/// advance the counters.
class Baseline_Cube : public ComponentOf<Baseline_Cube, Behaviour> {
public:
    static constexpr const char* kTypeName = "Baseline_Cube";

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    ContactId GetIndexFingerHandId(const Collider& other) const;

    Ref<Renderer> m_renderer{"m_renderer"};
    HandArray m_hands{Ref<TrackedHand>("m_hands[0]"), Ref<TrackedHand>("m_hands[1]")};
    SkeletonArray m_skeletons{Ref<HandSkeleton>("m_skeletons[0]"), Ref<HandSkeleton>("m_skeletons[1]")};
    Ref<BoxCollider> b{"b"};
    std::vector<float> m_isStaying_l;
    std::vector<float> m_isStaying_r;
    Ref<AudioSource> audio_diagcheck{"audio_diagcheck"};
    Ref<AudioSource> audio_trigger_left{"audio_trigger_left"};
    Ref<AudioSource> audio_trigger_right{"audio_trigger_right"};
    SampleCounter position_left;
    SampleCounter position_right;
    std::int32_t samplerate = 44100;
    std::array<SharedPitch, 2> pitch_trigger{SharedPitch(440.0f), SharedPitch(569.0f)};
    std::vector<glm::vec3> vertices;

    static constexpr double kDiagonalThreshold = 0.03;
};

} // namespace sonotouch
