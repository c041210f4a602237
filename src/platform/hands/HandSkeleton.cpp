#include "platform/hands/HandSkeleton.h"

#include "platform/base/Errors.h"
#include "platform/hands/HandModel.h"
#include "platform/hands/TrackedHand.h"
#include "platform/math/Math.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

#include <glm/gtc/epsilon.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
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

/// Rotations of all capsules side by side, one array per component (lanes of four).
struct TurnSet {
    alignas(16) std::array<float, kBoneCount> w;
    alignas(16) std::array<float, kBoneCount> x;
    alignas(16) std::array<float, kBoneCount> y;
    alignas(16) std::array<float, kBoneCount> z;
};

/// Each rotation r becomes glm::normalize(turn * r), bit for bit: the products and sums in
/// glm's order, four capsules at a time where the machine has the lanes (a lane's square root
/// and division round as the single ones do).
void TurnAndNormalize(const glm::quat& turn, TurnSet& set) {
#if defined(__SSE2__)
    static_assert(kBoneCount % 4 == 0);
    const __m128 pw = _mm_set1_ps(turn.w);
    const __m128 px = _mm_set1_ps(turn.x);
    const __m128 py = _mm_set1_ps(turn.y);
    const __m128 pz = _mm_set1_ps(turn.z);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kBoneCount); i += 4) {
        const __m128 qw = _mm_load_ps(&set.w[i]);
        const __m128 qx = _mm_load_ps(&set.x[i]);
        const __m128 qy = _mm_load_ps(&set.y[i]);
        const __m128 qz = _mm_load_ps(&set.z[i]);
        // glm's quaternion product, p = turn, q = r, each sum from the left.
        const __m128 w = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(pw, qw), _mm_mul_ps(px, qx)), _mm_mul_ps(py, qy)),
                                    _mm_mul_ps(pz, qz));
        const __m128 x = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(pw, qx), _mm_mul_ps(px, qw)), _mm_mul_ps(py, qz)),
                                    _mm_mul_ps(pz, qy));
        const __m128 y = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(pw, qy), _mm_mul_ps(py, qw)), _mm_mul_ps(pz, qx)),
                                    _mm_mul_ps(px, qz));
        const __m128 z = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(pw, qz), _mm_mul_ps(pz, qw)), _mm_mul_ps(px, qy)),
                                    _mm_mul_ps(py, qx));
        // glm::normalize: length from (w² + x²) + (y² + z²); not above 0 gives the identity.
        const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w, w), _mm_mul_ps(x, x)), _mm_add_ps(_mm_mul_ps(y, y), _mm_mul_ps(z, z)));
        const __m128 len = _mm_sqrt_ps(dot);
        const __m128 inv = _mm_div_ps(one, len);
        const __m128 keep = _mm_cmpnle_ps(len, zero); // also NaN: divided, as glm does
        const auto pick = [&](__m128 v, __m128 fallback) {
            return _mm_or_ps(_mm_and_ps(keep, _mm_mul_ps(v, inv)), _mm_andnot_ps(keep, fallback));
        };
        _mm_store_ps(&set.w[i], pick(w, one));
        _mm_store_ps(&set.x[i], pick(x, zero));
        _mm_store_ps(&set.y[i], pick(y, zero));
        _mm_store_ps(&set.z[i], pick(z, zero));
    }
#else
    for (std::size_t i = 0; i < static_cast<std::size_t>(kBoneCount); ++i) {
        const glm::quat n = glm::normalize(turn * glm::quat(set.w[i], set.x[i], set.y[i], set.z[i]));
        set.w[i] = n.w;
        set.x[i] = n.x;
        set.y[i] = n.y;
        set.z[i] = n.z;
    }
#endif
}

