#pragma once

#include "platform/assets/Mesh.h"

#include <glm/glm.hpp>

#include <string>
#include <vector>

namespace sonotouch::shapes {

/// Appends `part` to `into` (a union of closed parts; the winding number handles the overlap).
void Append(Mesh& into, const Mesh& part);

/// Axis-aligned box from min to max corner, wound outward.
Mesh Box(glm::vec3 min, glm::vec3 max);

/// Ellipsoid about `centre` with radii `r`, `segments` around y and `rings` from pole to pole.
Mesh Ellipsoid(glm::vec3 centre, glm::vec3 r, int segments, int rings);

/// Closed frustum from p0 (radius r0) to p1 (radius r1, 0 for a cone with apex p1), `segments`
/// around its axis, capped at both ends.
Mesh Frustum(glm::vec3 p0, float r0, glm::vec3 p1, float r1, int segments);

/// Square pyramid: base side `side` at y = -height/2, apex at y = +height/2. Vertex order is
/// apex, then the base corners (+x,+z), (+x,-z), (-x,-z), (-x,+z).
Mesh Pyramid(float side, float height);

/// Hammer as one closed surface: a box head on a square handle, bounds centred on the origin.
Mesh Hammer();
Mesh HammerHead();
Mesh HammerHandle();

/// Animal figure parts, in one frame, bounds of the whole centred on the origin.
struct Animal {
    Mesh whole, feet, tail, ears;
};
Animal MakeAnimal();

/// Moves every vertex by `offset`.
void Translate(Mesh& m, glm::vec3 offset);

/// OBJ text: "v x y z" lines then 1-based "f a b c" lines.
std::string ObjText(const Mesh& m, const std::string& comment);

} // namespace sonotouch::shapes
