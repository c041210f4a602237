#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/ComponentOf.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Renderer.h"

#include <glm/glm.hpp>

namespace sonotouch {

/// A hull object below a shape: at scene start it moves the hull in front of the user and
/// gives the hull's renderer the very material instance of the shape's renderer, so every
/// colour the shape's explorer sets shows on the hull too. The two helpers differ only in
/// where the upward search for the shape's renderer starts. Main thread only; nothing per
/// frame, no trigger events.
class TriggerHull : public Behaviour {
public:
    static constexpr glm::vec3 kHullPosition{0.0f, 1.0f, 0.4f};

    Ref<Renderer> p_renderer{"p_renderer"};

protected:
    /// The three scene-start steps, the search starting `levelsUp` levels above the hull
    /// (1 the parent). A missing ancestor or renderer ends the step with the hull's own material.
    void StartHull(int levelsUp);
};

/// The search starts at the hull's parent.
class Trigger_Hull : public ComponentOf<Trigger_Hull, TriggerHull> {
public:
    static constexpr const char* kTypeName = "Trigger_Hull";
    void Start() override { StartHull(1); }
};

/// The search starts at the hull's grandparent.
class Trigger_Hull_Manual : public ComponentOf<Trigger_Hull_Manual, TriggerHull> {
public:
    static constexpr const char* kTypeName = "Trigger_Hull_Manual";
    void Start() override { StartHull(2); }
};

/// The first renderer on `from` or its ancestors, nearest first; nullptr when there is none.
Renderer* RendererAtOrAbove(GameObject* from);

} // namespace sonotouch
