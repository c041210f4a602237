#pragma once

#include "core/BoneId.h"
#include "core/HandRig.h"
#include "platform/Audio.h"
#include "platform/Ref.h"

#include <glm/glm.hpp>

#include <array>
#include <vector>

namespace sonotouch {

class BoxCollider;
class Renderer;

/// Sign pattern of corner k in the diagonal corner order: corners k and k + 4 are the ends
/// of one space diagonal (they differ in all three signs).
inline constexpr std::array<glm::vec3, 8> kDiagonalCornerSigns = {{
    {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1},
}};

/// The box collider's eight corners in diagonal corner order, transformed once to world
/// coordinates with the full pose of the collider's object.
std::vector<glm::vec3> DiagonalCorners(const BoxCollider& box);

/// Nearest corner of each index tip; strict comparisons, so the lower index wins ties.
struct NearestCornerPair {
    int iL = -1;
    int iR = -1;
    float dL = 10000.0f;
    float dR = 10000.0f;
};
NearestCornerPair NearestCorners(glm::vec3 left, glm::vec3 right, const std::vector<glm::vec3>& vertices);

/// Both tips nearer than `threshold` (compared in double) to corners at the two ends of a
/// space diagonal.
bool DiagonalHolds(const NearestCornerPair& n, double threshold);

/// The corner search with both skeletons' index tips.
NearestCornerPair SearchDiagonal(const SkeletonArray& m_skeletons, const std::vector<glm::vec3>& vertices);

/// The staying-flag touch: per bone flags, the hand's touch source started on the first enter
/// and stopped on the last leave, the cube blue (left) or red (right), else white.
void StayingFlagEnter(ContactId c, std::vector<float>& m_isStaying_l, std::vector<float>& m_isStaying_r,
                      const Ref<AudioSource>& left, const Ref<AudioSource>& right, const Ref<Renderer>& renderer);
void StayingFlagLeave(ContactId c, std::vector<float>& m_isStaying_l, std::vector<float>& m_isStaying_r,
                      const Ref<AudioSource>& left, const Ref<AudioSource>& right, const Ref<Renderer>& renderer);

/// Sum of a hand's staying flags (any bone inside when not 0).
float FlagSum(const std::vector<float>& flags);

} // namespace sonotouch
