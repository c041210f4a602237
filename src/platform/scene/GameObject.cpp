#include "platform/scene/GameObject.h"

#include "platform/base/Errors.h"
#include "platform/math/Math.h"
#include "platform/scene/Scene.h"

#include <stdexcept>

namespace sonotouch {

GameObject& Component::gameObject() const {
    if (m_gameObject == nullptr) throw std::logic_error("Component::gameObject(): component is not attached");
    return *m_gameObject;
}
Transform& Component::transform() const { return gameObject().transform(); }
Scene& Component::scene() const { return gameObject().scene(); }

Transform* Transform::parent() const {
    return m_owner->m_parent != nullptr ? &m_owner->m_parent->m_transform : nullptr;
}

int Transform::childCount() const { return static_cast<int>(m_owner->m_children.size()); }

Transform& Transform::GetChild(int index) const {
    return At(m_owner->m_children, index, ("children of " + m_owner->name()).c_str())->transform();
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const GameObject* o = m_owner; o != nullptr; o = o->m_parent) {
        if (&o->m_transform == &ancestor) return true;
    }
    return false;
}

void Transform::Invalidate() {
    ++m_version;
    m_dirty = true;
    m_rotationDirty = true;
    m_inverseDirty = true;
    for (auto& c : m_owner->m_children) c->m_transform.Invalidate();
}

// Setting what a transform already holds changes nothing below it: tracked bones are set every
// frame and mostly stand still, and their subtrees, world matrices and caches stay valid.
void Transform::SetLocalPosition(glm::vec3 p) {
    if (SameBits(p, m_localPosition)) return;
    m_localPosition = p;
    Invalidate();
}
void Transform::SetLocalRotation(glm::quat r) {
    const glm::quat n = glm::normalize(r);
    if (SameBits(n, m_localRotation)) return;
    m_localRotation = n;
    Invalidate();
}
void Transform::SetLocalScale(glm::vec3 s) {
    if (SameBits(s, m_localScale)) return;
    m_localScale = s;
    Invalidate();
}
void Transform::SetLocal(glm::vec3 p, glm::quat r, glm::vec3 s) {
    const glm::quat n = glm::normalize(r);
    if (SameBits(p, m_localPosition) && SameBits(n, m_localRotation) && SameBits(s, m_localScale)) return;
    m_localPosition = p;
    m_localRotation = n;
    m_localScale = s;
    Invalidate();
}

void Transform::Refresh() const {
    const glm::mat4 local = Trs(m_localPosition, m_localRotation, m_localScale);
    if (const Transform* p = parent()) {
        m_world = p->localToWorldMatrix() * local;
    } else {
        m_world = local;
    }
    m_dirty = false;
}

void Transform::RefreshRotation() const {
    if (const Transform* p = parent()) {
        m_worldRotation = glm::normalize(p->rotation() * m_localRotation);
    } else {
        m_worldRotation = m_localRotation;
    }
    m_rotationDirty = false;
}

const glm::mat4& Transform::worldToLocalMatrix() const {
    // Bones are placed in world space every frame under parents that never move: keep the inverse.
    if (m_inverseDirty || m_dirty) {
        m_worldInverse = glm::inverse(localToWorldMatrix());
        m_inverseDirty = false;
    }
    return m_worldInverse;
}

glm::vec3 Transform::InverseTransformPoint(glm::vec3 world) const {
    return sonotouch::TransformPoint(worldToLocalMatrix(), world);
}

void Transform::SetPosition(glm::vec3 world) {
    if (const Transform* p = parent()) {
        SetLocalPosition(p->InverseTransformPoint(world));
    } else {
        SetLocalPosition(world);
    }
}

void Transform::SetRotation(glm::quat world) {
    if (const Transform* p = parent()) {
        SetLocalRotation(glm::inverse(p->rotation()) * world);
    } else {
        SetLocalRotation(world);
    }
}

void Transform::SetPositionAndRotation(glm::vec3 position, glm::quat rotation) {
    const Transform* p = parent();
    if (p == nullptr) {
        SetLocalPositionAndRotation(position, rotation);
    } else {
        SetLocalPositionAndRotation(p->InverseTransformPoint(position), glm::inverse(p->rotation()) * rotation);
    }
}

void Transform::SetLocalPositionAndRotation(glm::vec3 p, glm::quat r) {
    SetLocalPositionAndNormalizedRotation(p, glm::normalize(r));
}

void Transform::SetLocalPositionAndNormalizedRotation(const glm::vec3& p, const glm::quat& n) {
    if (SameBits(p, m_localPosition) && SameBits(n, m_localRotation)) return;
    m_localPosition = p;
    m_localRotation = n;
    Invalidate();
}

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
