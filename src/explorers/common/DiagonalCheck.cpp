/*
 * Tests whether the two index tips are at opposite ends of a cube diagonal. Both tips are read
 * before either is matched to its nearest corner, and the result then drives the sounds and
 * colour. The vertices must be in diagonal order, since in ring order indices 4 apart are corners
 * one above the other.
 */
#include "explorers/common/DiagonalCheck.h"

#include "core/BoneId.h"
#include "explorers/common/CheckResponse.h"
#include "platform/base/Errors.h"

#include <cstdlib>

namespace sonotouch {

NearestCorner NearestCornerOf(glm::vec3 p, const std::vector<glm::vec3>& vertices) {
    NearestCorner n;
    for (int k = 0; k < 8; ++k) {
        const float d = glm::length(p - At(vertices, k, "vertices"));
        if (d < n.distance) n = {k, d};
    }
    return n;
}

NearestCorners SearchDiagonal(const SkeletonArray& m_skeletons, const std::vector<glm::vec3>& vertices) {
    HandPair<glm::vec3> tips{};
    for (HandSide h : {kLeft, kRight}) tips[h] = BoneWorldPosition(m_skeletons[h], kDiagonalPointer);
    NearestCorners n;
    for (HandSide h : {kLeft, kRight}) n[h] = NearestCornerOf(tips[h], vertices);
    return n;
}

bool DiagonalHolds(const NearestCorners& n, double threshold) {
    for (const NearestCorner& c : n) {
        if (!(static_cast<double>(c.distance) < threshold)) return false;
    }
    // Corners 1 and 5 differ by 4 and hold; 3 and 5 differ by 2 and do not.
    return std::abs(n[kRight].index - n[kLeft].index) == 4;
}

bool DiagonalCheck::Run(const SkeletonArray& m_skeletons) const {
    const bool holds = DiagonalHolds(SearchDiagonal(m_skeletons, *vertices), threshold);
    RespondToCheck(holds, touch, *check, *renderer, stopCheckWhenNot);
    return holds;
}

} // namespace sonotouch
