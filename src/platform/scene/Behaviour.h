#pragma once

#include "platform/scene/Component.h"

namespace sonotouch {

class Collider;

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

} // namespace sonotouch
