/*
 * Moves the hull to its place, then climbs from an ancestor of it to the nearest renderer and
 * shares that renderer's material. The checks come after the move and before the assignment, so a
 * failed search throws with the hull already moved but its material unchanged.
 */
#include "explorers/mesh/TriggerHull.h"

#include "platform/base/Errors.h"
#include "platform/scene/GameObject.h"

#include <string>

namespace sonotouch {

Renderer* RendererAtOrAbove(GameObject* from) {
    for (GameObject* o = from; o != nullptr; o = o->parent()) {
        if (auto* r = o->GetComponent<Renderer>()) return r;
    }
    return nullptr;
}

void TriggerHull::StartHull(int levelsUp) {
    p_renderer = gameObject().GetComponent<Renderer>();
    transform().SetPosition(kHullPosition);
    GameObject* start = &gameObject();
    // With levelsUp 2 the passes reach the parent, then the grandparent. At 0 the search would
    // begin on the hull and could find its own renderer.
    for (int i = 0; i < levelsUp; ++i) {
        start = start->parent();
        if (start == nullptr) {
            throw NullReferenceError("hull \"" + gameObject().Path() + "\" has no " +
                                     (levelsUp == 1 ? "parent" : "grandparent") + " to search for the shape's renderer");
        }
    }
    Renderer* shape = RendererAtOrAbove(start);
    if (shape == nullptr) {
        throw NullReferenceError("no renderer on \"" + start->Path() + "\" or above it for hull \"" +
                                 gameObject().Path() + "\"");
    }
    if (!shape->material) throw NullReferenceError("the renderer of \"" + shape->gameObject().Path() + "\" has no material");
    // The very instance, not a copy: the shape's colour changes show on the hull.
    p_renderer->material = shape->material;
}

} // namespace sonotouch
