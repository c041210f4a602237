#pragma once

#include "platform/Collider.h"

#include <glm/glm.hpp>

#include <array>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace sonotouch {

class HandSkeleton;

/// The points of a hand hands.csv gives: the wrist, then the five fingertips.
inline constexpr int kHandPoints = 6;
/// Their names as hands.csv writes them, in that order.
inline constexpr const char* kHandPointNames[kHandPoints] = {"wrist", "thumb", "index", "middle", "ring", "pinky"};

/// The nearest surface of a set of colliders to a point.
struct SurfaceDistance {
    float distance = 0.0f; ///< metres, negative inside
    const Collider* collider = nullptr;
};

/// The smallest signed distance from `p` to the colliders (each collider's own; inside a union
/// of parts it is the depth in the part the point lies deepest in); the first collider wins a
/// tie. Nothing without colliders, or when none is nearer than `below`. Colliders must have a
/// shape (Collider::HasShape).
std::optional<SurfaceDistance> NearestSurface(glm::vec3 p, std::span<const Collider* const> colliders,
                                              float below = std::numeric_limits<float>::infinity());

/// Whether any of the capsules that are live (enabled, on an active object, with a shape)
/// meets any of the colliders by the engine's own overlap test (Physics::Overlap: touching
/// counts). With `skipStepPairs`, pairs the trigger step tests itself (a trigger collider and
/// a rigid-body capsule, see StepPair) are left out: the caller takes them from the step.
bool AnyOverlap(std::span<const CapsuleCollider* const> capsules, std::span<const Collider* const> colliders,
                bool skipStepPairs = false);
/// Whether Physics::StepTriggers tests this pair itself when both are live.
inline bool StepPair(const Collider& shape, const Collider& capsule) { return shape.isTrigger && capsule.rigidbody; }

/// One hand in one frame, after the frame's components ran.
struct HandSample {
    bool tracked = false;   ///< the skeleton reports its bones (initialised)
    bool confident = false; ///< the skeleton reports high confidence
    /// World positions, metres: the wrist, then thumb to pinky tips; only when tracked.
    std::array<glm::vec3, kHandPoints> points{};
    bool measured = false; ///< tracked, with a shape to measure against
    bool contact = false;  ///< a bone capsule meets the shape (set by the caller: see AnyOverlap)
    int nearestTip = -1;   ///< 0 thumb … 4 pinky (measured only)
    float distance = 0.0f; ///< that fingertip's signed distance to the shape, metres (measured only)
    const Collider* nearestCollider = nullptr;
};

/// Samples `skeleton` against the shape's live colliders: positions and the nearest
/// fingertip; not contact. `likelyTip` (the last frame's nearest, say) is measured first, which
/// makes the others cheaper; it does not change the answer.
HandSample MeasureHand(const HandSkeleton& skeleton, std::span<const Collider* const> shape, int likelyTip = 1);

/// The bone capsules of a hand: the capsule colliders under the skeleton's object on objects
/// named after a bone (kCapsuleMarker), in scene order.
std::vector<const CapsuleCollider*> HandCapsules(const HandSkeleton& skeleton);

} // namespace sonotouch
