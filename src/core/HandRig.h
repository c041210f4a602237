#pragma once

#include "core/BoneId.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/hands/TrackedHand.h"
#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

#include <array>
#include <optional>

namespace sonotouch {

class Collider;
class Scene;

using HandArray = HandPair<Ref<TrackedHand>>;
using SkeletonArray = HandPair<Ref<HandSkeleton>>;

/// Binds the two tracked hands: fills `m_hands` (left, right), then `m_skeletons`.
/// A missing hand object ends the binding with NullReferenceError at that point.
void BindHandRig(Scene& scene, HandArray& m_hands, SkeletonArray& m_skeletons);
/// Only the hand components (the hull helpers and hand probes need no skeletons).
void BindHands(Scene& scene, HandArray& m_hands);

/// World position of bone `id` of a skeleton; IndexError when the bone list is shorter.
glm::vec3 BoneWorldPosition(const Ref<HandSkeleton>& skeleton, int id);
bool IsConfident(const Ref<HandSkeleton>& skeleton);
int BoneCount(const Ref<HandSkeleton>& skeleton);
bool IsPinching(const Ref<TrackedHand>& hand, int finger);

/// Readiness gates of the per-frame steps.
bool BothConfident(const SkeletonArray& m_skeletons);
/// Each bone list exactly 24 bones; confidence is not tested. NullReferenceError naming the
/// field when a skeleton is not bound.
bool RigReady(const SkeletonArray& m_skeletons);

/// Bone id of a collider named bone + "_CapsuleCollider", or -1 without the marker.
/// FormatError when the rest of the name is no bone name (even outside both hands).
int CapsuleBone(const Collider& collider);
/// Which hand's subtree holds the collider: kLeft, kRight (left tested first) or none.
std::optional<HandSide> ColliderHand(const Collider& collider, const HandArray& m_hands);

/// The three variants of the collider-to-hand conversion.
ContactId BoneContactId(const Collider& collider, const HandArray& m_hands);
std::optional<HandSide> IndexKnuckleHand(const Collider& collider, const HandArray& m_hands);
std::optional<HandSide> AnyBoneHand(const Collider& collider, const HandArray& m_hands);

/// Hand distance: from `start`, for every bone of the list in order, the distance to the
/// collider's closest point when strictly smaller; 0 as soon as a bone is inside.
float HandDistance(const Ref<HandSkeleton>& skeleton, const Collider& collider, float start);

} // namespace sonotouch
