/*
 * Turns each hand's distance to a shape into the loudness of that hand's source. Follow measures
 * and passes the distance to Guide; StopTouching belongs after it in a frame, since Guide restarts
 * a stopped source.
 */
#include "explorers/common/GuidanceTone.h"

#include "explorers/common/StayingFlagTouch.h"
#include "platform/scene/Collider.h"
#include "platform/scene/FieldVisitor.h"

namespace sonotouch {

float GuidanceVolume(float m, GuidanceLaw law) {
    // The negated test also silences a negative or NaN distance.
    if (law.silentOnContact && !(m > 0.0f)) return 0.0f;
    // With reach 0.5 and gain 1, a distance of 0.2 gives 0.3.
    return m < law.reach ? law.gain * (law.reach - m) : 0.0f;
}

void GuidanceLawSettings(FieldVisitor& v, std::string_view reachKey, std::string_view gainKey, GuidanceLaw& law) {
    constexpr float kMost = 10000.0f;
    v.Field(reachKey, law.reach, 0.0f, kMost);
    v.Field(gainKey, law.gain, 0.0f, kMost);
}

bool AnyHandTouching(PerHand<const std::vector<float>> flags) {
    for (const std::vector<float>* f : flags) {
        if (FlagSum(*f) != 0.0f) return true;
    }
    return false;
}

void GuidanceTone::SetVolume(HandSide h, float m) const { (*sources[h])->SetVolume(GuidanceVolume(m, law)); }

void GuidanceTone::Guide(HandSide h, float m) const {
    // The volume is set before Play so that a starting source does not begin at its previous
    // loudness.
    SetVolume(h, m);
    const Ref<AudioSource>& source = *sources[h];
    if (!source->isPlaying()) source->Play();
}

float GuidanceTone::Follow(HandSide h, const Ref<HandSkeleton>& skeleton, const Collider& target, float start) const {
    const float m = HandDistance(skeleton, target, start);
    Guide(h, m);
    return m;
}

void GuidanceTone::StopTouching(PerHand<const std::vector<float>> flags, HandPair<bool> spare) const {
    for (HandSide h : {kLeft, kRight}) {
        if (FlagSum(*flags[h]) != 0.0f && !spare[h]) (*sources[h])->Stop();
    }
}

} // namespace sonotouch
