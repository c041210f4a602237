/*
 * Runs five shape explorers that answer hands with sound. Start binds the shape, rig and audio
 * sources and stores the geometry; Update passes the member's gate and then runs its two-hand
 * check on that stored geometry. Trigger events take another path: the collider becomes a bone or
 * hand number, and a helper built on the spot updates the flags, sounds and renderer it points to.
 * The flags live in the explorer, so they carry touch from the events to the next frame.
 */
#include "explorers/primitive/PrimitiveTriggers.h"

#include "core/SceneNames.h"
#include "explorers/common/CubeCorners.h"
#include "explorers/common/DiagonalCheck.h"
#include "explorers/common/EnterExitSounds.h"
#include "explorers/common/GuidanceTone.h"
#include "explorers/common/PerHandTouch.h"
#include "explorers/common/PinchColour.h"
#include "platform/base/Errors.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/StateVisitor.h"
#include "platform/scene/Transform.h"

namespace sonotouch {

namespace {

/// Start value of the hand distances of this family.
constexpr float kFarStart = 100000.0f;

void ReflectFlags(StateVisitor& v, const std::vector<float>& left, const std::vector<float>& right) {
    v.State("m_isStaying_l", left);
    v.State("m_isStaying_r", right);
}

// The counters are handed over as atomics because the mixer thread advances them while the main
// thread reports state.
void ReflectCounters(StateVisitor& v, const SampleCounter& left, const SampleCounter& right, const std::int32_t& rate) {
    v.State("position_left", left.atomic());
    v.State("position_right", right.atomic());
    v.State("samplerate", rate);
}

} // namespace

// --- Shape_Cube -------------------------------------------------------------------------

void Shape_Cube::Start() {
    // Must come first: the shape scaled and placed below is reached through m_renderer.
    BindRenderer();
    Transform& shape = m_renderer->gameObject().transform();
    const float r = scene().random().Range(0.15f, 0.3f);
    shape.SetLocalScale(glm::vec3(r));
    // Start is the one place where shapePosition is used, so a setting changed later does not move
    // the cube. The threshold differs: Update passes it on every frame.
    shape.SetPosition(shapePosition);
    BindRig();
    // One flag per bone, all zero, so no hand counts as touching before the first trigger event.
    m_isStaying_r.assign(kBoneCount, 0.0f);
    m_isStaying_l.assign(kBoneCount, 0.0f);
    OwnColliderToTrigger();
    audio_diagcheck = FindSource(scene(), names::kDiagCheck);
    audio_trigger = FindPair(scene(), names::kTriggerLeft, names::kTriggerRight);
    CreateToneStream(*audio_trigger[kLeft], "triggerleft", pitch_trigger[kLeft], position_left, samplerate);
    CreateToneStream(*audio_trigger[kRight], "triggerright", pitch_trigger[kRight], position_right, samplerate);
    audio_guide = FindPair(scene(), names::kGuideLeft, names::kGuideRight);
    // The guide stream gets the same position_left as the left touch stream. Giving it a counter
    // of its own would change how the two sound together, since both advance one position.
    CreateToneStream(*audio_guide[kLeft], "guide_left", pitch_guide[kLeft], position_left, samplerate);
    CreateToneStream(*audio_guide[kRight], "guide_right", pitch_guide[kRight], position_right, samplerate);
    coll = m_renderer->gameObject().GetComponent<BoxCollider>();
    // Taken once, after scale and position are set. Update compares fingertips with this stored
    // list, so reading it earlier would describe the cube as it was before it was resized and
    // moved.
    vertices = DiagonalCorners(*coll);
}

void Shape_Cube::Update() {
    // A frame that fails the gate changes nothing: check sound, colour and guidance volumes stay
    // as the last passing frame left them.
    if (!Ready()) return;
    // Runs before the guidance so that the isPlaying test below already sees a check sound started
    // or stopped in this frame.
    MemberCheck{.member = &Member(),
                .threshold = checkThreshold,
                .vertices = &vertices,
                .touch = {&audio_trigger[kLeft], &audio_trigger[kRight]},
                .check = &audio_diagcheck,
                .renderer = &m_renderer}
        .Run(m_skeletons);
    // Guidance only while nobody touches and the check sound is silent; a touching hand's
    // guidance stops, the other keeps its last volume.
    const PerHand<const std::vector<float>> flags{&m_isStaying_l, &m_isStaying_r};
    const GuidanceTone guide{.sources = {&audio_guide[kLeft], &audio_guide[kRight]}, .law = nearGuidance};
    if (AnyHandTouching(flags) || audio_diagcheck->isPlaying()) {
        guide.StopTouching(flags);
        return;
    }
    // Under the starting law a hand 0.2 m away gets 0.5 − 0.2 = 0.3. A distance still at kFarStart
    // lies far beyond the 0.5 m limit and gives silence.
    for (HandSide h : {kLeft, kRight}) guide.Follow(h, m_skeletons[h], *coll, kFarStart);
}

StayingFlagTouch Shape_Cube::Touch() {
    // The returned helper holds pointers into this explorer, so it may be made for each event
    // without losing state. Both lists must stay in left, right order, because the hand number
    // picks the entry.
    return {.flags = {&m_isStaying_l, &m_isStaying_r},
            .sources = {&audio_trigger[kLeft], &audio_trigger[kRight]},
            .renderer = &m_renderer};
}

// The row's BoneContact conversion yields a bone contact id here, and -1 for a collider that is
// not a hand's; that -1 is passed on to Enter as well.
void Shape_Cube::OnTriggerEnter(Collider& other) { Touch().Enter(GetIndexFingerHandId(other)); }

void Shape_Cube::OnTriggerExit(Collider& other) { Touch().Leave(GetIndexFingerHandId(other)); }

void Shape_Cube::Reflect(FieldVisitor& v) {
    // The base call offers diagonalThreshold and shapePosition. There is no shapeScale, because
    // the row names no scale and Start draws one.
    PrimitiveExplorer::Reflect(v);
    PitchSetting(v, "pitch_trigger[0]", pitch_trigger[kLeft]);
    PitchSetting(v, "pitch_trigger[1]", pitch_trigger[kRight]);
    PitchSetting(v, "pitch_guide[0]", pitch_guide[kLeft]);
    PitchSetting(v, "pitch_guide[1]", pitch_guide[kRight]);
    GuidanceLawSettings(v, "nearGuideReach", "nearGuideGain", nearGuidance);
}

void Shape_Cube::ReflectState(StateVisitor& v) {
    ReflectFlags(v, m_isStaying_l, m_isStaying_r);
    ReflectCounters(v, position_left, position_right, samplerate);
    v.State("pitch_trigger[0]", pitch_trigger[kLeft].atomic());
    v.State("pitch_trigger[1]", pitch_trigger[kRight].atomic());
    v.State("pitch_guide[0]", pitch_guide[kLeft].atomic());
    v.State("pitch_guide[1]", pitch_guide[kRight].atomic());
    v.State("vertices", vertices);
}

// --- Baseline_Sphere --------------------------------------------------------------------

void Baseline_Sphere::Start() {
    BindRenderer();
    const Transform& shape = m_renderer->gameObject().transform();
    // Centre and scale are copied once from where the scene put the sphere; a sphere moved later
    // would still be checked at its old place. Only the x scale is read, so the shape is taken to
    // be scaled evenly.
    center = shape.position();
    scale = shape.localScale().x;
    BindRig();
    m_isStaying_r.assign(kBoneCount, 0.0f);
    m_isStaying_l.assign(kBoneCount, 0.0f);
    OwnColliderToTrigger();
    audio_diagcheck = FindSource(scene(), names::kDiagCheck);
    audio_trigger = FindPair(scene(), names::kTouchLeft0529, names::kTouchRight0529);
    audio_trigger[kRight]->playOnAwake = false;
    audio_trigger[kLeft]->playOnAwake = false;
}

void Baseline_Sphere::Update() {
    // This row's gate is BothConfident, unlike the RigReady default of the other surface-check
    // members here.
    if (!Ready()) return;
    MemberCheck{.member = &Member(),
                .threshold = checkThreshold,
                .center = &center,
                .scale = &scale,
                .touch = {&audio_trigger[kLeft], &audio_trigger[kRight]},
                .check = &audio_diagcheck,
                .renderer = &m_renderer}
        .Run(m_skeletons);
}

StayingFlagTouch Baseline_Sphere::Touch() {
    return {.flags = {&m_isStaying_l, &m_isStaying_r},
            .sources = {&audio_trigger[kLeft], &audio_trigger[kRight]},
            .renderer = &m_renderer};
}

void Baseline_Sphere::OnTriggerEnter(Collider& other) { Touch().Enter(GetIndexFingerHandId(other)); }

void Baseline_Sphere::OnTriggerExit(Collider& other) { Touch().Leave(GetIndexFingerHandId(other)); }

// Reflect is not overridden, so surfaceTolerance is the only setting: the row has neither position
// nor scale.
void Baseline_Sphere::ReflectState(StateVisitor& v) {
    ReflectFlags(v, m_isStaying_l, m_isStaying_r);
    v.State("center", center);
    v.State("scale", scale);
}

// --- Cylinder ---------------------------------------------------------------------------

void Cylinder::Start() {
    BindRenderer();
    GameObject& shape = m_renderer->gameObject();
    // Must precede the two reads below, which store the drawn place and size for the surface
    // check. For shapePosition (0, 1.15, 0.4) and a shift of -0.02, center becomes (-0.02, 1.15,
    // 0.4).
    PlaceRandomSphere(shape, shapePosition);
    center = shape.transform().position();
    scale = shape.transform().localScale().x;
    BindRig();
    m_isStaying_r.assign(kBoneCount, 0.0f);
    m_isStaying_l.assign(kBoneCount, 0.0f);
    OwnColliderToTrigger();
    audio_diagcheck = FindSource(scene(), names::kDiagCheck);
    audio_trigger_left = FindSource(scene(), names::kTriggerLeft);
    audio_trigger_right = FindSource(scene(), names::kTriggerRight);
    CreateToneStream(*audio_trigger_left, "A440", frequency_left, position_left, samplerate);
    CreateToneStream(*audio_trigger_right, "A523", frequency_right, position_right, samplerate);
}

void Cylinder::Update() {
    if (!Ready()) return;
    // The check sees only a centre and one size, so hands are measured against a sphere even
    // though the shape is a cylinder. The threshold starts at 0.05 m.
    MemberCheck{.member = &Member(),
                .threshold = checkThreshold,
                .center = &center,
                .scale = &scale,
                .touch = {&audio_trigger_left, &audio_trigger_right},
                .check = &audio_diagcheck,
                .renderer = &m_renderer}
        .Run(m_skeletons);
}

StayingFlagTouch Cylinder::Touch() {
    // The two single sources take the place of an AudioPair; left must come first to match the
    // flags.
    return {.flags = {&m_isStaying_l, &m_isStaying_r},
            .sources = {&audio_trigger_left, &audio_trigger_right},
            .renderer = &m_renderer};
}

void Cylinder::OnTriggerEnter(Collider& other) { Touch().Enter(GetIndexFingerHandId(other)); }

void Cylinder::OnTriggerExit(Collider& other) { Touch().Leave(GetIndexFingerHandId(other)); }

void Cylinder::Reflect(FieldVisitor& v) {
    // The base adds surfaceTolerance and shapePosition; the size cannot be set, as it is drawn in
    // Start.
    PrimitiveExplorer::Reflect(v);
    PitchSetting(v, "frequency_left", frequency_left);
    PitchSetting(v, "frequency_right", frequency_right);
}

void Cylinder::ReflectState(StateVisitor& v) {
    ReflectFlags(v, m_isStaying_l, m_isStaying_r);
    ReflectCounters(v, position_left, position_right, samplerate);
    v.State("frequency_left", frequency_left.atomic());
    v.State("frequency_right", frequency_right.atomic());
    v.State("center", center);
    v.State("scale", scale);
}

// --- Sphere_collider_onsurfacecheck -----------------------------------------------------

void Sphere_collider_onsurfacecheck::Start() {
    BindRenderer();
    GameObject& shape = m_renderer->gameObject();
    PlaceRandomSphere(shape, shapePosition);
    center = shape.transform().position();
    scale = shape.transform().localScale().x;
    BindRig();
    // One flag per hand instead of one per bone, because this row's AnyBone conversion reports
    // only the hand.
    m_isIndexStaying = {false, false};
    OwnColliderToTrigger();
    audio_diagcheck = FindSource(scene(), names::kDiagCheck);
    audio_trigger_left = FindSource(scene(), names::kTriggerLeft);
    audio_trigger_right = FindSource(scene(), names::kTriggerRight);
    CreateToneStream(*audio_trigger_left, "A440", frequency_left, position_left, samplerate);
    CreateToneStream(*audio_trigger_right, "A523", frequency_right, position_right, samplerate);
}

void Sphere_collider_onsurfacecheck::Update() {
    if (!Ready()) return;
    // The row keeps stopCheckWhenNot at true, so the check sound ends when the hands leave the
    // surface, whereas the same call in Cylinder lets it play on.
    MemberCheck{.member = &Member(),
                .threshold = checkThreshold,
                .center = &center,
                .scale = &scale,
                .touch = {&audio_trigger_left, &audio_trigger_right},
                .check = &audio_diagcheck,
                .renderer = &m_renderer}
        .Run(m_skeletons);
}

PerHandTouch Sphere_collider_onsurfacecheck::Touch() {
    // Several bones of one hand convert to the same hand number, so Enter can arrive repeatedly
    // for a flag that is already set; the helper is therefore built with repeatGuard on.
    return {.flags = {&m_isIndexStaying[kLeft], &m_isIndexStaying[kRight]},
            .sources = {&audio_trigger_left, &audio_trigger_right},
            .renderer = &m_renderer,
            .repeatGuard = true};
}

void Sphere_collider_onsurfacecheck::OnTriggerEnter(Collider& other) { Touch().Enter(GetIndexFingerHandId(other)); }

void Sphere_collider_onsurfacecheck::OnTriggerExit(Collider& other) { Touch().Leave(GetIndexFingerHandId(other)); }

void Sphere_collider_onsurfacecheck::Reflect(FieldVisitor& v) {
    PrimitiveExplorer::Reflect(v);
    PitchSetting(v, "frequency_left", frequency_left);
    PitchSetting(v, "frequency_right", frequency_right);
}

void Sphere_collider_onsurfacecheck::ReflectState(StateVisitor& v) {
    // Each hand's flag is reported under its own name, since there is no per-bone list to hand
    // over.
    v.State("m_isIndexStaying[0]", m_isIndexStaying[kLeft]);
    v.State("m_isIndexStaying[1]", m_isIndexStaying[kRight]);
    ReflectCounters(v, position_left, position_right, samplerate);
    v.State("frequency_left", frequency_left.atomic());
    v.State("frequency_right", frequency_right.atomic());
    v.State("center", center);
    v.State("scale", scale);
}

// --- Shapes_backup ----------------------------------------------------------------------

void Shapes_backup::Start() {
    primitives = {PrimitiveType::Sphere, PrimitiveType::Cube, PrimitiveType::Capsule, PrimitiveType::Cylinder};
    // Index 1 selects the Cube entry of primitives. The tests for 1 in Start and Update rely on
    // that order, so reordering the array would send another shape into the box-only code.
    shape_index = 1;
    currentshape = &scene().CreatePrimitive(At(primitives, shape_index, "primitives"));
    currentshape->transform().SetPosition(shapePosition);
    const float r = scene().random().Range(0.05f, 0.25f);
    currentshape->transform().SetLocalScale(glm::vec3(r));
    // The renderer comes from the created shape rather than from BindRenderer, so colour changes
    // show on that shape.
    m_renderer = currentshape->GetComponent<Renderer>();
    BindRig();
    m_isIndexStaying = {false, false};
    m_collider = currentshape->GetComponent<Collider>();
    m_collider->isTrigger = true;
    audio_diagcheck = FindSource(scene(), names::kDiagCheck);
    audio_enter = FindSource(scene(), names::kEnter);
    audio_exit = FindSource(scene(), names::kExit);
    // Only the cube has diagonal corners to store. Position and scale are already final here, as
    // the stored corners need.
    if (shape_index == 1) {
        Ref<BoxCollider> box("box collider of currentshape", currentshape->GetComponent<BoxCollider>());
        vertices = DiagonalCorners(*box);
    }
}

void Shapes_backup::Update() {
    // The row's gate is None, so this always passes and the check runs without a readiness test.
    if (!Ready()) return;
    if (shape_index == 1) {
        // No touch sources are given. That is allowed only because the row's effect is SoundOnly;
        // with Full, Run would throw std::logic_error.
        MemberCheck{.member = &Member(),
                    .threshold = checkThreshold,
                    .vertices = &vertices,
                    .check = &audio_diagcheck,
                    .renderer = &m_renderer}
            .Run(m_skeletons);
    }
    // Runs after the check and outside the shape test, so the pinch rule applies whatever
    // shape_index is.
    PinchColour{}.Run(m_hands, m_renderer);
}

EnterExitSounds Shapes_backup::Sounds() {
    // The flags are separate for each hand, but both hands share one enter and one exit source.
    return {.flags = {&m_isIndexStaying[kLeft], &m_isIndexStaying[kRight]},
            .enter = &audio_enter,
            .exit = &audio_exit,
            .renderer = &m_renderer};
}

// IndexKnuckle yields a hand number or -1, which fits the per-hand flags above; a bone contact id
// would not.
void Shapes_backup::OnTriggerEnter(Collider& other) { Sounds().Enter(GetIndexFingerHandId(other)); }

void Shapes_backup::OnTriggerExit(Collider& other) { Sounds().Leave(GetIndexFingerHandId(other)); }

void Shapes_backup::ReflectState(StateVisitor& v) {
    v.State("m_isIndexStaying[0]", m_isIndexStaying[kLeft]);
    v.State("m_isIndexStaying[1]", m_isIndexStaying[kRight]);
    v.State("shape_index", shape_index);
    v.State("vertices", vertices);
}

} // namespace sonotouch