/// Each capsule's core length (glm::length) and its turn from +y to the core
/// (RotationBetween(+y, core / length)), bit for bit; a core of 1e-6 or less, or not a number
/// long, gets the identity, which the pose does not use. Four capsules at a time where the
/// machine has the lanes; glm's two special directions, straight up and down, one by one.
void TurnsFromUp(const std::array<BoneSegment, kBoneCount>& segments, std::array<float, kBoneCount>& lengths,
                 TurnSet& set) {
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    constexpr float kShortCore = 1e-6f;
#if defined(__SSE2__)
    alignas(16) std::array<float, kBoneCount> ax, ay, az, cosines;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kBoneCount); ++i) {
        const glm::vec3 along = segments[i].end - segments[i].start;
        ax[i] = along.x;
        ay[i] = along.y;
        az[i] = along.z;
    }
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kBoneCount); i += 4) {
        const __m128 x = _mm_load_ps(&ax[i]);
        const __m128 y = _mm_load_ps(&ay[i]);
        const __m128 z = _mm_load_ps(&az[i]);
        // glm::length: the root of (x² + y²) + z².
        const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
        _mm_storeu_ps(&lengths[i], len);
        const __m128 dx = _mm_div_ps(x, len);
        const __m128 dy = _mm_div_ps(y, len);
        const __m128 dz = _mm_div_ps(z, len);
        // RotationBetween's general case with orig = +y: the dot and cross products as glm sums
        // them, zeros and ones included (they matter for a zero's sign and for NaN).
        const __m128 cosTheta = _mm_add_ps(_mm_add_ps(_mm_mul_ps(zero, dx), _mm_mul_ps(one, dy)), _mm_mul_ps(zero, dz));
        _mm_store_ps(&cosines[i], cosTheta);
        const __m128 crossX = _mm_sub_ps(_mm_mul_ps(one, dz), _mm_mul_ps(dy, zero));
        const __m128 crossY = _mm_sub_ps(_mm_mul_ps(zero, dx), _mm_mul_ps(dz, zero));
        const __m128 crossZ = _mm_sub_ps(_mm_mul_ps(zero, dy), _mm_mul_ps(dx, one));
        const __m128 root = _mm_sqrt_ps(_mm_mul_ps(_mm_add_ps(one, cosTheta), two));
        const __m128 invs = _mm_div_ps(one, root);
        _mm_store_ps(&set.w[i], _mm_mul_ps(root, half));
        _mm_store_ps(&set.x[i], _mm_mul_ps(crossX, invs));
        _mm_store_ps(&set.y[i], _mm_mul_ps(crossY, invs));
        _mm_store_ps(&set.z[i], _mm_mul_ps(crossZ, invs));
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(kBoneCount); ++i) {
        glm::quat special(1.0f, 0.0f, 0.0f, 0.0f);
        if (lengths[i] > kShortCore) {
            const float cosTheta = cosines[i];
            const bool general = !(cosTheta >= 1.0f - glm::epsilon<float>()) && !(cosTheta < -1.0f + glm::epsilon<float>());
            if (general) continue;
            special = RotationBetween(up, glm::vec3(ax[i], ay[i], az[i]) / lengths[i]);
        }
        set.w[i] = special.w;
        set.x[i] = special.x;
        set.y[i] = special.y;
        set.z[i] = special.z;
    }
#else
    for (std::size_t i = 0; i < static_cast<std::size_t>(kBoneCount); ++i) {
        const glm::vec3 along = segments[i].end - segments[i].start;
        lengths[i] = glm::length(along);
        const glm::quat r = lengths[i] > kShortCore ? RotationBetween(up, along / lengths[i]) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        set.w[i] = r.w;
        set.x[i] = r.x;
        set.y[i] = r.y;
        set.z[i] = r.z;
    }
#endif
}

} // namespace

glm::vec3 WorldPositionOf(const Transform& t) {
    const glm::vec3 local = t.localPosition();
    const Transform* parent = t.parent();
    if (parent == nullptr) return local;
    const glm::mat4& m = parent->localToWorldMatrix();
    // Column 3 of parent · local, summed in glm's order: the last column of the local matrix is
    // (local position, 1), whatever its rotation and scale.
    return glm::vec3(m[0] * local.x + m[1] * local.y + m[2] * local.z + m[3] * 1.0f);
}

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
            float length;
        };
        std::array<Placed, kBoneCount> placed;
        TurnSet turns; // each capsule's turn from +y, then its local rotation
        const std::array<BoneSegment, kBoneCount> segments = CapsuleSegments(pose.bones);
        std::array<float, kBoneCount> lengths;
        TurnsFromUp(segments, lengths, turns);
        for (int i = 0; i < kBoneCount; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const BoneSegment& s = segments[k];
            placed[k].length = lengths[k];
            placed[k].middle = TransformPoint(toCapsules, 0.5f * (s.start + s.end));
        }
        TurnAndNormalize(unturn, turns);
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
                const auto k = static_cast<std::size_t>(i);
                t.SetLocalPositionAndNormalizedRotation(c.middle, glm::quat(turns.w[k], turns.x[k], turns.y[k], turns.z[k]));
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

glm::vec3 HandSkeleton::TakeBonePosition(int bone) const {
    if (bone < 0 || bone >= kBoneCount) {
        throw IndexError("HandSkeleton::BonePosition(): bone " + std::to_string(bone) + " outside 0…23");
    }
    const auto k = static_cast<std::size_t>(bone);
    const Transform* t = m_boneTransforms[k];
    if (t == nullptr) throw std::logic_error("HandSkeleton::BonePosition(): the skeleton is not attached");
    const unsigned stamp = t->version() + 1u;
    if (m_worldStamps[k] != stamp) {
        m_world[k] = WorldPositionOf(*t);
        m_worldStamps[k] = stamp;
    }
    return m_world[k];
}

const BonePositions& HandSkeleton::WorldBones() const {
    if (m_bonesRoot == nullptr) throw std::logic_error("HandSkeleton::WorldBones(): the skeleton is not attached");
    for (int i = 0; i < kBoneCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const Transform& t = *m_boneTransforms[k];
        const unsigned stamp = t.version() + 1u;
        if (m_worldStamps[k] != stamp) {
            m_world[k] = WorldPositionOf(t);
            m_worldStamps[k] = stamp;
        }
    }
    return m_world;
}

void HandSkeleton::Reflect(FieldVisitor& /*v*/) {}

} // namespace sonotouch
