/*
 * Plays a tone for a hand while its bones are in the cube and checks each frame whether both hands
 * reach opposite corners. Trigger events go through a bone id to the touch helper, which works on
 * the staying flags, while Update passes the same tone sources and renderer to the diagonal check.
 * Start must come first, since it sizes the flags, binds the sources and takes the corners.
 */
#include "explorers/primitive/Baseline_Cube.h"

#include "core/SceneBinding.h"
#include "core/SceneNames.h"
#include "explorers/common/CubeCorners.h"
#include "explorers/common/DiagonalCheck.h"
#include "explorers/common/StayingFlagTouch.h"
#include "explorers/primitive/PrimitiveFamily.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/StateVisitor.h"

namespace sonotouch {

void Baseline_Cube::Start() {
    BindRenderer();
    BindRig();
    m_isStaying_r.assign(kBoneCount, 0.0f);
    m_isStaying_l.assign(kBoneCount, 0.0f);
    Ref<Collider> own("collider", gameObject().GetComponent<Collider>());
    own->isTrigger = true;
    audio_diagcheck = FindSource(scene(), names::kDiagCheck);
    audio_trigger_left = FindSource(scene(), names::kTriggerLeft);
    audio_trigger_right = FindSource(scene(), names::kTriggerRight);
    // The stream works on these members, with the mixer thread reading the pitch and advancing the
    // counter, so they must outlive it. The pitch comes from pitch_trigger, not from the text
    // argument.
    CreateToneStream(*audio_trigger_left, "A440", pitch_trigger[kLeft], position_left, samplerate);
    CreateToneStream(*audio_trigger_right, "A880", pitch_trigger[kRight], position_right, samplerate);
    b = m_renderer->gameObject().GetComponent<BoxCollider>();
    // Taken once from the box; Update reuses this list, and no method here refreshes it if the
    // cube moves later.
    vertices = DiagonalCorners(*b);
}

void Baseline_Cube::Update() {
    // The check needs both index tips, so one poorly tracked hand skips it for the frame. Trigger
    // events do not pass through this test.
    if (!BothConfident(m_skeletons)) return;
    DiagonalCheck{.vertices = &vertices,
                  .touch = {&audio_trigger_left, &audio_trigger_right},
                  .check = &audio_diagcheck,
                  .renderer = &m_renderer,
                  .threshold = diagonalThreshold}
        .Run(m_skeletons);
}

ContactId Baseline_Cube::GetIndexFingerHandId(const Collider& other) const { return BoneContactId(other, m_hands); }

StayingFlagTouch Baseline_Cube::Touch() {
    // The helper is rebuilt for each event and only points at the members, so what must last
    // between enter and exit lives in the flag vectors. Both lists run left, then right.
    return {.flags = {&m_isStaying_l, &m_isStaying_r},
            .sources = {&audio_trigger_left, &audio_trigger_right},
            .renderer = &m_renderer};
}

void Baseline_Cube::OnTriggerEnter(Collider& other) { Touch().Enter(GetIndexFingerHandId(other)); }

void Baseline_Cube::OnTriggerExit(Collider& other) { Touch().Leave(GetIndexFingerHandId(other)); }

void Baseline_Cube::Reflect(FieldVisitor& v) {
    v.Field("diagonalThreshold", diagonalThreshold, 0.0, kMaxSettingDistance);
    PitchSetting(v, "pitch_trigger[0]", pitch_trigger[kLeft]);
    PitchSetting(v, "pitch_trigger[1]", pitch_trigger[kRight]);
}

void Baseline_Cube::ReflectState(StateVisitor& v) {
    v.State("m_isStaying_l", m_isStaying_l);
    v.State("m_isStaying_r", m_isStaying_r);
    v.State("position_left", position_left.atomic());
    v.State("position_right", position_right.atomic());
    v.State("samplerate", samplerate);
    v.State("pitch_trigger[0]", pitch_trigger[kLeft].atomic());
    v.State("pitch_trigger[1]", pitch_trigger[kRight].atomic());
    v.State("vertices", vertices);
}

} // namespace sonotouch
