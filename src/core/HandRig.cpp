#include "core/HandRig.h"

#include "core/SceneNames.h"
#include "platform/base/Errors.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SphereCollider.h"
#include "platform/scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sonotouch {

namespace {

GameObject& FindHandObject(Scene& scene, const char* path) {
    GameObject* o = scene.Find(path);
    if (o == nullptr) throw NullReferenceError(std::string("scene object \"") + path + "\" not found");
    return *o;
}

} // namespace

void BindHands(Scene& scene, HandArray& m_hands) {
    m_hands[kLeft] = FindHandObject(scene, names::kLeftHand).GetComponent<TrackedHand>();
    m_hands[kRight] = FindHandObject(scene, names::kRightHand).GetComponent<TrackedHand>();
}

void BindHandRig(Scene& scene, HandArray& m_hands, SkeletonArray& m_skeletons) {
    BindHands(scene, m_hands);
    m_skeletons[kLeft] = FindHandObject(scene, names::kLeftHand).GetComponent<HandSkeleton>();
    m_skeletons[kRight] = FindHandObject(scene, names::kRightHand).GetComponent<HandSkeleton>();
}

glm::vec3 BoneWorldPosition(const Ref<HandSkeleton>& skeleton, int id) {
    const HandBone& bone = At(skeleton->bones(), id, "bone list");
    if (bone.transform == nullptr) throw NullReferenceError("bone " + std::to_string(id) + " has no transform");
    // The skeleton's list holds its own bones in order: the position taken once this pose.
    return skeleton->BonePosition(bone.id);
}

bool IsConfident(const Ref<HandSkeleton>& skeleton) { return skeleton->IsDataHighConfidence(); }

int BoneCount(const Ref<HandSkeleton>& skeleton) { return skeleton->boneCount(); }

bool IsPinching(const Ref<TrackedHand>& hand, int finger) { return hand->GetFingerIsPinching(finger); }

bool BothConfident(const SkeletonArray& m_skeletons) {
    return IsConfident(m_skeletons[kLeft]) && IsConfident(m_skeletons[kRight]);
}

bool RigReady(const SkeletonArray& m_skeletons) {
    // An unbound skeleton fails the step like any other unset field, it is not "not ready".
    for (const auto& s : m_skeletons) {
        if (s->boneCount() != kBoneCount) return false;
    }
    return true;
}

int CapsuleBone(const Collider& collider) {
    const std::string& n = collider.gameObject().name();
    if (n.find(kCapsuleMarker) == std::string::npos) return -1;
    // The marker may stand anywhere; the bone name is what is left without the last 16 characters.
    return ParseBoneName(std::string_view(n).substr(0, n.size() - kCapsuleMarker.size()));
}

std::optional<HandSide> ColliderHand(const Collider& collider, const HandArray& m_hands) {
    const Transform& t = collider.transform();
    if (t.IsChildOf(m_hands[kLeft]->transform())) return kLeft;
    if (t.IsChildOf(m_hands[kRight]->transform())) return kRight;
    return std::nullopt;
}

ContactId BoneContactId(const Collider& collider, const HandArray& m_hands) {
    const int b = CapsuleBone(collider);
    if (b < 0) return -1;
    const std::optional<HandSide> h = ColliderHand(collider, m_hands);
    if (h == kLeft) return b;
    if (h == kRight) return b + kBoneCount;
    return -1;
}

std::optional<HandSide> IndexKnuckleHand(const Collider& collider, const HandArray& m_hands) {
    const int b = CapsuleBone(collider);
    if (b != kIndexKnuckle) return std::nullopt;
    return ColliderHand(collider, m_hands);
}

std::optional<HandSide> AnyBoneHand(const Collider& collider, const HandArray& m_hands) {
    if (CapsuleBone(collider) < 0) return std::nullopt;
    return ColliderHand(collider, m_hands);
}

namespace {

float LargestAbs(glm::vec3 v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Distance from p to the ball's closest point, as glm::length(ClosestInBall(p, c, r) - p) gives it.
float BallDistance(glm::vec3 p, glm::vec3 c, float r) { return glm::length(SphereCollider::ClosestInBall(p, c, r) - p); }

} // namespace

float HandDistance(const Ref<HandSkeleton>& skeleton, const Collider& collider, float start) {
    const HandSkeleton& s = *skeleton;
    const std::vector<HandBone>& bones = s.bones();
    if (bones.empty()) return start;
    // The list is the skeleton's 24 bones in order: their positions, taken once this pose.
    const BonePositions& world = s.WorldBones();
    float best = start;
    // A sphere is asked once for its world ball instead of once per bone (the same numbers):
    // the guidance conditions measure both hands against spheres every frame.
    if (const SphereCollider* sphere = collider.AsSphere()) {
        glm::vec3 c;
        float r;
        sphere->WorldBall(c, r);
        // A bone whose squared distance to the centre is surely beyond (best + r)² cannot come
        // nearer than best: it is passed over with one dot product. The slack is far above the
        // rounding of either sum, so every bone that could win is measured as before.
        const float size = std::max(LargestAbs(c), r);
        for (const glm::vec3& p : world) {
            const glm::vec3 d = p - c;
            const float reach = best + r + 1e-4f * (1.0f + size + LargestAbs(p));
            if (glm::dot(d, d) > reach * reach) continue; // false for NaN: measured
            const float m = BallDistance(p, c, r);
            if (m < best) best = m;
        }
        return best;
    }
    // A box's closest point lies in its world bounds (to rounding): a bone surely farther from
    // them than the nearest so far is passed over, as for the sphere.
    const BoxCollider* box = collider.AsBox();
    const Bounds bounds = box != nullptr ? box->WorldBounds() : Bounds{};
    const bool boxed = box != nullptr && Finite(bounds.min) && Finite(bounds.max);
    const float size = boxed ? std::max(LargestAbs(bounds.min), LargestAbs(bounds.max)) : 0.0f;
    for (const glm::vec3& p : world) {
        if (boxed) {
            const glm::vec3 gap = glm::max(glm::max(bounds.min - p, p - bounds.max), glm::vec3(0.0f));
            const float reach = best + 1e-4f * (1.0f + size + LargestAbs(p));
            if (glm::dot(gap, gap) > reach * reach) continue; // false for NaN: measured
        }
        const float d = glm::length(collider.ClosestPoint(p) - p);
        if (d < best) best = d;
    }
    return best;
}

} // namespace sonotouch
