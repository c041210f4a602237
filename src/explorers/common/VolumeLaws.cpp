/*
 * Maps signed distances to volumes with exponential and fourth-root curves, computed mainly in
 * double and mostly narrowed to float on return.
 */
#include "explorers/common/VolumeLaws.h"
#include "platform/math/PortableMath.h"

#include <algorithm>
#include <cmath>

namespace sonotouch {

namespace {
// 0.05^(1/4) = 0.47287: the roots' offsets make the laws start at their top value.
constexpr double kRootOffset = 0.05;
constexpr double kRootTop = 1.47287;
// At 0.5 m the term is 0.05 + 4.656 = 4.706, whose fourth root is about 1.47287, so guidance fades
// to zero there.
constexpr double kRootSlope = 9.312;
constexpr double kRootFeatureTop = 1.87287;
} // namespace

float ExpTipVolume(float x, float min_inner_dis) {
    if (x > 0.0f) return 0.0f;
    return static_cast<float>(0.8 / pmath::Exp(500.0 * x / min_inner_dis));
}

float ExpGuideVolume(float m) { return static_cast<float>(pmath::Exp(-10.0 * m)); }

float ExpFeatureVolume(float x, float area) {
    return static_cast<float>(0.4 + 0.6 * pmath::Exp(-5.0 * x / area));
}

float RootTouchVolume(float m, float min_inner_dis) {
    // Both distances are negative inside, so their ratio is positive; a ratio of 0.01 gives depth
    // 4.656 and volume 0.2.
    const double depth = static_cast<double>(m) / min_inner_dis * 50.0 * kRootSlope;
    return static_cast<float>(0.2 + 0.8 * (kRootTop - pmath::Pow(kRootOffset + depth, 0.25)));
}

float RootFeatureVolume(float x) {
    const double v = 0.5 * (kRootFeatureTop - pmath::Pow(kRootOffset + x * 25.0 * kRootSlope, 0.25));
    // The curve falls below zero from about 5.3 cm, hence the clamp.
    return static_cast<float>(std::max(0.0, v));
}

double RootGuideVolume(float m) { return kRootTop - pmath::Pow(kRootOffset + kRootSlope * m, 0.25); }

float HullGuideVolume(float d) {
    if (!(d < static_cast<float>(kGuideRange))) return 0.0f;
    const float inner = 0.05f + 9.312f * d;
    return static_cast<float>(1.4728699922561646 - pmath::Pow(static_cast<double>(inner), 0.25));
}

} // namespace sonotouch
