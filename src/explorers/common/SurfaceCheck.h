#pragma once

#include "core/HandRig.h"
#include "explorers/common/Explorer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

#include <array>

namespace sonotouch {

/// Largest distance of a hand's surface probes (five fingertips, then the wrist) from the
/// sphere of radius scale / 2 about `center`: max |scale × 0.5 − |p − center||, single
/// precision. IndexError when the bone list is too short for a probe.
float SurfaceDeviation(const Ref<HandSkeleton>& skeleton, glm::vec3 center, float scale);

/// Both hands' largest deviations below `tolerance`, each widened to double first.
bool SurfaceHolds(std::array<float, 2> deviations, double tolerance);

/// The two-hand surface check: every probe of both hands within `tolerance` (5 cm unless the
/// condition says otherwise) of the sphere of radius scale / 2 about `center` (a sphere also
/// for shapes that are not one). Holding: both touch
/// sources stop, the check sound is started every frame (no is-playing test), the shape turns
/// yellow; not holding: the check sound stops, unless `stopCheckWhenNot` is false. Returns
/// whether it held. The views point at the condition's own fields.
struct SurfaceCheck {
    static constexpr double kTolerance = 0.05;

    const glm::vec3* center = nullptr;
    const float* scale = nullptr;
    PerHand<const Ref<AudioSource>> touch{};
    const Ref<AudioSource>* check = nullptr;
    const Ref<Renderer>* renderer = nullptr;
    bool stopCheckWhenNot = true;
    double tolerance = kTolerance; // metres

    bool Run(const SkeletonArray& m_skeletons) const;
};

} // namespace sonotouch
