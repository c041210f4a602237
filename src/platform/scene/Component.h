#pragma once

#include <memory>
#include <string_view>

namespace sonotouch {

class FieldVisitor;
class StateVisitor;
class GameObject;
class Scene;
class Transform;

/// Base of everything attached to a GameObject. Main thread only.
class Component {
public:
    Component() = default;
    // A copy is a new, unattached component with the same settings.
    Component(const Component&) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    GameObject& gameObject() const;
    Transform& transform() const;
    Scene& scene() const;

    /// The type name used in scene files, traces and error reports.
    virtual std::string_view TypeName() const = 0;
    /// A copy with the same settings, not yet attached (copying a template object).
    virtual std::unique_ptr<Component> Clone() const = 0;
    /// Visits the settings a scene file can give and scene.json shows.
    virtual void Reflect(FieldVisitor& /*v*/) {}
    /// Visits the computed state scene.json shows and a scene may trace (see StateVisitor).
    virtual void ReflectState(StateVisitor& /*v*/) {}
    /// Called once when the component joins a live scene (load or copy), before any Start.
    virtual void OnAttach() {}
    /// Called by the scene loader once every component of the scene has its settings from the
    /// file (in creation order): the place for defaults that depend on other components.
    virtual void OnSettingsApplied() {}

    /// Creation order within the scene; fixes event order.
    long long componentId() const { return m_id; }
    /// Whether the component belongs to an object (else gameObject() and scene() throw).
    bool attached() const { return m_gameObject != nullptr; }

private:
    friend class GameObject;
    GameObject* m_gameObject = nullptr;
    long long m_id = 0;
};

} // namespace sonotouch
