/*
 * Holds a local pose and derives world matrices from it on demand. A setter that really changes
 * something stores the value and calls Invalidate, which marks the caches of the whole subtree
 * stale; the next read rebuilds them, pulling from the parent first. World setters convert through
 * the parent and end in the local setters, so they pass the same test for no change.
 */
#include "platform/scene/Transform.h"

#include "platform/base/Errors.h"
#include "platform/scene/GameObject.h"

namespace sonotouch {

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

// Walks the whole subtree even where it is already stale, so version() moves with every change:
// two sets with no read between them add 2.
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
    // Normalized before the comparison because the stored value is normalized too: (2, 0, 0, 0)
    // set on an identity rotation counts as no change.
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

// Asking the parent for its matrix refreshes a stale parent first, so a stale chain is rebuilt
// from the root down.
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
        // Composed from quaternions, so scale never enters the world rotation; normalizing stops
        // rounding from building up along a deep chain.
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
        // The parent's full inverse applies, scale included: under an unrotated parent at x = 1
        // with scale 2, world x = 5 becomes local x = 2.
        SetLocalPosition(p->InverseTransformPoint(world));
    } else {
        SetLocalPosition(world);
    }
}

void Transform::SetRotation(glm::quat world) {
    if (const Transform* p = parent()) {
        // World is parent times local, so the parent's inverse goes on the left.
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
    // `n` is stored as given, so a caller must pass a unit quaternion.
    if (SameBits(p, m_localPosition) && SameBits(n, m_localRotation)) return;
    m_localPosition = p;
    m_localRotation = n;
    Invalidate();
}

} // namespace sonotouch
