#pragma once

#include "runtime/scene/SceneLoader.h"

#include <cstddef>
#include <vector>

namespace sonotouch {

class Collider;
class GameObject;
class Renderer;
class Scene;

/// The shape a run's hands are measured against, the same way for every condition: the
/// objects that carry a condition (an Explorer component), or the objects the scene names in
/// "explored"; with each, every collider and renderer below it (the hulls of the hull
/// conditions are children, some with colliders added at scene start). The hands' own
/// colliders never count. Main thread only.
class ExploredShape {
public:
    /// Made after scene start. A named path that no object has then is an InputError naming
    /// where the scene named it; every object at a named path counts (copies share paths).
    ExploredShape(Scene& scene, const std::vector<LoadedScene::ExploredRequest>& named);

    /// The colliders to measure this frame: enabled, on active objects, with a shape, in
    /// creation order. Found again when components were added.
    const std::vector<const Collider*>& LiveColliders();
    /// Renderers of the shape with distinct materials (hulls that draw with the shape's very
    /// material are one), in scene order; found again when components were added.
    const std::vector<const Renderer*>& Renderers();
    /// Counts the times the colliders and renderers were found (from 1 once made).
    unsigned generation() const { return m_generation; }
    /// The objects measured (for messages and tests).
    const std::vector<const GameObject*>& objects() const { return m_objects; }

private:
    void Refresh();

    Scene* m_scene;
    bool m_named;
    std::vector<const GameObject*> m_objects;
    std::vector<const Collider*> m_colliders;
    std::vector<const Collider*> m_live;
    std::vector<const Renderer*> m_renderers;
    std::size_t m_componentsFor = static_cast<std::size_t>(-1);
    unsigned m_generation = 0;
};

} // namespace sonotouch
