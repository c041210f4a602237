/*
 * Turns hand bone positions and contacts into two kinds of touch on a box: both index tips at
 * opposite corners, and single bones entering or leaving. For the first, corners built in a fixed
 * order go through the nearest-corner search, and its result is tested against a threshold. For
 * the second, enter and leave share one flag list per hand, held by the caller, and drive that
 * hand's sound and the colour.
 */
#include "explorers/primitive/TriggerCube.h"

#include "core/Colors.h"
#include "platform/Collider.h"
#include "platform/Errors.h"
#include "platform/GameObject.h"

#include <cstdlib>
#include <numeric>

namespace sonotouch {

std::vector<glm::vec3> DiagonalCorners(const BoxCollider& box) {
    std::vector<glm::vec3> out;
    out.reserve(kDiagonalCornerSigns.size());
    const Transform& t = box.transform();
    for (const glm::vec3& sign : kDiagonalCornerSigns) out.push_back(t.TransformPoint(box.center + sign * box.size * 0.5f));
    return out;
}

NearestCornerPair NearestCorners(glm::vec3 left, glm::vec3 right, const std::vector<glm::vec3>& vertices) {
    NearestCornerPair n;
    // Needs at least eight vertices; a tip 10000 or more from all of them keeps index -1.
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 v = At(vertices, k, "vertices");
        const float r = glm::length(right - v);
        if (r < n.dR) {
            n.iR = k;
            n.dR = r;
        }
        const float l = glm::length(left - v);
        if (l < n.dL) {
            n.iL = k;
            n.dL = l;
        }
    }
    return n;
}

bool DiagonalHolds(const NearestCornerPair& n, double threshold) {
    // Corners 1 and 5 differ by 4 and pass; both tips at one corner give 0 and fail.
    return static_cast<double>(n.dR) < threshold && static_cast<double>(n.dL) < threshold && std::abs(n.iR - n.iL) == 4;
}

NearestCornerPair SearchDiagonal(const SkeletonArray& m_skeletons, const std::vector<glm::vec3>& vertices) {
    const glm::vec3 left = BoneWorldPosition(m_skeletons[kLeft], kDiagonalPointer);
    const glm::vec3 right = BoneWorldPosition(m_skeletons[kRight], kDiagonalPointer);
    return NearestCorners(left, right, vertices);
}

float FlagSum(const std::vector<float>& flags) { return std::accumulate(flags.begin(), flags.end(), 0.0f); }

void StayingFlagEnter(ContactId c, std::vector<float>& m_isStaying_l, std::vector<float>& m_isStaying_r,
                      const Ref<AudioSource>& left, const Ref<AudioSource>& right, const Ref<Renderer>& renderer) {
    if (c == -1) return;
    // Right-hand ids follow the left ones, so id kBoneCount is right flag 0.
    if (c < kBoneCount) {
        At(m_isStaying_l, c, "m_isStaying_l") = 1.0f;
        SetColor(renderer, colors::kBlue);
        // Further bones of the same hand must not restart a sound already playing.
        if (!left->isPlaying()) left->Play();
    } else {
        At(m_isStaying_r, c - kBoneCount, "m_isStaying_r") = 1.0f;
        SetColor(renderer, colors::kRed);
        if (!right->isPlaying()) right->Play();
    }
}

void StayingFlagLeave(ContactId c, std::vector<float>& m_isStaying_l, std::vector<float>& m_isStaying_r,
                      const Ref<AudioSource>& left, const Ref<AudioSource>& right, const Ref<Renderer>& renderer) {
    if (c == -1) return;
    if (c < kBoneCount) {
        At(m_isStaying_l, c, "m_isStaying_l") = 0.0f;
        // The flag is cleared first, so the sum counts only bones still inside: with two in, the
        // first leave gives 1 and the sound goes on.
        if (left->isPlaying() && FlagSum(m_isStaying_l) < 1.0f) {
            left->Stop();
            SetColor(renderer, right->isPlaying() ? colors::kRed : colors::kWhite);
        }
    } else {
        At(m_isStaying_r, c - kBoneCount, "m_isStaying_r") = 0.0f;
        if (right->isPlaying() && FlagSum(m_isStaying_r) < 1.0f) {
            right->Stop();
            SetColor(renderer, left->isPlaying() ? colors::kBlue : colors::kWhite);
        }
    }
}

} // namespace sonotouch
