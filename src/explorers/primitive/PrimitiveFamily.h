#pragma once

#include "core/HandRig.h"
#include "explorers/common/Explorer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Collider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

#include <array>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace sonotouch {

/// Readiness gate of a member's frame step (none: bones are read without a test).
enum class Gate { None, BothConfident, RigReady };
/// Which collider-to-hand conversion a member's trigger events use.
enum class ContactVariant { BoneContact, IndexKnuckle, AnyBone };
/// The two-hand check of a member's frame.
enum class CheckKind { None, Diagonal, Surface };
/// What a holding check does: everything (touch stopped, check sound, yellow) or only
/// start the check sound.
enum class CheckEffect { Full, SoundOnly };

/// One row of the primitive family: what tells a member's rules apart.
struct PrimitiveMember {
    std::string_view name;
    Gate gate;
    ContactVariant contact;
    CheckKind check;
    double threshold;       // metres: corner distance or surface deviation
    CheckEffect effect;
    bool stopCheckWhenNot;  // whether a check that does not hold stops the check sound
};

inline constexpr std::array<PrimitiveMember, 9> kPrimitiveMembers = {{
    {"Shape_Cube", Gate::RigReady, ContactVariant::BoneContact, CheckKind::Diagonal, 0.03, CheckEffect::Full, true},
    {"Baseline_Sphere", Gate::BothConfident, ContactVariant::BoneContact, CheckKind::Surface, 0.05, CheckEffect::Full, true},
    {"Cylinder", Gate::RigReady, ContactVariant::BoneContact, CheckKind::Surface, 0.05, CheckEffect::Full, false},
    {"Sphere_collider_onsurfacecheck", Gate::RigReady, ContactVariant::AnyBone, CheckKind::Surface, 0.05, CheckEffect::Full, true},
    {"Shapes_backup", Gate::None, ContactVariant::IndexKnuckle, CheckKind::Diagonal, 0.02, CheckEffect::SoundOnly, false},
    {"Edge_corner_Cube", Gate::RigReady, ContactVariant::BoneContact, CheckKind::None, 0.0, CheckEffect::Full, false},
    {"Cube_1_index_diag", Gate::None, ContactVariant::IndexKnuckle, CheckKind::Diagonal, 0.02, CheckEffect::SoundOnly, false},
    {"Cube_2_RLdiff_diag", Gate::RigReady, ContactVariant::IndexKnuckle, CheckKind::Diagonal, 0.03, CheckEffect::Full, false},
    {"Cube_5_pitchtodis", Gate::RigReady, ContactVariant::AnyBone, CheckKind::Diagonal, 0.03, CheckEffect::Full, true},
}};

/// The row of a member; a name outside the table is a build error where used constantly.
constexpr const PrimitiveMember& PrimitiveMemberOf(std::string_view name) {
    for (const PrimitiveMember& m : kPrimitiveMembers) {
        if (m.name == name) return m;
    }
    throw std::logic_error("PrimitiveMemberOf(): no member of that name");
}

/// Whether the gate lets the frame step run.
bool PassesGate(Gate gate, const SkeletonArray& m_skeletons);
/// The conversion's answer: a ContactId (bone contact) or a HandSide (the others); -1 for
/// other colliders.
int ContactOf(ContactVariant variant, const Collider& other, const HandArray& m_hands);

/// The member's two-hand check on the diagonal corners or the sphere of `scale` about
/// `center`. Returns whether it held.
struct MemberCheck {
    const PrimitiveMember* member;
    const std::vector<glm::vec3>* vertices; // diagonal
    const glm::vec3* center;                // surface
    const float* scale;
    PerHand<const Ref<AudioSource>> touch;
    const Ref<AudioSource>* check;
    const Ref<Renderer>* renderer;

    bool Run(const SkeletonArray& m_skeletons) const;
};

/// Draws r in [0.1, 0.35] and x in [-0.05, 0.05] from the scene's generator, in that order;
/// scales `shape` to (r, r, r) and places it at (x, 1.15, z).
void PlaceRandomSphere(GameObject& shape, float z);

/// A member of the family: its row, its gate and its conversion under the given name.
template <class Derived>
class PrimitiveExplorer : public ExplorerOf<Derived> {
public:
    static constexpr const PrimitiveMember& Member() { return PrimitiveMemberOf(Derived::kTypeName); }

    int GetIndexFingerHandId(const Collider& other) const { return ContactOf(Member().contact, other, this->m_hands); }

protected:
    bool Ready() const { return PassesGate(Member().gate, this->m_skeletons); }
    /// The collider of the explorer's own object to trigger mode.
    void OwnColliderToTrigger() {
        Ref<Collider> own("collider", this->gameObject().template GetComponent<Collider>());
        own->isTrigger = true;
    }
};

} // namespace sonotouch
