/*
 * Reads a component's world matrix into a Placement and maps local points to world space with it.
 */
#include "platform/scene/ColliderQueries.h"

#include "platform/scene/Transform.h"

namespace sonotouch::collider_queries {

Placement PlacementOf(const Component& c) {
    const glm::mat4& m = c.transform().localToWorldMatrix();
    Placement p{glm::mat3(m), glm::vec3(m[3]), glm::vec3(0.0f)};
    // Lengths drop the sign: a column (-2, 0, 0) gives scale 2.
    for (int i = 0; i < 3; ++i) p.scale[i] = glm::length(p.linear[i]);
    return p;
}

glm::vec3 Apply(const Placement& p, glm::vec3 local) { return p.linear * local + p.translation; }

} // namespace sonotouch::collider_queries
