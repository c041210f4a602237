/*
 * Applies a two-hand check's answer to sounds and colour; the yellow set while it holds is not
 * undone here when it ends.
 */
#include "explorers/common/CheckResponse.h"

#include "core/Colors.h"

namespace sonotouch {

void RespondToCheck(bool holds, PerHand<const Ref<AudioSource>> touch, const Ref<AudioSource>& check,
                    const Ref<Renderer>& renderer, bool stopCheckWhenNot) {
    if (holds) {
        for (const Ref<AudioSource>* t : touch) (*t)->Stop();
        check->Play();
        SetColor(renderer, colors::kYellow);
    } else if (stopCheckWhenNot) {
        check->Stop();
    }
}

} // namespace sonotouch
