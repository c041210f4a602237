#include "platform/scene/Physics.h"

#include "platform/physics/Gjk.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SphereCollider.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <limits>
#include <map>

namespace sonotouch {

namespace {

bool Live(const Collider& c) { return c.enabled && c.gameObject().activeInHierarchy(); }

} // namespace

const std::vector<Collider*>& Physics::Colliders() const {
    const std::vector<Component*>& all = m_scene->allComponents();
    if (all.size() == m_collidersFor) return m_colliders;
    m_colliders.clear();
    for (Component* component : all) {
        if (auto* c = dynamic_cast<Collider*>(component)) m_colliders.push_back(c);
    }
    m_collidersFor = all.size();
    return m_colliders;
}

namespace {

// Whether the ray may meet the box within maxDistance (`invDir` holds 1 / direction, infinite
// for zero components). The box is grown a little so that rounding never drops a ray that
// grazes it; the exact test comes after.
bool MayMeet(const Bounds& b, glm::vec3 origin, glm::vec3 invDir, float maxDistance) {
    float enter = 0.0f, exit = maxDistance;
    for (int a = 0; a < 3; ++a) {
        float pad = 1e-5f + 1e-6f * (std::abs(b.min[a]) + std::abs(b.max[a]));
        float lo = b.min[a] - pad - origin[a], hi = b.max[a] + pad - origin[a];
        if (std::isinf(invDir[a])) {
            if (lo > 0.0f || hi < 0.0f) return false;
            continue;
        }
        float t0 = lo * invDir[a], t1 = hi * invDir[a];
        enter = std::max(enter, std::min(t0, t1));
        exit = std::min(exit, std::max(t0, t1));
    }
    // Non-finite bounds (a collider under a degenerate transform) give NaN: keep the collider.
    return !(enter > exit);
}

} // namespace

namespace {

/// The ray with a unit direction, or nothing for a zero or non-finite direction.
std::optional<Ray> UnitRay(glm::vec3 origin, glm::vec3 direction) {
    Ray ray{origin, direction};
    // Callers mostly pass unit directions already; a square root and a division saved per cast.
    if (float d2 = glm::dot(direction, direction); !(std::abs(d2 - 1.0f) <= 4.0f * std::numeric_limits<float>::epsilon())) {
        float len = glm::length(direction);
        if (!(len > 0.0f) || !std::isfinite(len)) return std::nullopt;
        ray.direction = direction / len;
    }
    return ray;
}

} // namespace

bool Physics::Castable(const Collider& c, std::uint32_t layerMask) const {
    if (!Live(c) || !c.HasShape()) return false;
    if (c.isTrigger && !queriesHitTriggers) return false;
    const int layer = c.gameObject().layer;
    return layer >= 0 && layer <= 31 && (layerMask & (1u << layer)) != 0;
}

std::vector<RaycastHit> Physics::RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                            std::uint32_t layerMask) const {
    std::vector<RaycastHit> hits;
    const std::optional<Ray> ray = UnitRay(origin, direction);
    if (!ray || !(maxDistance >= 0.0f)) return hits;
    const glm::vec3 invDir = 1.0f / ray->direction;
    for (Collider* c : Colliders()) {
        if (!Castable(*c, layerMask) || !MayMeet(c->WorldBounds(), ray->origin, invDir, maxDistance)) continue;
        if (auto hit = c->Raycast(*ray, maxDistance)) {
            // Inserted after every hit not farther: colliders at equal distance keep creation
            // order, and no sort buffer is allocated.
            auto at = std::upper_bound(hits.begin(), hits.end(), hit->distance,
                                       [](float d, const RaycastHit& h) { return d < h.distance; });
            hits.insert(at, *hit);
        }
    }
    return hits;
}

std::optional<RaycastHit> Physics::RaycastCollider(const Collider& collider, glm::vec3 origin, glm::vec3 direction,
                                                   float maxDistance, std::uint32_t layerMask) const {
    const std::optional<Ray> ray = UnitRay(origin, direction);
    if (!ray || !(maxDistance >= 0.0f) || !Castable(collider, layerMask)) return std::nullopt;
    // One collider: its own query tests its bounds first.
    return collider.Raycast(*ray, maxDistance);
}

