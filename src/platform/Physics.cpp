#include "platform/Physics.h"

#include "platform/GameObject.h"
#include "platform/Gjk.h"
#include "platform/Scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace sonotouch {

namespace {

bool Live(const Collider& c) { return c.enabled && c.gameObject().activeInHierarchy(); }

bool BoundsMeet(const Bounds& a, const Bounds& b) {
    auto t = static_cast<float>(Physics::TouchTolerance());
    return a.min.x <= b.max.x + t && b.min.x <= a.max.x + t && a.min.y <= b.max.y + t && b.min.y <= a.max.y + t &&
           a.min.z <= b.max.z + t && b.min.z <= a.max.z + t;
}

} // namespace

// Defined here, not inline: Collider.cpp uses it, which also links this file in while the
// engine's weak stand-ins still provide the other Physics functions.
double Physics::TouchTolerance() { return 1e-5; }

const std::vector<Collider*>& Physics::Colliders() const {
    const std::vector<Component*>& all = m_scene->allComponents();
    bool same = all.size() == m_seenComponents.size();
    for (std::size_t i = 0; same && i < all.size(); ++i) {
        same = m_seenComponents[i].first == all[i] && m_seenComponents[i].second == all[i]->componentId();
    }
    if (same) return m_colliders;
    m_seenComponents.clear();
    m_colliders.clear();
    for (Component* component : all) {
        m_seenComponents.emplace_back(component, component->componentId());
        if (auto* c = dynamic_cast<Collider*>(component)) m_colliders.push_back(c);
    }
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

std::vector<RaycastHit> Physics::RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                            std::uint32_t layerMask) const {
    std::vector<RaycastHit> hits;
    Ray ray{origin, direction};
    // Callers mostly pass unit directions already; a square root and a division saved per cast.
    if (float d2 = glm::dot(direction, direction); !(std::abs(d2 - 1.0f) <= 4.0f * std::numeric_limits<float>::epsilon())) {
        float len = glm::length(direction);
        if (!(len > 0.0f) || !std::isfinite(len)) return hits;
        ray.direction = direction / len;
    }
    if (!(maxDistance >= 0.0f)) return hits;
    const glm::vec3 invDir = 1.0f / ray.direction;
    for (Collider* c : Colliders()) {
        if (!Live(*c)) continue;
        if (c->isTrigger && !queriesHitTriggers) continue;
        int layer = c->gameObject().layer;
        if (layer < 0 || layer > 31 || (layerMask & (1u << layer)) == 0) continue;
        if (!MayMeet(c->WorldBounds(), ray.origin, invDir, maxDistance)) continue;
        if (auto hit = c->Raycast(ray, maxDistance)) {
            // Inserted after every hit not farther: colliders at equal distance keep creation
            // order, and no sort buffer is allocated.
            auto at = std::upper_bound(hits.begin(), hits.end(), hit->distance,
                                       [](float d, const RaycastHit& h) { return d < h.distance; });
            hits.insert(at, *hit);
        }
    }
    return hits;
}

bool Physics::Overlap(const Collider& a, const Collider& b) {
    if (&a == &b) return true;
    if (!a.IsConvex() || !b.IsConvex()) {
        // Non-convex meshes meet convex shapes through their triangles; two non-convex meshes
        // are not tested against each other and never overlap.
        if (!a.IsConvex() && b.IsConvex()) return static_cast<const MeshCollider&>(a).OverlapsConvex(b);
        if (!b.IsConvex() && a.IsConvex()) return static_cast<const MeshCollider&>(b).OverlapsConvex(a);
        return false;
    }
    auto supportA = [&a](glm::dvec3 d) { return glm::dvec3(a.Support(glm::vec3(d))); };
    auto supportB = [&b](glm::dvec3 d) { return glm::dvec3(b.Support(glm::vec3(d))); };
    glm::dvec3 hint(b.WorldBounds().center() - a.WorldBounds().center());
    GjkResult r = GjkDistance(supportA, supportB, hint);
    if (r.overlap) return true;
    return r.distance - double(a.Margin()) - double(b.Margin()) <= TouchTolerance();
}

std::vector<TriggerEvent> Physics::StepTriggers() {
    struct Entry {
        Collider* collider;
        Bounds bounds;
    };
    std::map<long long, Collider*> byId; // every collider of the scene, live or not
    std::vector<Entry> triggers, bodies;
    for (Component* component : m_scene->allComponents()) {
        auto* c = dynamic_cast<Collider*>(component);
        if (c == nullptr) continue;
        byId[c->componentId()] = c;
        if (!Live(*c) || (!c->isTrigger && !c->rigidbody)) continue;
        Bounds b = c->WorldBounds();
        if (c->isTrigger) triggers.push_back({c, b});
        if (c->rigidbody) bodies.push_back({c, b});
    }

    std::set<std::pair<long long, long long>> now;
    for (const Entry& t : triggers) {
        for (const Entry& o : bodies) {
            if (o.collider == t.collider) continue;
            // Colliders of one object do not meet each other, as parts of one body.
            if (&o.collider->gameObject() == &t.collider->gameObject()) continue;
            long long tid = t.collider->componentId(), oid = o.collider->componentId();
            // Two triggers with rigid bodies form one pair, keyed by the older as the trigger.
            if (o.collider->isTrigger && t.collider->rigidbody && oid < tid) continue;
            if (!BoundsMeet(t.bounds, o.bounds)) continue;
            if (Overlap(*t.collider, *o.collider)) now.insert({tid, oid});
        }
    }

    std::vector<TriggerEvent> events;
    auto emit = [&](const std::pair<long long, long long>& key, bool enter) {
        auto t = byId.find(key.first), o = byId.find(key.second);
        if (t == byId.end() || o == byId.end()) return; // a collider gone from the scene
        events.push_back({t->second, o->second, enter});
        events.push_back({o->second, t->second, enter});
    };
    for (const auto& key : m_overlapping) {
        if (!now.count(key)) emit(key, false);
    }
    for (const auto& key : now) {
        if (!m_overlapping.count(key)) emit(key, true);
    }
    m_overlapping = std::move(now);
    return events;
}

} // namespace sonotouch
