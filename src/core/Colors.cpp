/*
 * Compares colours within a tolerance and reads or writes a renderer's material colour, both
 * through one lookup that throws without a material.
 */
#include "core/Colors.h"

#include "platform/base/Errors.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Renderer.h"

namespace sonotouch {

bool ColorEquals(glm::vec4 a, glm::vec4 b) {
    const glm::vec4 d = a - b;
    // One 8-bit step, 1/255, squares to about 1.5e-5 and so counts as different.
    return d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w < 1e-10f;
}

namespace {
Material& MaterialOf(const Ref<Renderer>& renderer) {
    if (!renderer->material) throw NullReferenceError("renderer of " + renderer->gameObject().name() + " has no material");
    return *renderer->material;
}
} // namespace

void SetColor(const Ref<Renderer>& renderer, glm::vec4 color) { MaterialOf(renderer).color = color; }

glm::vec4 GetColor(const Ref<Renderer>& renderer) { return MaterialOf(renderer).color; }

} // namespace sonotouch
