#include "platform/scene/GameObject.h"

#include "platform/scene/Scene.h"

#include <stdexcept>

namespace sonotouch {

GameObject::GameObject(Scene& scene, std::string name)
    : m_scene(&scene), m_name(std::move(name)), m_transform(*this), m_activityChanges(&scene.m_activityChanges),
      m_id(scene.NextObjectId()) {}

GameObject::~GameObject() = default;

// Asked for every collider and behaviour every frame; flags change rarely. Any change of any
// object's flag bumps the scene's count and so drops every kept answer.
bool GameObject::FindActiveInHierarchy() const {
    const std::uint64_t now = m_scene->m_activityChanges;
    // A walk, not a recursion: hierarchies may be deeper than the stack.
    bool active = true;
    for (const GameObject* o = this; o != nullptr && active; o = o->m_parent) {
        active = o->m_activeFor == now ? o->m_activeInHierarchy : o->m_active;
        if (o->m_activeFor == now) break;
    }
    m_activeInHierarchy = active;
    m_activeFor = now;
    return active;
}

void GameObject::SetActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    ++m_scene->m_activityChanges;
}

std::string GameObject::Path() const {
    std::string path = m_name;
    for (const GameObject* o = m_parent; o != nullptr; o = o->m_parent) path = o->m_name + "/" + path;
    return path;
}

GameObject& GameObject::AddChild(std::string name) { return m_scene->CreateObject(std::move(name), this); }

Component& GameObject::AddComponent(std::unique_ptr<Component> c) {
    if (!c) throw std::logic_error("GameObject::AddComponent(): null component");
    if (c->m_gameObject != nullptr) throw std::logic_error("GameObject::AddComponent(): component is attached");
    c->m_gameObject = this;
    c->m_id = m_scene->NextComponentId();
    Component& ref = *c;
    m_components.push_back(std::move(c));
    m_scene->OnComponentAdded(ref);
    ref.OnAttach();
    return ref;
}

} // namespace sonotouch
