/*
 * Tests whether both hands lie on a sphere by their worst probe, then passes the verdict to the
 * shared sound and colour response.
 */
#include "explorers/common/SurfaceCheck.h"

#include "core/BoneId.h"
#include "explorers/common/CheckResponse.h"

#include <algorithm>
#include <cmath>

namespace sonotouch {

float SurfaceDeviation(const Ref<HandSkeleton>& skeleton, glm::vec3 center, float scale) {
    float largest = 0.0f;
    for (int id : kSurfaceProbes) {
        const glm::vec3 p = BoneWorldPosition(skeleton, id);
        const float d = std::abs(scale * 0.5f - glm::length(p - center));
        // Without this return max would drop the NaN, since comparing with it is false.
        if (std::isnan(d)) return d; // a probe nowhere is on no surface
        largest = std::max(largest, d);
    }
    return largest;
}

bool SurfaceHolds(std::array<float, 2> deviations, double tolerance) {
    for (float d : deviations) {
        // The float 0.05 widens to slightly above the double 0.05, so it fails that tolerance.
        if (!(static_cast<double>(d) < tolerance)) return false;
    }
    return true;
}

bool SurfaceCheck::Run(const SkeletonArray& m_skeletons) const {
    HandPair<float> deviations{};
    for (HandSide h : {kLeft, kRight}) deviations[h] = SurfaceDeviation(m_skeletons[h], *center, *scale);
    const bool holds = SurfaceHolds(deviations, tolerance);
    RespondToCheck(holds, touch, *check, *renderer, stopCheckWhenNot);
    return holds;
}

} // namespace sonotouch
