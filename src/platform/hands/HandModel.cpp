#include "platform/hands/HandModel.h"

#include "platform/base/Errors.h"
#include "platform/math/Math.h"

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <stdexcept>
#include <string>

namespace sonotouch {

namespace {

// Left-hand layout in the hand frame: x toward the thumb, y the back of the hand, z along the
// fingers; metres. The right hand is its mirror image in x.
constexpr float kRad = 3.14159265358979f / 180.0f;

struct Segment {
    int bone;       // the bone at the end of this segment
    float length;   // metres
    float fistBend; // bend at the joint where the segment starts, degrees at curl 1
};

struct FixedBone {
    int bone;
    glm::vec3 position;
};

// One finger: bones that curl does not move, then a chain of segments bent about one axis.
struct Finger {
    std::array<FixedBone, 2> fixed; // the second is the chain's root; bone -1 leaves it out
    glm::vec3 direction;            // of the straight chain
    glm::vec3 bendToward;           // where curl turns the chain
    std::array<Segment, 3> chain;
};

const glm::vec3 kPalm{0.0f, -1.0f, 0.0f};

const Finger kFingers[] = {
    // thumb: bends less and across the palm
    {{{{2, {0.020f, -0.010f, 0.015f}}, {3, {0.032f, -0.015f, 0.030f}}}},
     {0.478f, -0.130f, 0.869f},
     {-0.447f, -0.894f, 0.0f},
     {{{4, 0.040f, 25.0f}, {5, 0.032f, 40.0f}, {19, 0.028f, 50.0f}}}},
    // index
    {{{{-1, {}}, {6, {0.024f, 0.0f, 0.094f}}}},
     {0.0797f, 0.0f, 0.9968f},
     kPalm,
     {{{7, 0.045f, 85.0f}, {8, 0.026f, 100.0f}, {20, 0.021f, 65.0f}}}},
    // middle
    {{{{-1, {}}, {9, {0.004f, 0.002f, 0.096f}}}},
     {0.0f, 0.0f, 1.0f},
     kPalm,
     {{{10, 0.050f, 85.0f}, {11, 0.030f, 100.0f}, {21, 0.022f, 65.0f}}}},
    // ring
    {{{{-1, {}}, {12, {-0.016f, 0.0f, 0.091f}}}},
     {-0.0797f, 0.0f, 0.9968f},
     kPalm,
     {{{13, 0.046f, 85.0f}, {14, 0.028f, 100.0f}, {22, 0.021f, 65.0f}}}},
    // pinky: its metacarpal is a bone of its own
    {{{{15, {-0.018f, -0.002f, 0.020f}}, {16, {-0.034f, -0.003f, 0.082f}}}},
     {-0.158f, 0.0f, 0.9874f},
     kPalm,
     {{{17, 0.034f, 85.0f}, {18, 0.020f, 100.0f}, {23, 0.019f, 65.0f}}}},
};

const glm::vec3 kForearmStub{0.0f, 0.0f, -0.050f};
constexpr int kMiddleKnuckle = 9;
constexpr float kWristCapsuleReach = 0.8f; // of the way to the middle knuckle: stops at the knuckle cap
constexpr float kTipCapsuleLength = 0.010f;

// Radii: the palm and forearm thick, phalanges thinning toward the tips (adult hand).
constexpr std::array<float, kBoneCount> kRadius = {
    0.020f,                                // wrist root (the palm)
    0.022f,                                // forearm stub
    0.012f,  0.011f,  0.0095f, 0.0085f,    // thumb 0..3
    0.0095f, 0.0085f, 0.0075f,             // index 1..3
    0.0095f, 0.0085f, 0.0075f,             // middle 1..3
    0.0090f, 0.0080f, 0.0070f,             // ring 1..3
    0.0100f, 0.0080f, 0.0070f, 0.0065f,    // pinky 0..3
    0.0075f, 0.0070f, 0.0070f, 0.0065f, 0.0060f, // tips thumb..pinky
};

BonePositions LeftHandLocal(float curl) {
    BonePositions p{};
    p[0] = glm::vec3(0.0f);
    p[1] = kForearmStub;
    for (const Finger& f : kFingers) {
        glm::vec3 at{0.0f};
        for (const FixedBone& b : f.fixed) {
            if (b.bone < 0) continue;
            p[static_cast<std::size_t>(b.bone)] = b.position;
            at = b.position;
        }
        const glm::vec3 dir = glm::normalize(f.direction);
        const glm::vec3 axis = glm::normalize(glm::cross(dir, f.bendToward));
        float bend = 0.0f;
        for (const Segment& s : f.chain) {
            bend += s.fistBend * curl;
            at += s.length * (AngleAxis(bend * kRad, axis) * dir);
            p[static_cast<std::size_t>(s.bone)] = at;
        }
    }
    return p;
}

void CheckBone(int bone, const char* what) {
    if (bone < 0 || bone >= kBoneCount) {
        throw IndexError(std::string(what) + ": bone " + std::to_string(bone) + " outside 0…23");
    }
}

} // namespace

BonePositions PlaceHand(int side, glm::vec3 wrist, glm::vec3 eulerDegrees, float curl) {
    if (!(curl >= 0.0f)) curl = 0.0f; // also NaN
    if (curl > 1.0f) curl = 1.0f;
    const glm::quat rotation = EulerDegrees(eulerDegrees);
    const float mirror = side == 1 ? -1.0f : 1.0f;
    BonePositions p = LeftHandLocal(curl);
    for (glm::vec3& b : p) {
        b.x *= mirror;
        b = wrist + rotation * b;
    }
    return p;
}

BoneSegment CapsuleSegment(const BonePositions& bones, int bone) {
    CheckBone(bone, "CapsuleSegment");
    const auto at = [&](int b) { return bones[static_cast<std::size_t>(b)]; };
    const glm::vec3 p = at(bone);
    if (bone == 0) return {p, p + kWristCapsuleReach * (at(kMiddleKnuckle) - p)};
    if (bone == 1) return {p, at(0)};
    if (bone >= 19) {
        // A tip has no child: its capsule covers the last centimetre before it.
        const glm::vec3 parent = at(BoneParent(bone));
        const glm::vec3 back = parent - p;
        const float length = glm::length(back);
        if (length <= kTipCapsuleLength) return {parent, p};
        return {p + back * (kTipCapsuleLength / length), p};
    }
    // Every other bone has exactly one child; the chains are listed distal-last.
    static const std::array<int, kBoneCount> kChild = [] {
        std::array<int, kBoneCount> child{};
        child.fill(-1);
        for (int c = kBoneCount - 1; c >= 0; --c) {
            const int parent = BoneParent(c);
            if (parent >= 0) child[static_cast<std::size_t>(parent)] = c;
        }
        return child;
    }();
    const int child = kChild[static_cast<std::size_t>(bone)];
    if (child < 0) throw std::logic_error("CapsuleSegment(): bone without a child");
    return {p, at(child)};
}

std::array<BoneSegment, kBoneCount> CapsuleSegments(const BonePositions& bones) {
    std::array<BoneSegment, kBoneCount> segments;
    for (int i = 0; i < kBoneCount; ++i) segments[static_cast<std::size_t>(i)] = CapsuleSegment(bones, i);
    return segments;
}

float BoneCapsuleRadius(int bone) {
    CheckBone(bone, "BoneCapsuleRadius");
    return kRadius[static_cast<std::size_t>(bone)];
}

} // namespace sonotouch
