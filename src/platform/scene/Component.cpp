/*
 * Resolves the owning object and, through it, the transform and scene, so all three accessors
 * throw std::logic_error until GameObject::AddComponent attaches the component.
 */
#include "platform/scene/Component.h"

#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

#include <stdexcept>

namespace sonotouch {

GameObject& Component::gameObject() const {
    if (m_gameObject == nullptr) throw std::logic_error("Component::gameObject(): component is not attached");
    return *m_gameObject;
}
Transform& Component::transform() const { return gameObject().transform(); }
Scene& Component::scene() const { return gameObject().scene(); }

} // namespace sonotouch
