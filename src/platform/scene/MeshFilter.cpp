/*
 * Lets a field visitor reach the filter's mesh.
 */
#include "platform/scene/MeshFilter.h"

#include "platform/scene/FieldVisitor.h"

namespace sonotouch {

// Visitors see sharedMesh under the key "mesh".
void MeshFilter::Reflect(FieldVisitor& v) { v.Field("mesh", sharedMesh); }

} // namespace sonotouch
