#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <span>

namespace sonotouch {

class GameObject;

/// Largest distance the vertex query reports; also its result for a mesh without vertices.
inline constexpr float kNoVertexDistance = 10000.0f;

/// Distance (world units) from `point` to the nearest of `vertices` placed at
/// position + rotation · (scale ∘ v); kNoVertexDistance when there are none or all are farther.
/// `rotation` is normalised first. Vertices or a point that are not finite never win.
float NearestVertexDistance(std::span<const glm::vec3> vertices, glm::vec3 position, glm::quat rotation,
                            glm::vec3 scale, glm::vec3 point);

/// Distance (metres) from `point` to the nearest vertex of the shape's mesh filter mesh, placed
/// with the shape's world position, world rotation and local scale as they are now. Throws
/// NullReferenceError when the shape has no mesh filter or the filter no mesh.
float Mesh_distance_vertices(const GameObject& shape, glm::vec3 point);

} // namespace sonotouch
