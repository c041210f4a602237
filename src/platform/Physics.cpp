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
    if (m_collidersFor != m_scene->allComponents().size()) {
        m_colliders.clear();
        for (Component* component : m_scene->allComponents()) {
            if (auto* c = dynamic_cast<Collider*>(component)) m_colliders.push_back(c);
        }
        m_collidersFor = m_scene->allComponents().size();
    }
    // Creation order throughout, so the pairs come out sorted by (trigger, other).
    std::vector<Entry> triggers;
    std::vector<Entry> bodies;
    for (Collider* c : m_colliders) {
        if ((!c->isTrigger && !c->rigidbody) || !Live(*c)) continue;
        const Bounds b = c->WorldBounds();
        if (c->isTrigger) triggers.push_back({c, b});
        if (c->rigidbody) bodies.push_back({c, b});
    }

    m_now.clear();
    for (const Entry& t : triggers) {
        for (const Entry& o : bodies) {
            if (o.collider == t.collider) continue;
            // Colliders of one object do not meet each other, as parts of one body.
            if (&o.collider->gameObject() == &t.collider->gameObject()) continue;
            const long long tid = t.collider->componentId();
            const long long oid = o.collider->componentId();
            // Two triggers with rigid bodies form one pair, keyed by the older as the trigger.
            if (o.collider->isTrigger && t.collider->rigidbody && oid < tid) continue;
            if (!BoundsMeet(t.bounds, o.bounds)) continue;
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
