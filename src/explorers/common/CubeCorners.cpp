#include "explorers/common/CubeCorners.h"

#include "platform/Collider.h"
#include "platform/GameObject.h"

namespace sonotouch {

std::vector<glm::vec3> DiagonalCorners(const BoxCollider& box) {
    std::vector<glm::vec3> out;
    out.reserve(kDiagonalCornerSigns.size());
    const Transform& t = box.transform();
    for (const glm::vec3& sign : kDiagonalCornerSigns) out.push_back(t.TransformPoint(box.center + sign * box.size * 0.5f));
    return out;
}

} // namespace sonotouch
