#pragma once

#include "platform/assets/Mesh.h"

#include <vector>

namespace sonotouch {

/// The connected parts of a mesh (triangles joined through shared vertex indices), in the
/// order of their first triangle; each part keeps only its own vertices.
std::vector<Mesh> ConnectedParts(const Mesh& mesh);

/// The surface of the union of a mesh's parts when every part is a closed convex solid: each
/// part's triangles clipped to what lies outside every other part, as a triangle soup. Where
/// parts overlap, the buried faces are gone, so distances measured to this surface are
/// distances to the union (inside ones too). std::invalid_argument naming the part (from 1)
/// when a part is not convex.
Mesh OuterSurfaceOfConvexUnion(const Mesh& mesh);

} // namespace sonotouch
