/*
 * Gathers the colliders and renderers below a set of scene objects and keeps them until the
 * scene's component count changes. Both list accessors refresh first and return references to
 * member vectors, so a later call can rewrite a list a caller still holds. Colliders are filtered
 * again on each call, while renderers are returned as gathered.
 */
#include "runtime/records/ExploredShape.h"

#include "explorers/common/Explorer.h"
#include "platform/base/Errors.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/scene/Collider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <functional>

namespace sonotouch {

namespace {

bool CarriesCondition(const GameObject& o) { return o.GetComponent<Explorer>() != nullptr; }

// The walk starts at the object itself and climbs to the root, so anything at or below a
// HandSkeleton counts as part of the hand.
bool InHand(const GameObject& o) {
    for (const GameObject* p = &o; p != nullptr; p = p->parent()) {
        if (p->GetComponent<HandSkeleton>() != nullptr) return true;
    }
    return false;
}

void ForSubtree(const GameObject& o, const std::function<void(const GameObject&)>& fn) {
    fn(o);
    for (const auto& child : o.children()) ForSubtree(*child, fn);
}

} // namespace

// Named paths are resolved only here, and Refresh must follow because it walks m_objects.
ExploredShape::ExploredShape(Scene& scene, const std::vector<LoadedScene::ExploredRequest>& named)
    : m_scene(&scene), m_named(!named.empty()) {
    for (const LoadedScene::ExploredRequest& r : named) {
        bool found = false;
        scene.ForEachObject([&](GameObject& o) {
            if (o.Path() != r.path) return;
            found = true;
            // Two requests may give the same path; the object is still kept once.
            if (std::find(m_objects.begin(), m_objects.end(), &o) == m_objects.end()) m_objects.push_back(&o);
        });
        if (!found) {
            throw InputError(r.origin + ": \"" + r.path +
                             "\": expected the path of an object of the scene (\"/\"-separated from a root object), "
                             "and none has it at scene start");
        }
    }
    Refresh();
}

void ExploredShape::Refresh() {
    const std::size_t count = m_scene->allComponents().size();
    // m_componentsFor starts at the largest size_t, so the constructor's call gets past this test.
    if (count == m_componentsFor) return;
    m_componentsFor = count;
    ++m_generation;
    // Without names the objects are chosen again, since an added component may be an Explorer.
    if (!m_named) {
        m_objects.clear();
        m_scene->ForEachObject([&](GameObject& o) {
            if (CarriesCondition(o)) m_objects.push_back(&o);
        });
    }
    m_colliders.clear();
    m_renderers.clear();
    std::vector<const Material*> materials;
    for (const GameObject* object : m_objects) {
        ForSubtree(*object, [&](const GameObject& o) {
            if (InHand(o)) return;
            for (const auto& c : o.components()) {
                if (const auto* collider = dynamic_cast<const Collider*>(c.get())) {
                    // Objects can nest: if A and its child B are both listed, B's colliders are
                    // met twice.
                    if (std::find(m_colliders.begin(), m_colliders.end(), collider) == m_colliders.end()) {
                        m_colliders.push_back(collider);
                    }
                } else if (const auto* renderer = dynamic_cast<const Renderer*>(c.get())) {
                    const Material* m = renderer->material.get();
                    // Materials are compared by address, and the first renderer met stands for its
                    // material.
                    if (m != nullptr && std::find(materials.begin(), materials.end(), m) == materials.end()) {
                        materials.push_back(m);
                        m_renderers.push_back(renderer);
                    }
                }
            }
        });
    }
    // Creation order: the first of two colliders at the same distance is the one named.
    std::sort(m_colliders.begin(), m_colliders.end(),
              [](const Collider* a, const Collider* b) { return a->componentId() < b->componentId(); });
}

const std::vector<const Collider*>& ExploredShape::LiveColliders() {
    Refresh();
    m_live.clear();
    for (const Collider* c : m_colliders) {
        // These states can change without altering the component count, so they are read on every
        // call.
        if (c->enabled && c->gameObject().activeInHierarchy() && c->HasShape()) m_live.push_back(c);
    }
    return m_live;
}

const std::vector<const Renderer*>& ExploredShape::Renderers() {
    Refresh();
    return m_renderers;
}

} // namespace sonotouch
