#pragma once

#include "geometry/SharpFeatures.h"

#include <glm/glm.hpp>

#include <iosfwd>
#include <vector>

namespace sonotouch {

class Mesh;

/// One sharp edge, model frame.
struct SharpEdge {
    glm::vec3 a{0.0f}, b{0.0f};
};

/// Sharp edges and corners of a mesh, model frame, in the mesh's vertex and edge order.
struct SharpFeatures {
    std::vector<SharpEdge> edges;
    std::vector<glm::vec3> corners;
};

inline constexpr float kDefaultSharpAngleDegrees = 30.0f;

/// Sharp features after joining vertices at the same position: an edge is sharp when the angle
/// between its two faces' normals exceeds `angleDegrees`, or when it has one face (an open
/// border) or more than two (a seam); a corner is a vertex with three or more sharp edges.
/// Features lying inside another closed part of the mesh (winding number above 1, as where
/// overlapping parts are merged) are left out. Degenerate triangles count for nothing.
SharpFeatures ExtractSharpFeatures(const Mesh& mesh, float angleDegrees = kDefaultSharpAngleDegrees);

/// The x-and-z mirror the feature readers undo: (-x, y, -z).
inline glm::vec3 MirrorXZ(glm::vec3 p) { return {-p.x, p.y, -p.z}; }

/// Corner text: one "x y z" line per corner, each point mirrored as the reader that loads it
/// mirrors (x and z for the distance-field conditions, x alone for the collider ones).
void WriteCorners(std::ostream& out, const std::vector<glm::vec3>& corners, Mirror mirror = Mirror::XZ);

/// Edge text: one "x0 y0 z0 x1 y1 z1" line per edge, both ends mirrored as WriteCorners does.
void WriteEdges(std::ostream& out, const std::vector<SharpEdge>& edges, Mirror mirror = Mirror::XZ);

} // namespace sonotouch
