#pragma once

#include "platform/scene/Collider.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace sonotouch {

class Scene;

/// Layer of objects that ray casts skip by default.
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

/// One trigger event: `self` is the collider whose object receives it, `other` the one it met.
struct TriggerEvent {
    Collider* self = nullptr;
    Collider* other = nullptr;
    bool enter = true;
};

/// Scene queries and trigger bookkeeping. Main thread only.
class Physics {
public:
    explicit Physics(Scene& scene) : m_scene(&scene) {}

    /// Whether ray casts hit trigger volumes (default true).
    bool queriesHitTriggers = true;

    /// Every collider hit along the ray within maxDistance, at most one hit per collider
    /// (where the ray enters it from outside), nearest first. Inactive and disabled
    /// colliders and layers outside `layerMask` are skipped.
    std::vector<RaycastHit> RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                       std::uint32_t layerMask = kDefaultRaycastLayers) const;

    /// The hit RaycastAll would report for `collider`, without casting against the others.
    std::optional<RaycastHit> RaycastCollider(const Collider& collider, glm::vec3 origin, glm::vec3 direction,
                                              float maxDistance, std::uint32_t layerMask = kDefaultRaycastLayers) const;

    /// Closest point of `collider` to `point`; the point itself when inside or on it.
    static glm::vec3 ClosestPoint(glm::vec3 point, const Collider& collider) { return collider.ClosestPoint(point); }

    /// Whether two convex colliders overlap (touching counts).
    static bool Overlap(const Collider& a, const Collider& b);
    /// Gap in metres below which two shapes count as touching (absorbs float rounding).
    static constexpr double kTouchTolerance = 1e-5;
    /// Whether two world boxes meet within kTouchTolerance: the trigger step's broad test, for
    /// readers that pass over pairs it would not test.
    static bool BoundsMeet(const Bounds& a, const Bounds& b) {
        const auto t = static_cast<float>(kTouchTolerance);
        return a.min.x <= b.max.x + t && b.min.x <= a.max.x + t && a.min.y <= b.max.y + t && b.min.y <= a.max.y + t &&
               a.min.z <= b.max.z + t && b.min.z <= a.max.z + t;
    }

    /// Compares this frame's overlaps of trigger pairs with the last frame's and returns the
    /// events: all leaves first, then all enters; within each, pairs in creation order of
    /// (trigger, other). A pair counts when one collider is a trigger and one has `rigidbody`.
    /// Each event is given once to each collider's object (self = that collider).
    std::vector<TriggerEvent> StepTriggers();
    /// Calls fn(trigger, other) for every pair the last StepTriggers found overlapping, in the
    /// order of its events; for a reader that wants this step's contacts without testing again.
    template <class Fn>
    void ForEachOverlap(Fn&& fn) const {
        for (const Contact& c : m_overlapping) fn(*c.trigger, *c.other);
    }

private:
    /// The scene's colliders in creation order, found again only when its components change.
    const std::vector<Collider*>& Colliders() const;
    /// Active, enabled, on a cast layer, and not a trigger unless ray casts hit triggers.
    bool Castable(const Collider& c, std::uint32_t layerMask) const;

    Scene* m_scene;
    /// A trigger pair, ordered by the creation order of (trigger, other).
    struct Contact {
        long long triggerId;
        long long otherId;
        Collider* trigger;
        Collider* other;
        bool operator<(const Contact& o) const {
            return triggerId != o.triggerId ? triggerId < o.triggerId : otherId < o.otherId;
        }
        bool operator==(const Contact& o) const { return triggerId == o.triggerId && otherId == o.otherId; }
    };
    std::vector<Contact> m_overlapping; // sorted
    std::vector<Contact> m_now;
    /// A live trigger or rigid body of this step; kept between steps to save allocations.
    struct TriggerEntry {
        Collider* collider;
        long long id;
        Bounds bounds;
    };
    std::vector<TriggerEntry> m_triggers;
    std::vector<TriggerEntry> m_bodies;
    // Components are only ever added to a scene: its component count tells when to look again.
    mutable std::vector<Collider*> m_colliders;
    mutable std::size_t m_collidersFor = static_cast<std::size_t>(-1);
};

} // namespace sonotouch
