#pragma once

#include "core/HandRig.h"
#include "explorers/common/Explorer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Ref.h"

#include <array>
#include <string_view>
#include <vector>

namespace sonotouch {

class Collider;
class FieldVisitor;

/// How a guidance tone's loudness follows the hand distance m (metres): gain × (reach − m)
/// while m < reach, else 0. With `silentOnContact` a hand on or inside the shape (m = 0)
/// hears nothing either.
struct GuidanceLaw {
    float reach = 0.0f;
    float gain = 0.0f;
    bool silentOnContact = false;
};
/// 0.5 at contact, silent from 0.5 m on.
inline constexpr GuidanceLaw kNearGuidance{.reach = 0.5f, .gain = 1.0f};
/// 0.8 at contact, silent from 0.4 m on.
inline constexpr GuidanceLaw kFarGuidance{.reach = 0.4f, .gain = 2.0f};

/// The law's volume for distance m, single precision.
float GuidanceVolume(float m, GuidanceLaw law);

/// A law's reach and gain as the settings `reachKey` and `gainKey` (each 0 to 10000).
void GuidanceLawSettings(FieldVisitor& v, std::string_view reachKey, std::string_view gainKey, GuidanceLaw& law);

/// Whether any staying flag of either hand is set (a flag sum other than 0).
bool AnyHandTouching(PerHand<const std::vector<float>> flags);

/// A guidance tone per hand: the hand's source louder as the hand nears the shape. The views
/// point at the condition's own fields. Main thread only.
struct GuidanceTone {
    PerHand<const Ref<AudioSource>> sources{}; // index HandSide
    GuidanceLaw law{};

    /// Sets hand h's volume from its distance m; no start or stop.
    void SetVolume(HandSide h, float m) const;
    /// Sets hand h's volume from m and starts its source unless it plays.
    void Guide(HandSide h, float m) const;
    /// Hand distance of `skeleton` to `target` (from `start`), then Guide; returns the distance.
    float Follow(HandSide h, const Ref<HandSkeleton>& skeleton, const Collider& target, float start) const;
    /// Stops the source of each hand that has a staying flag set, unless `spare[h]`.
    void StopTouching(PerHand<const std::vector<float>> flags, HandPair<bool> spare = {}) const;
};

} // namespace sonotouch
