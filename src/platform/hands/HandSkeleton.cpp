#include "platform/hands/HandSkeleton.h"

#include "platform/hands/HandModel.h"
#include "platform/hands/TrackedHand.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

#include <glm/gtx/quaternion.hpp>

#include <cmath>
#include <limits>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sonotouch {

namespace {

constexpr const char* kBonesName = "Bones";
constexpr const char* kCapsulesName = "Capsules";

// Height of a capsule along its axis: the core plus both caps.
float CapsuleHeight(const BoneSegment& s, float radius) { return glm::length(s.end - s.start) + 2.0f * radius; }

/// Whether a world matrix only turns and moves: unit, perpendicular axes (to float rounding).
bool UnitScale(const glm::mat4& m) {
    constexpr float kSlack = 1e-6f;
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 a(m[i]);
        if (!(std::abs(glm::length(a) - 1.0f) <= kSlack)) return false;
        if (!(std::abs(glm::dot(a, glm::vec3(m[(i + 1) % 3]))) <= kSlack)) return false;
    }
    return true;
}

} // namespace

// A copy starts untracked, unattached, and builds its own bone and capsule objects when added.
HandSkeleton::HandSkeleton(const HandSkeleton& /*other*/) : ComponentOf() {}


float HandSkeleton::CapsuleRadius(int bone) { return BoneCapsuleRadius(bone); }

void HandSkeleton::OnAttach() {
    if (m_bonesRoot != nullptr) throw std::logic_error("HandSkeleton::OnAttach(): attached twice");
    Build();
}

void HandSkeleton::Build() {
    GameObject& self = gameObject();
    // Rest lengths only size the capsules until the first pose arrives.
    const BonePositions rest = PlaceHand(0, glm::vec3(0.0f), glm::vec3(0.0f), 0.0f);

    m_bonesRoot = &self.AddChild(kBonesName);
    for (int i = 0; i < kBoneCount; ++i) {
        GameObject& bone = m_bonesRoot->AddChild(BoneNames()[static_cast<std::size_t>(i)]);
        m_boneTransforms[static_cast<std::size_t>(i)] = &bone.transform();
    }
    m_capsulesRoot = &self.AddChild(kCapsulesName);
    for (int i = 0; i < kBoneCount; ++i) {
        GameObject& holder =
            m_capsulesRoot->AddChild(std::string(BoneNames()[static_cast<std::size_t>(i)]) + std::string(kCapsuleMarker));
        auto& capsule = holder.AddComponent<CapsuleCollider>();
        capsule.rigidbody = true;
        capsule.isTrigger = false;
        capsule.direction = 1;
        capsule.center = glm::vec3(0.0f);
        capsule.radius = CapsuleRadius(i);
        capsule.height = CapsuleHeight(CapsuleSegment(rest, i), capsule.radius);
        capsule.enabled = false; // no data yet
        m_capsules[static_cast<std::size_t>(i)] = &capsule;
        m_capsuleTransforms[static_cast<std::size_t>(i)] = &holder.transform();
    }
}

void HandSkeleton::SilenceCopiedSets() {
    // Copying the hand object also copies the bone and capsule objects of the original after
    // this component built its own; those copies would never move, so they must not collide.
    for (const auto& child : gameObject().children()) {
        GameObject* c = child.get();
        if (c == m_bonesRoot || c == m_capsulesRoot) continue;
        if (c->name() != kBonesName && c->name() != kCapsulesName) continue;
        if (!c->activeSelf()) continue;
        c->SetActive(false);
        for (const auto& grandchild : c->children()) {
            for (Collider* collider : grandchild->GetComponents<Collider>()) collider->enabled = false;
        }
    }
}

