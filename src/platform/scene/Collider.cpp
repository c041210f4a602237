#include "platform/scene/Collider.h"

#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Transform.h"

#include <glm/glm.hpp>

namespace sonotouch {

void Collider::ReflectBase(FieldVisitor& v) {
    v.Field("isTrigger", isTrigger);
    v.Field("enabled", enabled);
    v.Field("rigidbody", rigidbody);
}

void Collider::Reflect(FieldVisitor& v) { ReflectBase(v); }

float Collider::SignedDistanceBelow(glm::vec3 worldPoint, float /*below*/) const {
    return glm::length(worldPoint - ClosestPoint(worldPoint));
}

bool KeptAnswer::Fresh() const { return valid && version == transform->version(); }

void KeptAnswer::Stamp(const Transform& t) {
    valid = true;
    transform = &t;
    version = t.version();
}

} // namespace sonotouch
