#pragma once

#include "platform/assets/Mesh.h"
#include "platform/hands/Bones.h"
#include "platform/hands/HandModel.h"
#include "platform/hands/HandPose.h"
#include "platform/scene/ComponentOf.h"
#include "platform/scene/Transform.h"

#include <glm/glm.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

class CapsuleCollider;
class GameObject;

/// Marks a bone's capsule collider object: bone name + marker ("Hand_IndexTip_CapsuleCollider").
inline constexpr std::string_view kCapsuleMarker = "_CapsuleCollider";

/// The world position Transform::position() gives, bit for bit, without making the
/// transform's own world matrix (its parent's, once, is shared by all its siblings).
glm::vec3 WorldPositionOf(const Transform& t);

/// One bone of the skeleton's list.
struct HandBone {
    int id = 0;
    Transform* transform = nullptr;
};

/// The skeleton component: confidence and the bone list (24 bones once initialised, empty
/// before). On attach it builds the bone objects and one capsule collider per bone, named
/// after the bone + "_CapsuleCollider", under its own object.
class HandSkeleton : public ComponentOf<HandSkeleton> {
public:
    static constexpr const char* kTypeName = "HandSkeleton";
    HandSkeleton() = default;
    HandSkeleton(const HandSkeleton& other);

    bool IsDataHighConfidence() const { return m_confident; }
    const std::vector<HandBone>& bones() const { return m_bones; }
    int boneCount() const { return static_cast<int>(m_bones.size()); }

    /// Moves bones and capsules to the pose and sets confidence and initialisation.
    void ApplyPose(const HandPose& pose);
    /// Counts the calls of ApplyPose.
    unsigned poseCount() const { return m_poseCount; }
    /// The box around every bone capsule (core and radius) as the last ApplyPose placed them,
    /// when it placed them afresh; nothing otherwise. It holds until anything else moves or
    /// changes a capsule: for a reader that runs before the components do.
    const std::optional<Bounds>& posedCapsuleBounds() const { return m_posedCapsuleBounds; }
    /// The bone capsules, one per bone in bone order (null before the skeleton is attached).
    const std::array<CapsuleCollider*, kBoneCount>& capsules() const { return m_capsules; }

    /// World position of bone `bone`, as its transform's position() gives it, bit for bit. Taken
    /// once per pose and kept while the bone's transform version stands, so that every query of a
    /// frame shares it and no bone's world matrix is built. Whether the bone list is reported
    /// is the caller's test. IndexError outside 0…23.
    glm::vec3 BonePosition(int bone) const {
        // Inline: the conditions ask for single bones many times a frame.
        if (bone >= 0 && bone < kBoneCount) {
            const auto k = static_cast<std::size_t>(bone);
            const Transform* t = m_boneTransforms[k];
            if (t != nullptr && m_worldStamps[k] == t->version() + 1u) return m_world[k];
        }
        return TakeBonePosition(bone);
    }
    /// All 24 of them, index = bone identifier (each brought up to date as BonePosition does).
    const BonePositions& WorldBones() const;

    void OnAttach() override;
    void Reflect(FieldVisitor& v) override;

    /// Capsule radius per bone, metres (docs/hand-model.md).
    static float CapsuleRadius(int bone);

private:
    /// BonePosition when the kept one is stale: takes and keeps it, or throws.
    glm::vec3 TakeBonePosition(int bone) const;
    void Build();
    void SilenceCopiedSets();
    /// Whether `pose` is the last one applied and nothing moved a bone or capsule since.
    bool StillPosed(const HandPose& pose) const;
    void RememberPose(const HandPose& pose);

    bool m_confident = false;
    bool m_initialised = false;
    std::vector<HandBone> m_bones;              // the reported list
    std::array<Transform*, kBoneCount> m_boneTransforms{};
    std::array<CapsuleCollider*, kBoneCount> m_capsules{};
    std::array<Transform*, kBoneCount> m_capsuleTransforms{};
    GameObject* m_bonesRoot = nullptr;    // "Bones": one child per bone
    GameObject* m_capsulesRoot = nullptr; // "Capsules": one capsule object per bone
    // The last applied pose: its bones, the transform versions it left (bones, then capsules)
    // and each capsule's core length.
    bool m_posed = false;
    std::array<glm::vec3, kBoneCount> m_posedBones{};
    std::array<unsigned, 2 * kBoneCount> m_posedVersions{};
    std::array<float, kBoneCount> m_coreLengths{};
    // The bones' world positions, each with its transform's version + 1 when taken (0: none).
    mutable BonePositions m_world{};
    mutable std::array<unsigned, kBoneCount> m_worldStamps{};
    unsigned m_poseCount = 0;
    std::optional<Bounds> m_posedCapsuleBounds;
};

} // namespace sonotouch
