#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <span>

namespace sonotouch {

class GameObject;

/// Largest distance the vertex query reports; also its result for a mesh without vertices.
inline constexpr float kNoVertexDistance = 10000.0f;
inline constexpr float kNoVertexDistanceSquared = kNoVertexDistance * kNoVertexDistance;

/// Distance (world units) from `point` to the nearest of `vertices` placed at
/// position + rotation · (scale ∘ v); kNoVertexDistance when there are none or all are farther.
/// `rotation` is normalised first. Vertices or a point that are not finite never win.
float NearestVertexDistance(std::span<const glm::vec3> vertices, glm::vec3 position, glm::quat rotation,
                            glm::vec3 scale, glm::vec3 point);

/// `point` in the mesh's frame before scaling: rotation⁻¹ · (point − position), `rotation`
/// normalised first. Every nearest-vertex query measures from this point.
glm::vec3 UnscaledModelPoint(glm::vec3 position, glm::quat rotation, glm::vec3 point);

/// Smallest of `best` and the squared distances |scale ∘ v − q| over `vertices`, each
/// evaluated as ((dx·dx + dy·dy) + dz·dz) with dx = v.x·scale.x − q.x; NaN never wins. Every
/// nearest-vertex query takes its distances from here, so all give the same bits.
float MinScaledDistanceSquared(std::span<const glm::vec3> vertices, glm::vec3 scale, glm::vec3 q, float best);

/// The distance reported for a smallest squared distance: its root, kNoVertexDistance when
/// it is not below the cap's square.
float CappedVertexDistance(float bestSquared);

/// Distance (metres) from `point` to the nearest vertex of the shape's mesh filter mesh, placed
/// with the shape's world position, world rotation and local scale as they are now. Throws
/// NullReferenceError when the shape has no mesh filter or the filter no mesh.
float Mesh_distance_vertices(const GameObject& shape, glm::vec3 point);

} // namespace sonotouch
