/*
 * Copies and reflects the mesh renderer's state; a copy clones an unnamed material, shares a named
 * one and keeps a null one null.
 */
#include "platform/scene/Renderer.h"

#include "platform/scene/FieldVisitor.h"

namespace sonotouch {

Renderer::Renderer(const Renderer& other)
    : ComponentOf(other),
      material(other.material && other.material->name.empty() ? std::make_shared<Material>(*other.material) : other.material),
      enabled(other.enabled) {}

void Renderer::Reflect(FieldVisitor& v) {
    v.Field("material", material);
    v.Field("enabled", enabled);
}

} // namespace sonotouch
