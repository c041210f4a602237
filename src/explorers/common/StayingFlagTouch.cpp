#include "explorers/common/StayingFlagTouch.h"

#include "core/Colors.h"
#include "platform/base/Errors.h"

#include <array>
#include <numeric>

namespace sonotouch {

namespace {

constexpr std::array<glm::vec4, 2> kHandColours = {colors::kBlue, colors::kRed};
constexpr std::array<const char*, 2> kFlagNames = {"m_isStaying_l", "m_isStaying_r"};

HandSide SideOf(ContactId c) { return c < kBoneCount ? kLeft : kRight; }

} // namespace

float FlagSum(const std::vector<float>& flags) { return std::accumulate(flags.begin(), flags.end(), 0.0f); }

void StayingFlagTouch::Enter(ContactId c) const {
    if (c == -1) return;
    const HandSide h = SideOf(c);
    At(*flags[h], c - h * kBoneCount, kFlagNames[h]) = 1.0f;
    SetColor(*renderer, kHandColours[h]);
    const Ref<AudioSource>& source = *sources[h];
    if (!source->isPlaying()) source->Play();
}

void StayingFlagTouch::Leave(ContactId c) const {
    if (c == -1) return;
    const HandSide h = SideOf(c);
    At(*flags[h], c - h * kBoneCount, kFlagNames[h]) = 0.0f;
    const Ref<AudioSource>& source = *sources[h];
    if (!source->isPlaying() || FlagSum(*flags[h]) >= 1.0f) return;
    source->Stop();
    // The colour follows the other hand's touch source, not its flags.
    const HandSide other = 1 - h;
    SetColor(*renderer, (*sources[other])->isPlaying() ? kHandColours[other] : colors::kWhite);
}

} // namespace sonotouch
