#pragma once

#include "core/BoneId.h"
#include "explorers/common/Explorer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Ref.h"

#include <vector>

namespace sonotouch {

/// The staying-flag touch: a flag per bone and hand, the hand's touch source started on the
/// first enter (unless it plays) and stopped on the last leave, the shape blue for the left
/// hand and red for the right; after a last leave it shows the other hand's colour while that
/// hand's touch source plays, else white. The views point at the condition's own fields.
struct StayingFlagTouch {
    PerHand<std::vector<float>> flags{};        // m_isStaying_l, m_isStaying_r
    PerHand<const Ref<AudioSource>> sources{};  // the touch sources
    const Ref<Renderer>* renderer = nullptr;

    /// `c` from the bone-contact conversion; -1 is ignored.
    void Enter(ContactId c) const;
    void Leave(ContactId c) const;
};

/// Sum of a hand's staying flags (any bone inside when not 0).
float FlagSum(const std::vector<float>& flags);

} // namespace sonotouch
