#pragma once

#include "platform/hands/Bones.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"

#include <glm/glm.hpp>

#include <array>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace sonotouch {

class Transform;

/// The points of a hand hands.csv gives: the wrist, then the five fingertips.
inline constexpr int kHandPoints = 6;
/// Their names as hands.csv writes them, in that order.
inline constexpr const char* kHandPointNames[kHandPoints] = {"wrist", "thumb", "index", "middle", "ring", "pinky"};

/// The nearest surface of a set of colliders to a point.
struct SurfaceDistance {
    float distance = 0.0f; ///< metres, negative inside
    const Collider* collider = nullptr;
};

/// Bounds of some points' signed distances to mesh colliders, carried from frame to frame (the
/// fingertips of a hand, the middles of its capsules). A signed distance changes by no more
/// than its point moves, so a point that was far from a mesh that stands still need not be
/// measured again to know that it is still not near (meshes are what a measure costs;
/// primitives are measured every time). A mesh that moved or whose mesh or convex setting
/// changed starts without bounds. One per hand and set of points; main thread.
class SurfaceBounds {
public:
    explicit SurfaceBounds(int points = kFingerCount) : m_points(points) {}
    /// The colliders of this frame, in the order the other calls name them by index: finds
    /// each mesh's bounds, emptied where the mesh moved or changed since.
    void Prepare(std::span<const Collider* const> colliders);
    /// Whether collider `index` of the prepared ones has bounds (it is a mesh).
    bool Tracks(std::size_t index) const { return index < m_current.size() && m_current[index] >= 0; }
    /// A lower bound of the signed distance from `p`, where point `point` is now, to collider
    /// `index`; minus infinity when none is known.
    float LowerBound(int point, std::size_t index, glm::vec3 p) const;
    /// An upper bound of the distance from `p` to the surface (unsigned), from the last exact
    /// measure of the point; infinity when none is known. A search up to it finds the surface.
    float UpperBound(int point, std::size_t index, glm::vec3 p) const;
    /// Whether `p` surely lies inside collider `index` (negative signed distance): the last
    /// exact measure was inside by more than the point moved since. A lower bound above 0
    /// shows it surely outside.
    bool SurelyInside(int point, std::size_t index, glm::vec3 p) const;
    /// A measure found the signed distance from `p` to collider `index` at least `atLeast`,
    /// or, when `exact`, just that.
    void Learn(int point, std::size_t index, glm::vec3 p, float atLeast, bool exact);

private:
    struct Entry {
        const Collider* collider = nullptr;
        unsigned transformVersion = 0;
        const void* mesh = nullptr;
        unsigned meshVersion = 0;
        bool convex = false;
        std::vector<glm::vec3> at;
        std::vector<float> bound;
        std::vector<glm::vec3> exactAt;
        std::vector<float> exact; // unsigned; infinity when unknown
        std::vector<bool> inside; // the exact measure was negative
    };
    const Entry* Slot(int point, std::size_t index) const;
    int m_points;
    std::vector<Entry> m_entries;
    std::vector<std::ptrdiff_t> m_current; // entry of each prepared collider; -1 for no mesh
};

/// The smallest signed distance from `p` to the colliders (each collider's own; inside a union
/// of parts it is the depth in the part the point lies deepest in); the first collider wins a
/// tie. Nothing without colliders, or when none is nearer than `below`. Colliders must have a
/// shape (Collider::HasShape). With `bounds` (prepared with these colliders), `p` is tip
/// `tip`, and meshes whose carried bound shows them no nearer than `below` are not measured.
std::optional<SurfaceDistance> NearestSurface(glm::vec3 p, std::span<const Collider* const> colliders,
                                              float below = std::numeric_limits<float>::infinity(),
                                              SurfaceBounds* bounds = nullptr, int tip = 0);

/// Whether any of the capsules that are live (enabled, on an active object, with a shape)
/// meets any of the colliders by the engine's own overlap test (Physics::Overlap: touching
/// counts). With `skipStepPairs`, pairs the trigger step tests itself (a trigger collider and
/// a rigid-body capsule, see StepPair) are left out: the caller takes them from the step.
/// `first`, the capsule most likely to touch, is tried first; `clearance` (one point per
/// capsule) carries how far each capsule's middle was from the non-convex meshes, so that a
/// capsule surely clear of one is not tested against it. Neither changes the answer.
bool AnyOverlap(std::span<const CapsuleCollider* const> capsules, std::span<const Collider* const> colliders,
                bool skipStepPairs = false, const CapsuleCollider* first = nullptr, SurfaceBounds* clearance = nullptr);
/// Whether Physics::StepTriggers tests this pair itself when both are live.
inline bool StepPair(const Collider& shape, const Collider& capsule) { return shape.isTrigger && capsule.rigidbody; }

/// One hand in one frame, as the frame's trigger step finds it (RunRecords::Measure).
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
/// fingertip; not contact. `likelyTip` (the last frame's nearest, say) is measured first, and
/// `bounds` carries what earlier frames found: both make the others cheaper and neither
/// changes the answer.
HandSample MeasureHand(const HandSkeleton& skeleton, std::span<const Collider* const> shape, int likelyTip = 1,
                       SurfaceBounds* bounds = nullptr);

/// The bone capsules of a hand: the capsule colliders under the skeleton's object on objects
/// named after a bone (kCapsuleMarker), in scene order.
std::vector<const CapsuleCollider*> HandCapsules(const HandSkeleton& skeleton);

} // namespace sonotouch
