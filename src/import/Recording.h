#pragma once

#include "platform/hands/Bones.h"

#include <glm/glm.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace sonotouch {

/// One hand in one recorded frame, in world axes (x right, y up, z forward) and metres, before
/// the missing bones are made up. `given` marks the bones the recording holds.
struct RecordedHand {
    bool present = false;
    float confidence = 0.0f; // 0 … 1
    std::array<glm::vec3, kBoneCount> bones{};
    std::array<bool, kBoneCount> given{};
    /// The recording's own palm direction (wrist toward fingers) and palm normal (out of the
    /// palm), when it has them; otherwise they are taken from the joints.
    std::optional<glm::vec3> direction;
    std::optional<glm::vec3> palmNormal;
    /// Where the hand sits in the source file, for messages ("a.json: /frames/3/hands/0").
    std::string where;
};

/// One recorded frame: its time (seconds from the recording's first frame) and both hands,
/// index HandSide.
struct RecordedFrame {
    double t = 0.0;
    std::array<RecordedHand, 2> hands;
};

/// Takes a recording's frames one at a time, in time order, as a reader reads them: a
/// recording of any length is read in the same memory. The sink may change the frame.
using FrameSink = std::function<void(RecordedFrame&)>;

/// Where a recording's axes and units differ from the world's: world = scale · (x, y, z·zSign).
struct SourceAxes {
    float scale = 1.0f; // to metres
    float zSign = 1.0f; // -1 where z points toward the user
    glm::vec3 Point(glm::vec3 p) const { return scale * glm::vec3(p.x, p.y, zSign * p.z); }
    glm::vec3 Direction(glm::vec3 d) const { return glm::vec3(d.x, d.y, zSign * d.z); }
};

} // namespace sonotouch
