#pragma once

#include "core/BoneId.h"
#include "explorers/common/Explorer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Ref.h"

namespace sonotouch {

/// Enter/exit sounds: one-shot sounds that mark a hand (its index knuckle) entering and
/// leaving the shape. An enter turns the shape blue (left) or green (right), sets the hand's
/// flag and starts the enter sound; a leave clears the flag, starts the exit sound and
/// recolours from the flags (PerHandFlagColour). Every start is issued without an is-playing
/// test. The views point at the condition's own fields.
struct EnterExitSounds {
    PerHand<bool> flags{};
    const Ref<AudioSource>* enter = nullptr;
    const Ref<AudioSource>* exit = nullptr;
    const Ref<Renderer>* renderer = nullptr;

    /// `s` from the index-knuckle conversion; -1 is ignored.
    void Enter(int s) const;
    void Leave(int s) const;
};

} // namespace sonotouch
