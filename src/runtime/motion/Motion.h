#pragma once

#include "platform/hands/Bones.h"
#include "platform/hands/HandPose.h"

#include <glm/glm.hpp>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

/// One whole pose of one hand at time `t`: the hand model's placement plus bone overrides.
struct MotionKeyframe {
    double t = 0.0;                           // seconds
    glm::vec3 wrist{0.0f};                    // world, metres
    glm::vec3 rotation{0.0f};                 // Euler degrees, z then x then y
    float curl = 0.0f;                        // 0 open … 1 fist
    std::map<int, glm::vec3> bones;           // bone id → world position replacing the model's
    bool confident = true;
    bool initialised = true;
    /// The file gives `confident` itself. A hand that is not initialised reports confidence
    /// only then (to run what a confident hand with an empty bone list does); otherwise it
    /// reports none.
    bool confidentGiven = false;
    std::array<bool, kFingerCount> pinch{};   // thumb, index, middle, ring, pinky
    /// KeyframeBones of this keyframe, kept by LoadMotion so sampling does not place the hand again.
    std::optional<std::array<glm::vec3, kBoneCount>> placed;
};

/// A key press at time `t` (seconds), e.g. "space".
struct KeyEvent {
    double t = 0.0;
    std::string key;
};

/// A motion file: both hands' keyframes (in time order) and key presses.
struct MotionFile {
    double duration = 0.0;                              // seconds, > 0
    std::array<std::vector<MotionKeyframe>, 2> hands;   // index HandSide: 0 left, 1 right
    std::vector<KeyEvent> events;
    std::string sha256; // of the file's bytes as read; empty for a motion made in memory
};

/// Reads and checks a motion file (format: docs/motions.md). InputError naming the file, the
/// line and column or the JSON pointer, and what was expected.
MotionFile LoadMotion(const std::string& path);
/// The same; a file that cannot be read at all also names where it was asked for
/// (`namedBy`, e.g. "scenes/a.json: /motion" or "--motion").
MotionFile LoadMotion(const std::string& path, std::string_view namedBy);

/// The point a fraction `u` (0 … 1) of the way from `a` to `b`: exactly `a` at 0 and `b` at 1,
/// and exactly `a` on an axis where a == b, so a held pose stays still.
glm::vec3 LerpPosition(glm::vec3 a, glm::vec3 b, float u);

/// All 24 bone positions of one keyframe: the hand model with the keyframe's overrides.
std::array<glm::vec3, kBoneCount> KeyframeBones(const MotionKeyframe& key, int side);

/// The pose of hand `side` (0 left, 1 right) at time `t` seconds: bone positions linear
/// between keyframes and held outside them; flags and pinch from the latest keyframe at or
/// before `t` (the first before it). Not initialised: confident only when the keyframe gives
/// it explicitly (MotionKeyframe::confidentGiven). No keyframes: not initialised, not confident.
/// IndexError for another side, std::invalid_argument for a NaN time.
HandPose SampleHand(const MotionFile& motion, int side, double t);

/// Keys pressed in frame `frame` at `fps`: events with (frame − 1)/fps < t ≤ frame/fps;
/// frame 0 takes t ≤ 0. Negative frames give none; std::invalid_argument unless fps > 0.
std::set<std::string> KeysDown(const MotionFile& motion, int frame, double fps);

} // namespace sonotouch