void HandSkeleton::ApplyPose(const HandPose& pose) {
    if (m_bonesRoot == nullptr) throw std::logic_error("HandSkeleton::ApplyPose(): the skeleton is not attached");
    SilenceCopiedSets();

    m_initialised = pose.initialised;
    m_confident = pose.confident;
    ++m_poseCount; // unsigned: wraps by definition
    m_posedCapsuleBounds.reset();
    if (m_initialised && StillPosed(pose)) {
        // The same bone positions under unmoved transforms: every bone and capsule already
        // stands where this pose puts it. Only the settings a component may have changed.
        for (int i = 0; i < kBoneCount; ++i) {
            CapsuleCollider& capsule = *m_capsules[static_cast<std::size_t>(i)];
            capsule.height = m_coreLengths[static_cast<std::size_t>(i)] + 2.0f * capsule.radius;
            capsule.enabled = true;
        }
    } else if (m_initialised) {
        // Each bone and capsule is placed in world space under its set's root: the root's
        // inverse is taken once per pose, not once per bone (the same sums as SetPosition and
        // SetPositionAndRotation).
        const glm::mat4& toBones = m_bonesRoot->transform().worldToLocalMatrix();
        for (int i = 0; i < kBoneCount; ++i) {
            m_boneTransforms[static_cast<std::size_t>(i)]->SetLocalPosition(
                TransformPoint(toBones, pose.bones[static_cast<std::size_t>(i)]));
        }
        const Transform& capsulesRoot = m_capsulesRoot->transform();
        const glm::mat4& toCapsules = capsulesRoot.worldToLocalMatrix();
        const glm::quat unturn = glm::inverse(capsulesRoot.rotation());
        // Under parents of unit scale each capsule's world core is the segment it is placed
        // from: the capsule keeps it, and the trigger step builds no matrix for it.
        const bool unitScale = UnitScale(capsulesRoot.localToWorldMatrix());
        // The sums first, for every capsule, then the objects: apart from the stores and calls,
        // each capsule's chain of roots and divisions overlaps the next one's.
        struct Placed {
            glm::vec3 middle;
            glm::quat rotation; // normalized, as SetLocalPositionAndRotation would
            float length;
        };
        std::array<Placed, kBoneCount> placed;
        const std::array<BoneSegment, kBoneCount> segments = CapsuleSegments(pose.bones);
        for (int i = 0; i < kBoneCount; ++i) {
            Placed& c = placed[static_cast<std::size_t>(i)];
            const BoneSegment& s = segments[static_cast<std::size_t>(i)];
            const glm::vec3 along = s.end - s.start;
            c.length = glm::length(along);
            c.middle = TransformPoint(toCapsules, 0.5f * (s.start + s.end));
            if (c.length > 1e-6f) {
                c.rotation = glm::normalize(unturn * glm::rotation(glm::vec3(0.0f, 1.0f, 0.0f), along / c.length));
            }
        }
        Bounds all{glm::vec3(std::numeric_limits<float>::infinity()), glm::vec3(-std::numeric_limits<float>::infinity())};
        for (int i = 0; i < kBoneCount; ++i) {
            const Placed& c = placed[static_cast<std::size_t>(i)];
            CapsuleCollider& capsule = *m_capsules[static_cast<std::size_t>(i)];
            Transform& t = *m_capsuleTransforms[static_cast<std::size_t>(i)];
            // The settings first: the kept segment reads them back, and a read just after
            // the write would wait for it.
            capsule.height = c.length + 2.0f * capsule.radius;
            capsule.enabled = true;
            // A zero-length core has no direction: keep the last rotation.
            if (c.length > 1e-6f) {
                t.SetLocalPositionAndNormalizedRotation(c.middle, c.rotation);
            } else {
                t.SetLocalPosition(c.middle);
            }
            const BoneSegment& s = segments[static_cast<std::size_t>(i)];
            if (unitScale) {
                capsule.KeepWorldSegment(s.start, s.end, capsule.radius);
                const float r = capsule.radius;
                all.min = glm::min(all.min, glm::min(s.start, s.end) - r);
                all.max = glm::max(all.max, glm::max(s.start, s.end) + r);
            }
            m_coreLengths[static_cast<std::size_t>(i)] = c.length;
        }
        // Each capsule's box is its kept segment's, so all of them lie in this one.
        if (unitScale) m_posedCapsuleBounds = all;
        RememberPose(pose);
    } else {
        // Bones stay where they were; the platform reports no list and no contacts.
        for (CapsuleCollider* capsule : m_capsules) capsule->enabled = false;
        m_bones.clear();
    }
    if (m_initialised && m_bones.empty()) {
        m_bones.reserve(kBoneCount);
        for (int i = 0; i < kBoneCount; ++i) m_bones.push_back({i, m_boneTransforms[static_cast<std::size_t>(i)]});
    }

    if (TrackedHand* hand = gameObject().GetComponent<TrackedHand>()) {
        hand->pinch = m_initialised ? pose.pinch : std::array<bool, kFingerCount>{};
    }
}

bool HandSkeleton::StillPosed(const HandPose& pose) const {
    if (!m_posed || std::memcmp(pose.bones.data(), m_posedBones.data(), sizeof m_posedBones) != 0) return false;
    // Anything else that moved a bone, a capsule or one of their parents bumped its version.
    for (int i = 0; i < kBoneCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (m_boneTransforms[k]->version() != m_posedVersions[k]) return false;
        if (m_capsuleTransforms[k]->version() != m_posedVersions[kBoneCount + k]) return false;
    }
    return true;
}

void HandSkeleton::RememberPose(const HandPose& pose) {
    m_posed = true;
    m_posedBones = pose.bones;
    for (int i = 0; i < kBoneCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        m_posedVersions[k] = m_boneTransforms[k]->version();
        m_posedVersions[kBoneCount + k] = m_capsuleTransforms[k]->version();
    }
}

void HandSkeleton::Reflect(FieldVisitor& /*v*/) {}

} // namespace sonotouch
