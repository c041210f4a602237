#include "platform/scene/Renderer.h"

#include "platform/scene/Fields.h"

namespace sonotouch {

Renderer::Renderer(const Renderer& other)
    : ComponentOf(other),
      material(other.material && other.material->name.empty() ? std::make_shared<Material>(*other.material) : other.material),
      enabled(other.enabled) {}

void Renderer::Reflect(FieldVisitor& v) {
    v.Field("material", material);
    v.Field("enabled", enabled);
}

void MeshFilter::Reflect(FieldVisitor& v) { v.Field("mesh", sharedMesh); }

void TextLabel::Reflect(FieldVisitor& v) { v.Field("text", text); }

} // namespace sonotouch
