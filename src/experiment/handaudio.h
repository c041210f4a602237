#pragma once

#include "core/HandRig.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/ComponentOf.h"
#include "platform/scene/Ref.h"

namespace sonotouch {

/// Plays its own object's audio source while either hand pinches with the middle finger: a
/// start request in every such frame, without an is-playing test (the scene's
/// `playWhilePlaying` says what that does to a playing clip). Never stops it. Main thread only.
class handaudio : public ComponentOf<handaudio, Behaviour> {
public:
    static constexpr const char* kTypeName = "handaudio";

    void Start() override;
    void Update() override;

    HandArray m_hands{Ref<TrackedHand>("m_hands[0]"), Ref<TrackedHand>("m_hands[1]")};
    Ref<AudioSource> audioSource{"audioSource"};
};

} // namespace sonotouch
