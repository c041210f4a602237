/*
 * Turns a member's table row into behaviour: whether a frame may run, which hand or bone a
 * collider stands for, and which two-hand check follows. The switches on the row's enums throw
 * std::logic_error for a value outside them. MemberCheck only borrows the caller's corners,
 * centre, scale and sounds through pointers, so it is built anew for a frame and those must
 * outlive Run.
 */
#include "explorers/primitive/PrimitiveFamily.h"

#include "explorers/common/DiagonalCheck.h"
#include "explorers/common/SurfaceCheck.h"
#include "platform/scene/Collider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

#include <optional>

namespace sonotouch {

bool PassesGate(Gate gate, const SkeletonArray& m_skeletons) {
    switch (gate) {
    case Gate::None: return true;
    case Gate::BothConfident: return BothConfident(m_skeletons);
    case Gate::RigReady: return RigReady(m_skeletons);
    }
    throw std::logic_error("PassesGate(): unknown gate");
}

namespace {

int HandNumber(std::optional<HandSide> h) { return h ? Number(*h) : -1; }

} // namespace

// The meaning of the number depends on the variant, so the touch helper that receives it must
// match: a bone contact needs one flag per bone, a hand number one flag per hand.
int ContactOf(ContactVariant variant, const Collider& other, const HandArray& m_hands) {
    switch (variant) {
    case ContactVariant::BoneContact: return BoneContactId(other, m_hands);
    case ContactVariant::IndexKnuckle: return HandNumber(IndexKnuckleHand(other, m_hands));
    case ContactVariant::AnyBone: return HandNumber(AnyBoneHand(other, m_hands));
    }
    throw std::logic_error("ContactOf(): unknown variant");
}

bool MemberCheck::Run(const SkeletonArray& m_skeletons) const {
    // Tested before the kind of check, so even a row with CheckKind::None needs both touch sources
    // while its effect is the default Full.
    if (member->effect == CheckEffect::Full && (touch[kLeft] == nullptr || touch[kRight] == nullptr)) {
        throw std::logic_error("MemberCheck::Run(): a check that stops the touch sources without them");
    }
    switch (member->check) {
    case CheckKind::None: return false;
    case CheckKind::Diagonal:
        if (vertices == nullptr) throw std::logic_error("MemberCheck::Run(): a diagonal check without corners");
        if (member->effect == CheckEffect::SoundOnly) {
            const bool holds = DiagonalHolds(SearchDiagonal(m_skeletons, *vertices), threshold);
            // Play is called on each frame the check holds, not only on the first.
            if (holds) {
                (*check)->Play();
            } else if (member->stopCheckWhenNot) {
                (*check)->Stop();
            }
            return holds;
        }
        return DiagonalCheck{.vertices = vertices,
                             .touch = touch,
                             .check = check,
                             .renderer = renderer,
                             .threshold = threshold,
                             .stopCheckWhenNot = member->stopCheckWhenNot}
            .Run(m_skeletons);
    case CheckKind::Surface:
        if (center == nullptr || scale == nullptr) {
            throw std::logic_error("MemberCheck::Run(): a surface check without a centre and scale");
        }
        if (member->effect != CheckEffect::Full) {
            throw std::logic_error("MemberCheck::Run(): the surface check has only the full effect");
        }
        return SurfaceCheck{.center = center,
                            .scale = scale,
                            .touch = touch,
                            .check = check,
                            .renderer = renderer,
                            .stopCheckWhenNot = member->stopCheckWhenNot,
                            .tolerance = threshold}
            .Run(m_skeletons);
    }
    throw std::logic_error("MemberCheck::Run(): unknown check");
}

void PitchSetting(FieldVisitor& v, std::string_view name, SharedPitch& pitch) {
    float hz = pitch.value();
    // The visitor may overwrite hz: 440 left at 440 stores nothing, 440 changed to 523 calls
    // Set(523).
    v.Field(name, hz, 0.0f, kMaxTonePitch);
    // Only a changed value is stored: once the streams run, the mixer thread reads it.
    if (hz != pitch.value()) pitch.Set(hz);
}

void PlaceRandomSphere(GameObject& shape, glm::vec3 at) {
    Random& random = shape.scene().random();
    // The size is drawn before the shift; swapping the draws would give other shapes from the same
    // generator state. With r = 0.2, x = 0.03 and at = (0, 1.15, 0.4) the shape lands at (0.03,
    // 1.15, 0.4).
    const float r = random.Range(0.1f, 0.35f);
    shape.transform().SetLocalScale(glm::vec3(r));
    const float x = random.Range(-0.05f, 0.05f);
    shape.transform().SetPosition({at.x + x, at.y, at.z});
}

} // namespace sonotouch
