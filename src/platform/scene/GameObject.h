#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Transform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sonotouch {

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
