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

int ContactOf(ContactVariant variant, const Collider& other, const HandArray& m_hands) {
    switch (variant) {
    case ContactVariant::BoneContact: return BoneContactId(other, m_hands);
    case ContactVariant::IndexKnuckle: return HandNumber(IndexKnuckleHand(other, m_hands));
    case ContactVariant::AnyBone: return HandNumber(AnyBoneHand(other, m_hands));
    }
    throw std::logic_error("ContactOf(): unknown variant");
}

bool MemberCheck::Run(const SkeletonArray& m_skeletons) const {
    switch (member->check) {
    case CheckKind::None: return false;
    case CheckKind::Diagonal:
        if (member->effect == CheckEffect::SoundOnly) {
            const bool holds = DiagonalHolds(SearchDiagonal(m_skeletons, *vertices), member->threshold);
            if (holds) (*check)->Play();
            return holds;
        }
        return DiagonalCheck{vertices, touch, check, renderer, member->threshold, member->stopCheckWhenNot}.Run(m_skeletons);
    case CheckKind::Surface:
        if (member->threshold != SurfaceCheck::kTolerance || member->effect != CheckEffect::Full) {
            throw std::logic_error("MemberCheck::Run(): the surface check has one tolerance and effect");
        }
        return SurfaceCheck{center, scale, touch, check, renderer, member->stopCheckWhenNot}.Run(m_skeletons);
    }
    throw std::logic_error("MemberCheck::Run(): unknown check");
}

void PlaceRandomSphere(GameObject& shape, float z) {
    Random& random = shape.scene().random();
    const float r = random.Range(0.1f, 0.35f);
    shape.transform().SetLocalScale(glm::vec3(r));
    const float x = random.Range(-0.05f, 0.05f);
    shape.transform().SetPosition({x, 1.15f, z});
}

} // namespace sonotouch
