/*
 * Supplies the defaults that shape colliders inherit: the shared settings are visited here, and
 * distances reduce to ClosestPoint unless a shape overrides them.
 */
#include "platform/scene/Collider.h"

#include "platform/scene/FieldVisitor.h"

#include <glm/glm.hpp>

namespace sonotouch {

void Collider::ReflectBase(FieldVisitor& v) {
    v.Field("isTrigger", isTrigger);
    v.Field("enabled", enabled);
    v.Field("rigidbody", rigidbody);
}

void Collider::Reflect(FieldVisitor& v) { ReflectBase(v); }

void Collider::SignedDistances(std::span<const glm::vec3> points, std::span<float> out) const {
    for (std::size_t i = 0; i < points.size() && i < out.size(); ++i) out[i] = SignedDistance(points[i]);
}

float Collider::SignedDistanceBelow(glm::vec3 worldPoint, float /*below*/) const {
    // The full distance is a valid answer for any `below`, so the bound goes unused.
    return glm::length(worldPoint - ClosestPoint(worldPoint));
}

} // namespace sonotouch
