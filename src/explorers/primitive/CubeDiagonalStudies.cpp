/*
 * Runs three cube conditions that share one pattern: Start prepares the cube, sounds and corners,
 * Update runs the diagonal check once Ready allows it, and trigger events pass a contact id to a
 * short-lived touch helper. The helpers hold pointers to the flags, sources and renderer of the
 * component, so the state between events stays in the component. In the two conditions with tones,
 * the check gets the same sources that the touch helper starts, which lets it stop them.
 */
#include "explorers/primitive/CubeDiagonalStudies.h"

#include "core/SceneNames.h"
#include "explorers/common/CubeCorners.h"
#include "explorers/common/EnterExitSounds.h"
#include "explorers/common/PerHandTouch.h"
#include "explorers/common/PinchColour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/StateVisitor.h"
#include "platform/math/PortableMath.h"

#include <cmath>
#include <string>

namespace sonotouch {

namespace {

void ReflectTones(StateVisitor& v, const SampleCounter& left, const SampleCounter& right, const std::int32_t& rate,
                  const SharedPitch& fl, const SharedPitch& fr) {
    // Counters and pitches are shared with the mixer thread, so they are reported through their
    // atomics; the rate is handed over as a plain value.
    v.State("position_left", left.atomic());
    v.State("position_right", right.atomic());
    v.State("samplerate", rate);
    v.State("frequency_left", fl.atomic());
    v.State("frequency_right", fr.atomic());
}

} // namespace

// --- Cube_1_index_diag ------------------------------------------------------------------

void Cube_1_index_diag::Start() {
    BindRenderer();
    // The scale is set before the corners are taken from the box at the end of Start, so that they
    // belong to the resized cube.
    m_renderer->gameObject().transform().SetLocalScale(glm::vec3(shapeScale));
    BindRig();
    m_isIndexStaying = {false, false};
    OwnColliderToTrigger();
    audio_diagcheck = FindSource(scene(), names::kDiagCheck);
    audio_enter = FindSource(scene(), names::kEnter);
    audio_exit = FindSource(scene(), names::kExit);
    Ref<BoxCollider> box("box collider", m_renderer->gameObject().GetComponent<BoxCollider>());
    vertices = DiagonalCorners(*box);
}

void Cube_1_index_diag::Update() {
    if (!Ready()) return;
    // No touch sources are passed, because this condition has no lasting tones for the check to
    // stop.
    MemberCheck{.member = &Member(),
                .threshold = checkThreshold,
                .vertices = &vertices,
                .check = &audio_diagcheck,
                .renderer = &m_renderer}
        .Run(m_skeletons);
    // Runs after the check, so a pinch colour set in this frame is the last one written. It shares
    // the Ready test above and does nothing in frames that fail it.
    PinchColour{}.Run(m_hands, m_renderer);
}

EnterExitSounds Cube_1_index_diag::Sounds() {
    // Both hands share one enter and one exit source; only the flags are kept per hand.
    return {.flags = {&m_isIndexStaying[kLeft], &m_isIndexStaying[kRight]},
            .enter = &audio_enter,
            .exit = &audio_exit,
            .renderer = &m_renderer};
}

void Cube_1_index_diag::OnTriggerEnter(Collider& other) { Sounds().Enter(GetIndexFingerHandId(other)); }

void Cube_1_index_diag::OnTriggerExit(Collider& other) { Sounds().Leave(GetIndexFingerHandId(other)); }

void Cube_1_index_diag::ReflectState(StateVisitor& v) {
    v.State("m_isIndexStaying[0]", m_isIndexStaying[kLeft]);
    v.State("m_isIndexStaying[1]", m_isIndexStaying[kRight]);
    v.State("vertices", vertices);
}

// --- Cube_2_RLdiff_diag -----------------------------------------------------------------

void Cube_2_RLdiff_diag::Start() {
    BindRenderer();
    // The cube is moved before its corners are taken below; moving it afterwards would leave the
    // diagonal check aiming at the old place.
    m_renderer->gameObject().transform().SetPosition(shapePosition);
    BindRig();
    m_isIndexStaying = {false, false};
    OwnColliderToTrigger();
    audio_diagcheck = FindSource(scene(), names::kDiagCheck);
    audio_trigger_left = FindSource(scene(), names::kTriggerLeft);
    audio_trigger_right = FindSource(scene(), names::kTriggerRight);
    // The streams use the pitch and counter members themselves, so a pitch changed through Reflect
    // reaches the mixer thread without a new stream.
    CreateToneStream(*audio_trigger_left, "A440", frequency_left, position_left, samplerate);
    CreateToneStream(*audio_trigger_right, "A523", frequency_right, position_right, samplerate);
    Ref<BoxCollider> box("box collider", m_renderer->gameObject().GetComponent<BoxCollider>());
    vertices = DiagonalCorners(*box);
}

void Cube_2_RLdiff_diag::Update() {
    if (!Ready()) return;
    MemberCheck{.member = &Member(),
                .threshold = checkThreshold,
                .vertices = &vertices,
                .touch = {&audio_trigger_left, &audio_trigger_right},
                .check = &audio_diagcheck,
                .renderer = &m_renderer}
        .Run(m_skeletons);
}

PerHandTouch Cube_2_RLdiff_diag::Touch() {
    return {.flags = {&m_isIndexStaying[kLeft], &m_isIndexStaying[kRight]},
            .sources = {&audio_trigger_left, &audio_trigger_right},
            .renderer = &m_renderer,
            .repeatGuard = false};
}

void Cube_2_RLdiff_diag::OnTriggerEnter(Collider& other) { Touch().Enter(GetIndexFingerHandId(other)); }

void Cube_2_RLdiff_diag::OnTriggerExit(Collider& other) { Touch().Leave(GetIndexFingerHandId(other)); }

void Cube_2_RLdiff_diag::Reflect(FieldVisitor& v) {
    // The base call reports the settings common to the family, such as the check threshold;
    // leaving it out would drop them from this component's fields.
    PrimitiveExplorer::Reflect(v);
    PitchSetting(v, "frequency_left", frequency_left);
    PitchSetting(v, "frequency_right", frequency_right);
}

void Cube_2_RLdiff_diag::ReflectState(StateVisitor& v) {
    v.State("m_isIndexStaying[0]", m_isIndexStaying[kLeft]);
    v.State("m_isIndexStaying[1]", m_isIndexStaying[kRight]);
    ReflectTones(v, position_left, position_right, samplerate, frequency_left, frequency_right);
    v.State("vertices", vertices);
}

// --- Cube_5_pitchtodis ------------------------------------------------------------------

void Cube_5_pitchtodis::Start() {
    BindRenderer();
    m_renderer->gameObject().transform().SetPosition(shapePosition);
    BindRig();
    // Sets all 26 elements, though Touch uses just the first two. Because Touch turns the repeat
    // guard off, a flag that starts set does not hold back the tone of the first enter.
    m_isIndexStaying_r.fill(true);
    OwnColliderToTrigger();
    audio_diagcheck = FindSource(scene(), names::kDiagCheck);
    audio_trigger = FindPair(scene(), names::kTriggerLeft, names::kTriggerRight);
    audio_in[0] = FindSource(scene(), names::kEnter);
    audio_in[1] = FindSource(scene(), names::kExit);
    CreateToneStream(*audio_trigger[kLeft], "A440", frequency_left, position_left, samplerate);
    CreateToneStream(*audio_trigger[kRight], "A523", frequency_right, position_right, samplerate);
    // The box is kept as a member here, since Update measures the right hand against it every
    // frame as well as using its corners.
    colli = m_renderer->gameObject().GetComponent<BoxCollider>();
    vertices = DiagonalCorners(*colli);
}

void Cube_5_pitchtodis::Update() {
    if (!Ready()) return;
    // Only the right hand is measured; the value goes to the source unclamped.
    const float m = HandDistance(m_skeletons[kRight], *colli, 100000.0f);
    // With the default factor of pi, 0 m gives volume 1, 0.25 m about 0.71 and 0.5 m about 0.
    // Halving the factor moves that first zero out to 1 m. The left tone's volume is not touched
    // here.
    audio_trigger[kRight]->SetVolume(pmath::Cos(m * radiansPerMetre));
    MemberCheck{.member = &Member(),
                .threshold = checkThreshold,
                .vertices = &vertices,
                .touch = {&audio_trigger[kLeft], &audio_trigger[kRight]},
                .check = &audio_diagcheck,
                .renderer = &m_renderer}
        .Run(m_skeletons);
}

PerHandTouch Cube_5_pitchtodis::Touch() {
    // Index turns the hand into a plain array position, as this is a std::array and not a
    // HandPair.
    return {.flags = {&m_isIndexStaying_r[Index(kLeft)], &m_isIndexStaying_r[Index(kRight)]},
            .sources = {&audio_trigger[kLeft], &audio_trigger[kRight]},
            .renderer = &m_renderer,
            .repeatGuard = false};
}

void Cube_5_pitchtodis::OnTriggerEnter(Collider& other) { Touch().Enter(GetIndexFingerHandId(other)); }

void Cube_5_pitchtodis::OnTriggerExit(Collider& other) { Touch().Leave(GetIndexFingerHandId(other)); }

void Cube_5_pitchtodis::Reflect(FieldVisitor& v) {
    PrimitiveExplorer::Reflect(v);
    PitchSetting(v, "frequency_left", frequency_left);
    PitchSetting(v, "frequency_right", frequency_right);
    v.Field("radiansPerMetre", radiansPerMetre);
}

void Cube_5_pitchtodis::ReflectState(StateVisitor& v) {
    // The names are built on the first call and reused, which spares 26 string constructions on
    // later calls. The 26 must match the size of m_isIndexStaying_r, because the loop below runs
    // over that array and indexes the names with the same i.
    static const auto kNames = [] {
        std::array<std::string, 26> n;
        for (std::size_t i = 0; i < n.size(); ++i) n[i] = "m_isIndexStaying_r[" + std::to_string(i) + "]";
        return n;
    }();
    for (std::size_t i = 0; i < m_isIndexStaying_r.size(); ++i) v.State(kNames[i], m_isIndexStaying_r[i]);
    ReflectTones(v, position_left, position_right, samplerate, frequency_left, frequency_right);
    v.State("vertices", vertices);
}

} // namespace sonotouch
