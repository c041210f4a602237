#include "import/HandSynthesis.h"

#include <cmath>

namespace sonotouch {

namespace {

constexpr float kTiny = 1e-6f;
constexpr int kWrist = 0;
constexpr int kKnuckles[] = {6, 9, 12, 16}; // Hand_Index1, Middle1, Ring1, Pinky1
// The finger chains whose lengths give the hand's size: index, middle, ring (knuckle → tip).
constexpr int kSizeChains[3][4] = {{6, 7, 8, 20}, {9, 10, 11, 21}, {12, 13, 14, 22}};

const BonePositions& Rest(int side) {
    static const BonePositions left = PlaceHand(0, glm::vec3(0.0f), glm::vec3(0.0f), 0.0f);
    static const BonePositions right = PlaceHand(1, glm::vec3(0.0f), glm::vec3(0.0f), 0.0f);
    return side == 1 ? right : left;
}

std::size_t U(int i) { return static_cast<std::size_t>(i); }

} // namespace

std::optional<HandAxes> AxesFromPalm(glm::vec3 direction, glm::vec3 palmNormal) {
    if (glm::length(direction) < kTiny) return std::nullopt;
    const glm::vec3 z = glm::normalize(direction);
    const glm::vec3 back = -palmNormal - glm::dot(-palmNormal, z) * z;
    if (glm::length(back) < kTiny) return std::nullopt;
    const glm::vec3 y = glm::normalize(back);
    return HandAxes(glm::cross(y, z), y, z);
}

namespace {

/// A frame built from the wrist, the middle knuckle and the index-to-little knuckle line.
std::optional<glm::mat3> KnuckleFrame(int side, const BonePositions& bones) {
    const glm::vec3 along = bones[9] - bones[U(kWrist)];
    if (glm::length(along) < kTiny) return std::nullopt;
    const glm::vec3 z = glm::normalize(along);
    // Index knuckle minus little knuckle points to the thumb: +x for the left hand's model.
    glm::vec3 thumbward = bones[6] - bones[16];
    if (side == 1) thumbward = -thumbward;
    const glm::vec3 x0 = thumbward - glm::dot(thumbward, z) * z;
    if (glm::length(x0) < kTiny) return std::nullopt;
    const glm::vec3 x = glm::normalize(x0);
    return glm::mat3(x, glm::cross(z, x), z);
}

} // namespace

std::optional<HandAxes> AxesFromJoints(int side, const BonePositions& bones, const std::array<bool, kBoneCount>& given) {
    for (int k : {kWrist, 6, 9, 16}) {
        if (!given[U(k)]) return std::nullopt;
    }
    // The same construction on the model at rest, so that a turned model hand gives back
    // exactly its turn: the knuckles are not on the model's axes.
    const auto recorded = KnuckleFrame(side, bones);
    static const auto rest = std::array{*KnuckleFrame(0, Rest(0)), *KnuckleFrame(1, Rest(1))};
    if (!recorded) return std::nullopt;
    return *recorded * glm::transpose(rest[side == 1 ? 1 : 0]);
}

float HandScale(int side, const BonePositions& bones, const std::array<bool, kBoneCount>& given) {
    const BonePositions& rest = Rest(side);
    float recorded = 0.0f;
    float model = 0.0f;
    for (const auto& chain : kSizeChains) {
        for (int i = 0; i + 1 < 4; ++i) {
            const int a = chain[i];
            const int b = chain[i + 1];
            if (!given[U(a)] || !given[U(b)]) continue;
            recorded += glm::length(bones[U(b)] - bones[U(a)]);
            model += glm::length(rest[U(b)] - rest[U(a)]);
        }
    }
    return model > kTiny && recorded > kTiny ? recorded / model : 1.0f;
}

BonePositions SynthesiseBones(int side, const BonePositions& bones, const std::array<bool, kBoneCount>& given,
                              const HandAxes& axes, float scale) {
    const BonePositions& rest = Rest(side);
    glm::vec3 origin(0.0f);
    if (given[U(kWrist)]) {
        origin = bones[U(kWrist)];
    } else {
        // The wrist where the given knuckles say it is, on average.
        int n = 0;
        for (int k : kKnuckles) {
            if (!given[U(k)]) continue;
            origin += bones[U(k)] - scale * (axes * rest[U(k)]);
            ++n;
        }
        if (n > 0) origin /= static_cast<float>(n);
    }
    BonePositions out = bones;
    for (int b = 0; b < kBoneCount; ++b) {
        if (!given[U(b)]) out[U(b)] = origin + scale * (axes * rest[U(b)]);
    }
    return out;
}

} // namespace sonotouch
