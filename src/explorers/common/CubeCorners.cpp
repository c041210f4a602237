/*
 * Computes a box collider's world-space corners with one routine; the two corner orders differ
 * only in their sign table.
 */
#include "explorers/common/CubeCorners.h"

#include "platform/scene/BoxCollider.h"
#include "platform/scene/Transform.h"

namespace sonotouch {

namespace {

std::vector<glm::vec3> Corners(const BoxCollider& box, const std::array<glm::vec3, 8>& signs) {
    std::vector<glm::vec3> out;
    out.reserve(signs.size());
    const Transform& t = box.transform();
    // Sign times half the size leads from the centre to a corner: centre 0, size 2 and sign -1
    // give -1 on that axis.
    for (const glm::vec3& sign : signs) out.push_back(t.TransformPoint(box.center + sign * box.size * 0.5f));
    return out;
}

} // namespace

std::vector<glm::vec3> DiagonalCorners(const BoxCollider& box) { return Corners(box, kDiagonalCornerSigns); }

std::vector<glm::vec3> RingCorners(const BoxCollider& box) { return Corners(box, kRingCornerSigns); }

} // namespace sonotouch
