#pragma once

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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

/// A named node of the scene graph owning its components and children.
class GameObject {
public:
    GameObject(Scene& scene, std::string name);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    Scene& scene() const { return *m_scene; }
    Transform& transform() { return m_transform; }
    const Transform& transform() const { return m_transform; }

    GameObject* parent() const { return m_parent; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return m_children; }
    /// Appends a new child object; the scene learns of it (creation order, services).
    GameObject& AddChild(std::string name);

    /// Own active flag; an object is active in the scene only if its ancestors are too.
    bool activeSelf() const { return m_active; }
    bool activeInHierarchy() const {
        return m_activeFor == *m_activityChanges ? m_activeInHierarchy : FindActiveInHierarchy();
    }
    void SetActive(bool active);

    int layer = 0;
    /// Creation order within the scene; fixes event and trace order.
    long long id() const { return m_id; }

    /// "/"-separated names from the scene root.
    std::string Path() const;

    Component& AddComponent(std::unique_ptr<Component> c);
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        return static_cast<T&>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
    }
    /// First component of type T (or derived), nullptr when there is none.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        }
        return out;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

private:
    friend class Scene;
    friend class Transform;

    Scene* m_scene;
    std::string m_name;
    Transform m_transform;
    GameObject* m_parent = nullptr;
    std::vector<std::unique_ptr<GameObject>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    bool m_active = true;
    /// activeInHierarchy's slow path: walks up and keeps the answer.
    bool FindActiveInHierarchy() const;
    // activeInHierarchy's answer, good while the scene's count of activity changes (read
    // through m_activityChanges) is m_activeFor.
    const std::uint64_t* m_activityChanges;
    mutable bool m_activeInHierarchy = true;
    mutable std::uint64_t m_activeFor = 0;
    long long m_id = 0;
};

} // namespace sonotouch
