#pragma once

// What the collider shapes' queries share: a collider's placement in the world, a usable ray,
// a ray's entry into a ball and the hit it makes. Only the colliders' own sources include it.

#include "platform/scene/Collider.h"

#include <glm/glm.hpp>

#include <cmath>
#include <limits>
#include <optional>

namespace sonotouch::collider_queries {

inline constexpr float kInf = std::numeric_limits<float>::infinity();

inline bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// The ray with a unit direction, or nothing when origin, direction or length are unusable.
inline std::optional<Ray> Usable(const Ray& ray, float maxDistance) {
    if (!Finite(ray.origin) || !Finite(ray.direction) || !(maxDistance >= 0.0f)) return std::nullopt;
    float len = glm::length(ray.direction);
    if (!(len > 0.0f) || !std::isfinite(len)) return std::nullopt;
    return Ray{ray.origin, ray.direction / len};
}

struct Placement {
    glm::mat3 linear;
    glm::vec3 translation;
    glm::vec3 scale; // lengths of the linear part's columns
};

// Out of line: a kept-answer check that calls them on a miss stays small enough to inline into
// every query that makes it.
Placement PlacementOf(const Component& c);
glm::vec3 Apply(const Placement& p, glm::vec3 local);

/// First entry t >= 0 of a ray (unit direction) into a sphere; nothing when the origin is
/// strictly inside or the ray misses.
inline std::optional<float> EnterSphere(glm::vec3 o, glm::vec3 d, glm::vec3 c, float r) {
    glm::vec3 oc = o - c;
    float b = glm::dot(oc, d);
    float cc = glm::dot(oc, oc) - r * r;
    if (cc < 0.0f) return std::nullopt;
    float disc = b * b - cc;
    if (disc < 0.0f) return std::nullopt;
    float t = -b - std::sqrt(disc);
    if (!(t >= 0.0f)) return std::nullopt;
    return t;
}

inline RaycastHit MakeHit(const Collider* c, const Ray& ray, float t, glm::vec3 normal) {
    float len = glm::length(normal);
    return {const_cast<Collider*>(c), ray.origin + ray.direction * t, len > 0.0f ? normal / len : -ray.direction, t};
}

// Radii and heights in local units; beyond this they only make non-finite world bounds.
inline constexpr float kMaxColliderSize = 1e4f;

} // namespace sonotouch::collider_queries
