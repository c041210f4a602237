#include "geometry/InsideTest.h"

#include "platform/scene/Physics.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace sonotouch {
namespace {

bool IsFinite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// `cast(origin, direction, maxDistance, other)` gives the hit on `other`, if any.
template <class Cast>
int CastTillWith(const Cast& cast, glm::vec3 from, glm::vec3 to, const Collider* other) {
    if (other == nullptr || !IsFinite(from) || !IsFinite(to)) return 0;
    const float segment = glm::length(to - from);
    if (!(segment > 0.0f) || !std::isfinite(segment)) return 0;
    const glm::vec3 d = (to - from) / segment;

    // A well-behaved cast moves the origin at least one step per hit, so no more hits than
    // this fit on the segment; the bound only matters for a cast that breaks that rule.
    const double fit = static_cast<double>(segment) / static_cast<double>(kCastStepPastHit) + 1.0;
    const int maxHits = static_cast<int>(std::min(fit, 1.0e7));

    int count = 0;
    glm::vec3 origin = from;
    float along = 0.0f; // distance of `origin` from `from` along d
    float remaining = segment;
    while (count < maxHits) {
        const std::optional<RaycastHit> hit = cast(origin, d, remaining, *other);
        if (!hit) break;
        ++count;
        const glm::vec3 next = hit->point + kCastStepPastHit * d;
        const float nextAlong = glm::dot(next - from, d);
        // Past `to` nothing is left of the segment: a further cast would only count surfaces
        // beyond the point. A cast that does not move forward would repeat for ever.
        if (!(nextAlong > along) || !(nextAlong < segment)) break;
        origin = next;
        along = nextAlong;
        remaining = glm::length(to - origin);
    }
    return count;
}

template <class Cast>
bool IsInColliderWith(const Cast& cast, const Collider* other, glm::vec3 point) {
    if (other == nullptr) return false;
    const glm::vec3 s = kInsideTestReference;
    const float dist = glm::length(s - point);
    const int towards = CastTillWith(cast, s, point, other);
    // Casting back from the point meets the surfaces that face it, which the first cast,
    // entering only from outside, cannot see.
    const glm::vec3 back = point + dist * glm::normalize(s - point);
    const int away = CastTillWith(cast, point, back, other);
    return (towards + away) % 2 == 1;
}

// Hits on other colliders are skipped and do not stop the ray, so only the one on `other`
// matters: cast against it alone.
auto PhysicsCast(const Physics& physics) {
    return [&physics](glm::vec3 origin, glm::vec3 direction, float maxDistance, const Collider& other) {
        return physics.RaycastCollider(other, origin, direction, maxDistance);
    };
}

// The first hit on `other` in the order the all-hits cast returns them.
auto AllHitsCast(const RaycastAllFn& cast) {
    return [&cast](glm::vec3 origin, glm::vec3 direction, float maxDistance, const Collider& other) {
        const std::vector<RaycastHit> hits = cast(origin, direction, maxDistance);
        const auto hit = std::find_if(hits.begin(), hits.end(), [&](const RaycastHit& h) { return h.collider == &other; });
        return hit == hits.end() ? std::nullopt : std::optional<RaycastHit>(*hit);
    };
}

} // namespace

int Cast_Till(const RaycastAllFn& cast, glm::vec3 from, glm::vec3 to, const Collider* other) {
    if (!cast) throw std::logic_error("Cast_Till(): no ray cast given");
    return CastTillWith(AllHitsCast(cast), from, to, other);
}

int Cast_Till(const Physics& physics, glm::vec3 from, glm::vec3 to, const Collider* other) {
    return CastTillWith(PhysicsCast(physics), from, to, other);
}

bool IsInCollider(const RaycastAllFn& cast, const Collider* other, glm::vec3 point) {
    if (!cast) throw std::logic_error("IsInCollider(): no ray cast given");
    return IsInColliderWith(AllHitsCast(cast), other, point);
}

bool IsInCollider(const Physics& physics, const Collider* other, glm::vec3 point) {
    return IsInColliderWith(PhysicsCast(physics), other, point);
}

} // namespace sonotouch
