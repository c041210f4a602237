#pragma once

#include "platform/math/Math.h"

namespace sonotouch {

class GameObject;

/// Position, rotation and scale of one object relative to its parent, with world queries.
/// World matrices are cached and invalidated down the subtree on every change.
class Transform {
public:
    explicit Transform(GameObject& owner) : m_owner(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *m_owner; }
    Transform* parent() const;
    int childCount() const;
    /// Child `index` in child order; IndexError outside [0, childCount()).
    Transform& GetChild(int index) const;
    /// True when this transform is `ancestor` or lies in its subtree.
    bool IsChildOf(const Transform& ancestor) const;

    glm::vec3 localPosition() const { return m_localPosition; }
    glm::quat localRotation() const { return m_localRotation; }
    glm::vec3 localScale() const { return m_localScale; }
    void SetLocalPosition(glm::vec3 p);
    void SetLocalRotation(glm::quat r);
    void SetLocalScale(glm::vec3 s);
    void SetLocal(glm::vec3 p, glm::quat r, glm::vec3 s);
    /// Position and rotation at once (one change of the subtree); `r` is normalized once.
    void SetLocalPositionAndRotation(glm::vec3 p, glm::quat r);
    /// The same with `n` already glm::normalize(r), for callers that take the sums of many
    /// transforms before setting them.
    void SetLocalPositionAndNormalizedRotation(const glm::vec3& p, const glm::quat& n);

    // Inline: the distance queries read the pose of a resting shape many times per frame,
    // so a clean cache costs a flag test and a few loads.
    glm::vec3 position() const {
        if (m_dirty) Refresh();
        return glm::vec3(m_world[3]);
    }
    glm::quat rotation() const {
        if (m_rotationDirty) RefreshRotation();
        return m_worldRotation;
    }
    void SetPosition(glm::vec3 world);
    void SetRotation(glm::quat world);
    /// Both at once (one change of the subtree).
    void SetPositionAndRotation(glm::vec3 position, glm::quat rotation);

    /// translation · rotation · scale of this object composed with its parents'.
    const glm::mat4& localToWorldMatrix() const {
        if (m_dirty) Refresh();
        return m_world;
    }
    const glm::mat4& worldToLocalMatrix() const;
    glm::vec3 TransformPoint(glm::vec3 local) const { return sonotouch::TransformPoint(localToWorldMatrix(), local); }
    glm::vec3 InverseTransformPoint(glm::vec3 world) const;
    /// Bumped on every change of this transform or of an ancestor; lets caches notice moves.
    unsigned version() const { return m_version; }

private:
    void Invalidate();
    /// Recomputes the world matrix from the parent's; only called when dirty.
    void Refresh() const;
    /// The same for the world rotation, apart: most readers of a moved bone want its position.
    void RefreshRotation() const;

    GameObject* m_owner;
    glm::vec3 m_localPosition{0.0f};
    glm::quat m_localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 m_localScale{1.0f};
    mutable glm::mat4 m_world{1.0f};
    mutable glm::mat4 m_worldInverse{1.0f};
    mutable bool m_inverseDirty = true;
    mutable glm::quat m_worldRotation{1.0f, 0.0f, 0.0f, 0.0f};
    mutable bool m_dirty = true;
    mutable bool m_rotationDirty = true;
    unsigned m_version = 0;
};

} // namespace sonotouch
