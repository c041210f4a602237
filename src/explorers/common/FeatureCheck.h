#pragma once

#include "core/HandRig.h"
#include "core/SceneBinding.h"
#include "geometry/SharpFeatures.h"

#include <glm/glm.hpp>

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace sonotouch {

/// Per hand: a sampled bone was near an edge (corner) in the latest check, index HandSide.
using TouchFlags = HandPair<bool>;

/// Nearest corner and nearest edge over a hand's sampled bones, metres; 1000 before any bone
/// (an empty list keeps its cap: 100 for corners, 1000 for edges).
struct FeatureDistances {
    float corner = 1000.0f;
    float edge = 1000.0f;
};

/// Distances from the bones `bones` of `skeleton` (in order, first smallest wins) to the
/// placed features. IndexError for a bone outside the skeleton's list.
FeatureDistances NearestFeatures(const SharpFeatureSet& features, const Ref<HandSkeleton>& skeleton,
                                 std::span<const int> bones);

/// NearestFeatures for a check that only asks whether each distance is under its limit: a
/// distance under its limit has the bits NearestFeatures gives, any other is at or above its
/// limit. Features a bone plainly lies farther than the limit from are not measured.
FeatureDistances NearestFeaturesWithin(const SharpFeatureSet& features, const Ref<HandSkeleton>& skeleton,
                                       std::span<const int> bones, float cornerLimit, float edgeLimit);

/// The graded check: clears the hand's flags; when the nearest corner (edge) is closer than
/// its threshold, sets the flag, sets that hand's corner (edge) source to max(0, volume(d))
/// and starts it unless it plays. Nothing ever stops or lowers a feature sound. The views
/// point at the condition's own fields. Main thread.
struct GradedFeatureCheck {
    const SharpFeatureSet* features = nullptr;
    std::span<const int> bones;
    const AudioPair* audio_corner = nullptr;
    const AudioPair* audio_edge = nullptr;
    TouchFlags* touchingcorner = nullptr;
    TouchFlags* touchingedge = nullptr;
    float cornerThreshold = 0.0f; // metres
    float edgeThreshold = 0.0f;   // metres
    std::function<float(float)> volume;

    void Run(const Ref<HandSkeleton>& skeleton, HandSide h) const;
};

/// The one-shot cue check, bone by bone in order: a corner within `threshold` sets the corner
/// flag and, unless the corner cue plays, starts it, stops the edge cue and mutes the hand's
/// touch and guide sources, ending the check; otherwise the corner flag is cleared and an
/// edge within `threshold` does the same with the edge cue (never cutting off a playing
/// corner cue); otherwise the edge flag is cleared and the next bone is tested. Cue volumes
/// are the scene's. Returns whether the hand is near a feature. Main thread.
struct CueFeatureCheck {
    const SharpFeatureSet* features = nullptr;
    std::span<const int> bones;
    const AudioPair* audio_corner = nullptr;
    const AudioPair* audio_edge = nullptr;
    const AudioPair* audio_trigger = nullptr;
    const AudioPair* audio_guide = nullptr;
    TouchFlags* touchingcorner = nullptr;
    TouchFlags* touchingedge = nullptr;
    float threshold = 0.0f; // metres
    /// When set, what a starting cue does to the hand's other sounds instead of muting its
    /// touch and guide sources (a condition whose touch sound is a tap and a rub stops them).
    std::function<void(HandSide)> silence = nullptr;

    bool Run(const Ref<HandSkeleton>& skeleton, HandSide h) const;

private:
    void Silence(HandSide h) const;
};

} // namespace sonotouch
