#include "platform/Physics.h"

#include "platform/GameObject.h"
#include "platform/Gjk.h"
#include "platform/Scene.h"

#include <algorithm>
#include <cmath>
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

std::vector<RaycastHit> Physics::RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                            std::uint32_t layerMask) const {
    std::vector<RaycastHit> hits;
    float len = glm::length(direction);
    if (!(len > 0.0f) || !std::isfinite(len) || !(maxDistance >= 0.0f)) return hits;
    Ray ray{origin, direction / len};
    for (Component* component : m_scene->allComponents()) {
        auto* c = dynamic_cast<Collider*>(component);
        if (c == nullptr || !Live(*c)) continue;
        if (c->isTrigger && !queriesHitTriggers) continue;
        int layer = c->gameObject().layer;
        if (layer < 0 || layer > 31 || (layerMask & (1u << layer)) == 0) continue;
        if (auto hit = c->Raycast(ray, maxDistance)) hits.push_back(*hit);
    }
    // Stable: colliders at equal distance keep creation order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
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
