#pragma once

#include "explorers/common/Explorer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Ref.h"

namespace sonotouch {

/// What a two-hand check (diagonal or surface) does with its answer. Holding: both touch
/// sources stop, the check sound is started (every frame, no is-playing test) and the shape
/// turns yellow. Not holding: the check sound stops when `stopCheckWhenNot`, else nothing.
void RespondToCheck(bool holds, PerHand<const Ref<AudioSource>> touch, const Ref<AudioSource>& check,
                    const Ref<Renderer>& renderer, bool stopCheckWhenNot);

} // namespace sonotouch
