#include "explorers/primitive/Baseline_Cube.h"

#include "core/Colors.h"
#include "core/SceneBinding.h"
#include "core/SceneNames.h"
#include "explorers/primitive/TriggerCube.h"
#include "platform/Errors.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"

namespace sonotouch {

void Baseline_Cube::Start() {
    m_renderer = gameObject().GetComponent<Renderer>();
    BindHandRig(scene(), m_hands, m_skeletons);
    m_isStaying_r.assign(kBoneCount, 0.0f);
    m_isStaying_l.assign(kBoneCount, 0.0f);
    Ref<Collider> own("collider", gameObject().GetComponent<Collider>());
    own->isTrigger = true;
    audio_diagcheck = FindSource(scene(), names::kDiagCheck);
    audio_trigger_left = FindSource(scene(), names::kTriggerLeft);
    audio_trigger_right = FindSource(scene(), names::kTriggerRight);
    CreateToneStream(*audio_trigger_left, "A440", pitch_trigger[kLeft], position_left, samplerate);
    CreateToneStream(*audio_trigger_right, "A880", pitch_trigger[kRight], position_right, samplerate);
    b = m_renderer->gameObject().GetComponent<BoxCollider>();
    vertices = DiagonalCorners(*b);
}

void Baseline_Cube::Update() {
    if (!BothConfident(m_skeletons)) return;
    const NearestCornerPair n = SearchDiagonal(m_skeletons, vertices);
    if (DiagonalHolds(n, kDiagonalThreshold)) {
        audio_trigger_left->Stop();
        audio_trigger_right->Stop();
        audio_diagcheck->Play();
        SetColor(m_renderer, colors::kYellow);
    } else {
        audio_diagcheck->Stop();
    }
}

ContactId Baseline_Cube::GetIndexFingerHandId(const Collider& other) const { return BoneContactId(other, m_hands); }

void Baseline_Cube::OnTriggerEnter(Collider& other) {
    StayingFlagEnter(GetIndexFingerHandId(other), m_isStaying_l, m_isStaying_r, audio_trigger_left,
                     audio_trigger_right, m_renderer);
}

void Baseline_Cube::OnTriggerExit(Collider& other) {
    StayingFlagLeave(GetIndexFingerHandId(other), m_isStaying_l, m_isStaying_r, audio_trigger_left,
                     audio_trigger_right, m_renderer);
}

} // namespace sonotouch
