#pragma once

#include <memory>
#include <string_view>

namespace sonotouch {

class Collider;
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

/// A component with entry points the engine calls: scene start, every frame, trigger enter/leave.
class Behaviour : public Component {
public:
    Behaviour() = default;
    Behaviour(const Behaviour& other) : Component(other), enabled(other.enabled) {}

    virtual void Start() {}
    virtual void Update() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}

    bool enabled = true;

private:
    friend class Engine;
    bool m_started = false;
};

/// Gives a component its type name and copy; `Derived::kTypeName` names it.
template <class Derived, class Base = Component>
class ComponentOf : public Base {
public:
    std::string_view TypeName() const override { return Derived::kTypeName; }
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

} // namespace sonotouch
