#pragma once

#include "core/HandRig.h"
#include "explorers/common/Explorer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

#include <array>
#include <vector>

namespace sonotouch {

/// One hand's nearest cube corner: index -1 and distance 10000 until a corner is nearer.
struct NearestCorner {
    int index = -1;
    float distance = 10000.0f;
};
using NearestCorners = HandPair<NearestCorner>; // index HandSide

/// Nearest of the eight corners to `p`; strict comparison, so the lower index wins ties.
/// IndexError when `vertices` holds fewer than eight corners.
NearestCorner NearestCornerOf(glm::vec3 p, const std::vector<glm::vec3>& vertices);

/// Both index tips' nearest corners, left hand first.
NearestCorners SearchDiagonal(const SkeletonArray& m_skeletons, const std::vector<glm::vec3>& vertices);

/// Both tips nearer than `threshold` (compared in double) to corners at the two ends of a
/// space diagonal (indices 4 apart in the diagonal corner order).
bool DiagonalHolds(const NearestCorners& n, double threshold);

/// The diagonal check: while it holds, both touch sources stop, the check sound is started
/// every frame (no is-playing test) and the shape turns yellow; otherwise the check sound
/// stops (unless `stopCheckWhenNot` is false). Returns whether it held.
struct DiagonalCheck {
    const std::vector<glm::vec3>* vertices = nullptr;
    PerHand<const Ref<AudioSource>> touch{};
    const Ref<AudioSource>* check = nullptr;
    const Ref<Renderer>* renderer = nullptr;
    double threshold = 0.0; // metres
    bool stopCheckWhenNot = true;

    bool Run(const SkeletonArray& m_skeletons) const;
};

} // namespace sonotouch