namespace {

/// Gap between a capsule and a box or sphere without GJK: the capsule stays its core segment
/// and radius. Against a convex mesh only where the answer is sure (0 for a meeting, 1 for a
/// miss). Nothing for other pairs and for boxes only GJK answers.
std::optional<double> ClosedFormGap(const Collider& x, const Collider& y) {
    const CapsuleCollider* capsule = x.AsCapsule();
    const Collider* other = &y;
    if (capsule == nullptr) {
        capsule = y.AsCapsule();
        other = &x;
    }
    if (capsule == nullptr) return std::nullopt;
    glm::vec3 p, q;
    float r = 0.0f;
    capsule->WorldSegment(p, q, r);
    if (const BoxCollider* box = other->AsBox()) {
        const std::optional<double> d = box->SegmentDistance(p, q);
        if (!d) return std::nullopt;
        return *d - double(r);
    }
    if (const SphereCollider* sphere = other->AsSphere()) {
        // The sphere's support is its centre: the distance from it to the core segment.
        const glm::dvec3 c(sphere->Support(glm::vec3(0.0f)));
        const glm::dvec3 a(p), ab(glm::dvec3(q) - a);
        const double len2 = glm::dot(ab, ab);
        const double t = len2 > 0.0 ? std::clamp(glm::dot(c - a, ab) / len2, 0.0, 1.0) : 0.0;
        const double d = glm::length(c - (a + ab * t));
        if (!std::isfinite(d)) return std::nullopt;
        return d - double(r) - double(sphere->Margin());
    }
    if (const MeshCollider* mesh = other->AsMesh()) {
        // A convex mesh (the cylinder): sure answers only, the band near its faces is GJK's.
        const std::optional<bool> sure = mesh->SurelyMeetsSegment(p, q, r);
        if (!sure) return std::nullopt;
        return *sure ? 0.0 : 1.0;
    }
    return std::nullopt;
}

} // namespace

bool Physics::Overlap(const Collider& a, const Collider& b) {
    if (!a.HasShape() || !b.HasShape()) return false;
    if (&a == &b) return true;
    if (!a.IsConvex() || !b.IsConvex()) {
        // Non-convex meshes meet convex shapes through their triangles; two non-convex meshes
        // are not tested against each other and never overlap.
        if (!a.IsConvex() && b.IsConvex()) return static_cast<const MeshCollider&>(a).OverlapsConvex(b);
        if (!b.IsConvex() && a.IsConvex()) return static_cast<const MeshCollider&>(b).OverlapsConvex(a);
        return false;
    }
    // Hand capsules against trigger boxes and spheres: no GJK for them. (A core surely inside
    // a box needs no test of its own any more: the closed form answers it as cheaply.)
    if (const std::optional<double> gap = ClosedFormGap(a, b)) return *gap <= kTouchTolerance;
    auto supportA = [&a](glm::dvec3 d) { return glm::dvec3(a.Support(glm::vec3(d))); };
    auto supportB = [&b](glm::dvec3 d) { return glm::dvec3(b.Support(glm::vec3(d))); };
    glm::dvec3 hint(b.WorldBounds().center() - a.WorldBounds().center());
    GjkResult r = GjkDistance(supportA, supportB, hint);
    if (r.overlap) return true;
    return r.distance - double(a.Margin()) - double(b.Margin()) <= kTouchTolerance;
}

std::vector<TriggerEvent> Physics::StepTriggers() {
    // Creation order throughout, so the pairs come out sorted by (trigger, other).
    std::vector<TriggerEntry>& triggers = m_triggers;
    std::vector<TriggerEntry>& bodies = m_bodies;
    triggers.clear();
    bodies.clear();
    for (Collider* c : Colliders()) {
        if ((!c->isTrigger && !c->rigidbody) || !Live(*c) || !c->HasShape()) continue;
        const TriggerEntry e{c, c->componentId(), c->WorldBounds()};
        if (c->isTrigger) triggers.push_back(e);
        if (c->rigidbody) bodies.push_back(e);
    }

    m_now.clear();
    for (const TriggerEntry& t : triggers) {
        for (const TriggerEntry& o : bodies) {
            if (o.collider == t.collider) continue;
            const long long tid = t.id;
            const long long oid = o.id;
            // Two triggers with rigid bodies form one pair, keyed by the older as the trigger.
            if (o.collider->isTrigger && t.collider->rigidbody && oid < tid) continue;
            if (!Physics::BoundsMeet(t.bounds, o.bounds)) continue;
            // Colliders of one object do not meet each other, as parts of one body.
            if (&o.collider->gameObject() == &t.collider->gameObject()) continue;
            if (Overlap(*t.collider, *o.collider)) m_now.push_back({tid, oid, t.collider, o.collider});
        }
    }

    std::vector<TriggerEvent> events;
    auto emit = [&](const Contact& c, bool enter) {
        events.push_back({c.trigger, c.other, enter});
        events.push_back({c.other, c.trigger, enter});
    };
    // Both lists are sorted: what only the old one holds has left, what only the new one holds has entered.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < m_overlapping.size()) {
        while (j < m_now.size() && m_now[j] < m_overlapping[i]) ++j;
        if (j == m_now.size() || !(m_now[j] == m_overlapping[i])) emit(m_overlapping[i], false);
        ++i;
    }
    i = 0;
    j = 0;
    while (j < m_now.size()) {
        while (i < m_overlapping.size() && m_overlapping[i] < m_now[j]) ++i;
        if (i == m_overlapping.size() || !(m_overlapping[i] == m_now[j])) emit(m_now[j], true);
        ++j;
    }
    std::swap(m_overlapping, m_now);
    return events;
}

} // namespace sonotouch
