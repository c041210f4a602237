#pragma once

#include "audio/ToneStream.h"
#include "core/HandRig.h"
#include "explorers/common/Explorer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Collider.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

#include <array>
#include <optional>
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
/// start the check sound. Either way a check that does not hold stops the check sound only
/// where the row says so.
enum class CheckEffect { Full, SoundOnly };

/// One row of the primitive family: what tells a member's rules apart from Shape_Cube's, and
/// the numbers its settings start from (`diagonalThreshold` or `surfaceTolerance`,
/// `shapePosition`, `shapeScale`: a scene may give others). A row names only what differs.
struct PrimitiveMember {
    std::string_view name;
    Gate gate = Gate::RigReady;
    ContactVariant contact = ContactVariant::BoneContact;
    CheckKind check = CheckKind::Diagonal;
    double threshold = 0.03; // metres: corner distance or surface deviation, compared in double
    CheckEffect effect = CheckEffect::Full;
    bool stopCheckWhenNot = true; // whether a check that does not hold stops the check sound
    /// Where scene start puts the shape, world metres (a random x is added where the member
    /// draws one); none: where the scene put it.
    std::optional<glm::vec3> position{};
    /// The shape's local scale set at scene start; none: the scene's or a random one.
    std::optional<float> scale{};
};

inline constexpr std::array<PrimitiveMember, 9> kPrimitiveMembers = {{
    {.name = "Shape_Cube", .position = glm::vec3(0.0f, 1.15f, 0.4f)},
    {.name = "Baseline_Sphere", .gate = Gate::BothConfident, .check = CheckKind::Surface, .threshold = 0.05},
    {.name = "Cylinder", .check = CheckKind::Surface, .threshold = 0.05, .stopCheckWhenNot = false,
     .position = glm::vec3(0.0f, 1.15f, 0.4f)},
    {.name = "Sphere_collider_onsurfacecheck", .contact = ContactVariant::AnyBone, .check = CheckKind::Surface,
     .threshold = 0.05, .position = glm::vec3(0.0f, 1.15f, 0.3f)},
    {.name = "Shapes_backup", .gate = Gate::None, .contact = ContactVariant::IndexKnuckle, .threshold = 0.02,
     .effect = CheckEffect::SoundOnly, .stopCheckWhenNot = false, .position = glm::vec3(0.0f, 1.0f, 0.35f)},
    {.name = "Edge_corner_Cube", .check = CheckKind::None, .position = glm::vec3(0.0f, 1.15f, 0.4f), .scale = 0.1f},
    {.name = "Cube_1_index_diag", .gate = Gate::None, .contact = ContactVariant::IndexKnuckle, .threshold = 0.02,
     .effect = CheckEffect::SoundOnly, .stopCheckWhenNot = false, .scale = 0.15f},
    {.name = "Cube_2_RLdiff_diag", .contact = ContactVariant::IndexKnuckle, .stopCheckWhenNot = false,
     .position = glm::vec3(0.0f, 1.15f, 0.5f)},
    {.name = "Cube_5_pitchtodis", .contact = ContactVariant::AnyBone, .position = glm::vec3(0.0f, 1.15f, 0.5f)},
}};

/// The row of a member; a name outside the table is a build error where used constantly.
constexpr const PrimitiveMember& PrimitiveMemberOf(std::string_view name) {
    for (const PrimitiveMember& m : kPrimitiveMembers) {
        if (m.name == name) return m;
    }
    throw std::logic_error("PrimitiveMemberOf(): no member of that name");
}

/// Largest tone pitch a setting may give, Hz: half the streams' sample rate.
inline constexpr float kMaxTonePitch = 22050.0f;
/// Largest threshold or distance a setting may give, metres.
inline constexpr double kMaxSettingDistance = 10000.0;

/// Whether the gate lets the frame step run.
bool PassesGate(Gate gate, const SkeletonArray& m_skeletons);
/// The conversion's answer: a ContactId (bone contact) or a HandSide (the others); -1 for
/// other colliders.
int ContactOf(ContactVariant variant, const Collider& other, const HandArray& m_hands);

/// The member's two-hand check on the diagonal corners or the sphere of `scale` about
/// `center`, with the member's threshold setting. Returns whether it held.
struct MemberCheck {
    const PrimitiveMember* member = nullptr;
    double threshold = 0.0; // metres
    const std::vector<glm::vec3>* vertices = nullptr; // diagonal
    const glm::vec3* center = nullptr;                // surface
    const float* scale = nullptr;
    PerHand<const Ref<AudioSource>> touch{};
    const Ref<AudioSource>* check = nullptr;
    const Ref<Renderer>* renderer = nullptr;

    bool Run(const SkeletonArray& m_skeletons) const;
};

/// A tone pitch setting (Hz) over the stream's shared pitch: read before the streams exist,
/// shown afterwards.
void PitchSetting(FieldVisitor& v, std::string_view name, SharedPitch& pitch);

/// Draws r in [0.1, 0.35] and x in [-0.05, 0.05] from the scene's generator, in that order;
/// scales `shape` to (r, r, r) and places it at `at` moved by x along x.
void PlaceRandomSphere(GameObject& shape, glm::vec3 at);

/// A member of the family: its row, its gate, its conversion and the settings its row starts
/// under the given name.
template <class Derived>
class PrimitiveExplorer : public ExplorerOf<Derived> {
public:
    static constexpr const PrimitiveMember& Member() { return PrimitiveMemberOf(Derived::kTypeName); }

    int GetIndexFingerHandId(const Collider& other) const { return ContactOf(Member().contact, other, this->m_hands); }

    void Reflect(FieldVisitor& v) override {
        if (Member().check == CheckKind::Diagonal) v.Field("diagonalThreshold", checkThreshold, 0.0, kMaxSettingDistance);
        if (Member().check == CheckKind::Surface) v.Field("surfaceTolerance", checkThreshold, 0.0, kMaxSettingDistance);
        if (Member().position) v.Field("shapePosition", shapePosition);
        if (Member().scale) v.Field("shapeScale", shapeScale, kMinShapeScale, kMaxShapeScale);
    }

    // Settings, from the member's row.
    double checkThreshold = Member().threshold;
    glm::vec3 shapePosition = Member().position.value_or(glm::vec3(0.0f));
    float shapeScale = Member().scale.value_or(1.0f);

protected:
    static constexpr float kMinShapeScale = 0.000001f;
    static constexpr float kMaxShapeScale = 10000.0f;

    bool Ready() const { return PassesGate(Member().gate, this->m_skeletons); }
    /// The collider of the explorer's own object to trigger mode.
    void OwnColliderToTrigger() {
        Ref<Collider> own("collider", this->gameObject().template GetComponent<Collider>());
        own->isTrigger = true;
    }
};

} // namespace sonotouch
