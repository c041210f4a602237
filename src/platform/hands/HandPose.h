#pragma once

#include "platform/hands/Bones.h"

#include <glm/glm.hpp>

#include <array>

namespace sonotouch {

/// One tracked hand's state for one frame, as the motion gives it.
struct HandPose {
    bool initialised = true; // false: the skeleton's bone list is empty
    /// What the skeleton reports, even while not initialised: a confident hand with an empty
    /// bone list is a state the conditions' failure rules cover (motions ask for it explicitly).
    bool confident = true;
    std::array<glm::vec3, kBoneCount> bones{}; // world positions, metres
    std::array<bool, kFingerCount> pinch{};    // thumb, index, middle, ring, pinky
};

} // namespace sonotouch
