/*
 * Tracks which bones of each hand are inside the shape and drives touch sound and colour from
 * that. Enter and Leave share the flag vectors, which must be sized for the bone numbers
 * beforehand.
 */
#include "explorers/common/StayingFlagTouch.h"

#include "core/Colors.h"
#include "platform/base/Errors.h"

#include <array>
#include <numeric>

namespace sonotouch {

namespace {

constexpr HandPair<glm::vec4> kHandColours = {colors::kBlue, colors::kRed};
constexpr HandPair<const char*> kFlagNames = {"m_isStaying_l", "m_isStaying_r"};

} // namespace

float FlagSum(const std::vector<float>& flags) { return std::accumulate(flags.begin(), flags.end(), 0.0f); }

void StayingFlagTouch::Enter(ContactId c) const {
    if (c == -1) return;
    const HandSide h = ContactSide(c);
    // The flag is set, not counted, so a repeated enter of one bone still needs just one leave.
    At(*flags[h], ContactBone(c), kFlagNames[h]) = 1.0f;
    SetColor(*renderer, kHandColours[h]);
    const Ref<AudioSource>& source = *sources[h];
    if (!source->isPlaying()) source->Play();
}

void StayingFlagTouch::Leave(ContactId c) const {
    if (c == -1) return;
    const HandSide h = ContactSide(c);
    At(*flags[h], ContactBone(c), kFlagNames[h]) = 0.0f;
    const Ref<AudioSource>& source = *sources[h];
    // With two bones inside, the first leave finds a sum of 1 and changes neither sound nor
    // colour.
    if (!source->isPlaying() || FlagSum(*flags[h]) >= 1.0f) return;
    source->Stop();
    // The colour follows the other hand's touch source, not its flags.
    const HandSide other = Other(h);
    SetColor(*renderer, (*sources[other])->isPlaying() ? kHandColours[other] : colors::kWhite);
}

} // namespace sonotouch
