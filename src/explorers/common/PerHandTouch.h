#pragma once

#include "core/BoneId.h"
#include "explorers/common/Explorer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

namespace sonotouch {

/// A hand's colour in the per-hand schemes: blue (left), green (right).
glm::vec4 PerHandColour(HandSide s);

/// The colour after a hand leaves, from the per-hand flags: blue while the left flag is set,
/// else green while the right one is, else white.
glm::vec4 PerHandFlagColour(PerHand<bool> flags);

/// The per-hand touch: one flag per hand instead of one per bone. An enter turns the shape
/// blue (left) or green (right), sets the hand's flag and starts its touch source (no
/// is-playing test); a leave clears the flag, stops the source and recolours from the flags.
/// So the first bone of a hand to leave silences it while others may still be inside. With
/// `repeatGuard` an enter of a hand whose flag is set is ignored; without it every enter
/// starts the source again. The views point at the condition's own fields.
struct PerHandTouch {
    PerHand<bool> flags{};
    PerHand<const Ref<AudioSource>> sources{};
    const Ref<Renderer>* renderer = nullptr;
    bool repeatGuard = true;

    /// `s` from the any-bone or index-knuckle conversion; -1 is ignored, a number other than
    /// 0 or 1 throws std::logic_error.
    void Enter(int s) const;
    void Leave(int s) const;
};

} // namespace sonotouch
