#pragma once

#include "platform/scene/Collider.h"

#include <glm/glm.hpp>

#include <functional>
#include <vector>

namespace sonotouch {

class Physics;

/// A ray cast that returns every hit along the ray within maxDistance, at most one per
/// collider, where the ray enters it from outside. `direction` has unit length.
using RaycastAllFn = std::function<std::vector<RaycastHit>(glm::vec3 origin, glm::vec3 direction, float maxDistance)>;

/// Outside reference point of every inside test (world, metres); must lie outside every shape.
inline constexpr glm::vec3 kInsideTestReference{0.0f, 5.0f, 0.0f};
/// How far past a hit the next cast starts, along the cast direction (metres).
inline constexpr float kCastStepPastHit = 0.001f;

/// Number of times the segment from `from` to `to` enters `other`, found by casting again
/// kCastStepPastHit past each hit; hits on other colliders are ignored. 0 for a null `other`,
/// an empty or non-finite segment. Counting ends after a matching hit whose next cast would
/// not start farther along than the last or would start at or beyond `to`, and after one hit
/// per step length of the segment, so a misbehaving cast cannot loop for ever.
int Cast_Till(const RaycastAllFn& cast, glm::vec3 from, glm::vec3 to, const Collider* other);
int Cast_Till(const Physics& physics, glm::vec3 from, glm::vec3 to, const Collider* other);

/// True when `point` is inside `other` by ray parity: the entries met from kInsideTestReference
/// to the point plus those met from the point back towards it are odd. False for a null `other`.
bool IsInCollider(const RaycastAllFn& cast, const Collider* other, glm::vec3 point);
bool IsInCollider(const Physics& physics, const Collider* other, glm::vec3 point);

} // namespace sonotouch
