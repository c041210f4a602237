/*
 * Hands the components' stored values to a FieldVisitor under fixed names; sharedMesh goes by the
 * name "mesh".
 */
#include "platform/Renderer.h"

#include "platform/Fields.h"

namespace sonotouch {

void Renderer::Reflect(FieldVisitor& v) {
    v.Field("material", material);
    v.Field("enabled", enabled);
}

void MeshFilter::Reflect(FieldVisitor& v) { v.Field("mesh", sharedMesh); }

void TextLabel::Reflect(FieldVisitor& v) { v.Field("text", text); }

} // namespace sonotouch
