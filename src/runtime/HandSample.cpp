/*
 * Measures a tracked hand against a set of colliders and tests whether its bone capsules touch
 * them. MeasureHand reads the wrist and fingertips from the skeleton and runs NearestSurface for
 * the tips in turn, passing the best distance so far as the next limit. Contact is separate:
 * HandCapsules gathers the capsules and AnyOverlap tests them, boxes first and exact shapes last.
 */
#include "runtime/HandSample.h"

#include "core/BoneId.h"
#include "platform/Collider.h"
#include "platform/GameObject.h"
#include "platform/HandTracking.h"
#include "platform/Physics.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

namespace sonotouch {

namespace {

bool BoundsMeet(const Bounds& a, const Bounds& b) {
    // The tolerance widens each axis, so boxes with a gap of exactly t still meet and go on to the
    // exact test.
    const auto t = static_cast<float>(Physics::kTouchTolerance);
    return a.min.x <= b.max.x + t && b.min.x <= a.max.x + t && a.min.y <= b.max.y + t && b.min.y <= a.max.y + t &&
           a.min.z <= b.max.z + t && b.min.z <= a.max.z + t;
}

bool Live(const Collider& c) { return c.enabled && c.gameObject().activeInHierarchy() && c.HasShape(); }

} // namespace

std::optional<SurfaceDistance> NearestSurface(glm::vec3 p, std::span<const Collider* const> colliders, float below) {
    std::optional<SurfaceDistance> best;
    for (const Collider* c : colliders) {
        // Only what is nearer than the nearest so far matters: a mesh skips the rest cheaply.
        const float d = c->SignedDistanceBelow(p, best ? best->distance : below);
        // Strictly less, so the first of two equally near colliders stays, and a distance equal to
        // the limit gives nothing.
        if (d < (best ? best->distance : below)) best = SurfaceDistance{d, c};
    }
    return best;
}

bool AnyOverlap(std::span<const CapsuleCollider* const> capsules, std::span<const Collider* const> colliders,
                bool skipStepPairs) {
    if (colliders.empty()) return false;
    // The hand's box first: mostly it is far from every collider and no capsule needs a test.
    Bounds hand{glm::vec3(std::numeric_limits<float>::infinity()), glm::vec3(-std::numeric_limits<float>::infinity())};
    // The box starts inverted, so the first capsule replaces both corners; with no capsules it
    // stays inverted and meets no finite box. Capsules that are not live can only widen it, since
    // Live decides later.
    for (const CapsuleCollider* capsule : capsules) {
        const Bounds b = capsule->WorldBounds();
        hand.min = glm::min(hand.min, b.min);
        hand.max = glm::max(hand.max, b.max);
    }
    for (const Collider* shape : colliders) {
        const Bounds shapeBounds = shape->WorldBounds();
        if (!BoundsMeet(hand, shapeBounds)) continue;
        for (const CapsuleCollider* capsule : capsules) {
            if (skipStepPairs && StepPair(*shape, *capsule)) continue;
            // Only the capsule is checked for being live; the colliders are tested as the caller
            // hands them over.
            if (!Live(*capsule) || !BoundsMeet(capsule->WorldBounds(), shapeBounds)) continue;
            if (Physics::Overlap(*capsule, *shape)) return true;
        }
    }
    return false;
}

HandSample MeasureHand(const HandSkeleton& skeleton, std::span<const Collider* const> shape, int likelyTip) {
    HandSample s;
    s.confident = skeleton.IsDataHighConfidence();
    const std::vector<HandBone>& bones = skeleton.bones();
    // The bones are indexed by fixed bone numbers below, so any other count stops here, with
    // nearestTip still -1.
    s.tracked = bones.size() == static_cast<std::size_t>(kBoneCount);
    if (!s.tracked) return s;
    s.points[0] = bones[Hand_WristRoot].transform->position();
    for (int tip = 0; tip < kFingerCount; ++tip) {
        // Slot 0 is the wrist, so tip 1 goes to points[2].
        s.points[static_cast<std::size_t>(tip) + 1] = bones[static_cast<std::size_t>(kFingertips[static_cast<std::size_t>(tip)])].transform->position();
    }
    if (shape.empty()) return s;
    s.measured = true;
    // The likely nearest tip first, then each against the nearest so far, so that a mesh skips
    // the farther ones cheaply. Of equal distances the lower tip wins: a tip before the nearest
    // so far is looked for up to and including that distance.
    auto measure = [&](int tip) {
        const float inf = std::numeric_limits<float>::infinity();
        float below = inf;
        // With tip 2 nearest at 0.03, tip 1 gets the next float above 0.03, so exactly 0.03 passes
        // the strict test in NearestSurface; tip 3 gets 0.03 and must be nearer.
        if (s.nearestTip >= 0) below = tip < s.nearestTip ? std::nextafter(s.distance, inf) : s.distance;
        const std::optional<SurfaceDistance> d = NearestSurface(s.points[static_cast<std::size_t>(tip) + 1], shape, below);
        if (d && (s.nearestTip < 0 || d->distance < s.distance || (d->distance == s.distance && tip < s.nearestTip))) {
            s.nearestTip = tip;
            s.distance = d->distance;
            s.nearestCollider = d->collider;
        }
    };
    // A hint out of range, such as -1 when no tip was nearest, falls back to tip 0.
    const int first = likelyTip >= 0 && likelyTip < kFingerCount ? likelyTip : 0;
    measure(first);
    for (int tip = 0; tip < kFingerCount; ++tip) {
        if (tip != first) measure(tip);
    }
    return s;
}

std::vector<const CapsuleCollider*> HandCapsules(const HandSkeleton& skeleton) {
    std::vector<const CapsuleCollider*> out;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
        const std::string& name = o.name();
        // The name must end in the marker and be longer than it; the length check comes first
        // because the subtraction would wrap on a shorter name.
        if (name.size() > kCapsuleMarker.size() && std::string_view(name).substr(name.size() - kCapsuleMarker.size()) == kCapsuleMarker) {
            for (const CapsuleCollider* c : o.GetComponents<CapsuleCollider>()) out.push_back(c);
        }
        // Children are walked whether or not their parent's name matched, parents before children.
        for (const auto& child : o.children()) walk(*child);
    };
    walk(skeleton.gameObject());
    return out;
}

} // namespace sonotouch
