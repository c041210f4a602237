/*
 * Runs the guidance conditions, which share one base for binding, frame gating and contact
 * handling. Start binds the scene and calls two hooks where a condition prepares its own fields;
 * Update then passes each permitted frame to FrameStep. Trigger events become contact ids that go
 * to the staying flags or to VolumeTouch, depending on the condition's row. The frame steps
 * measure hand distances, and those with a tone turn them into guide volumes, with the flags
 * deciding which guide sources stop.
 */
#include "explorers/guidance/Guidance.h"

#include "core/Colors.h"
#include "core/HandRig.h"
#include "core/SceneNames.h"
#include "explorers/common/SurfaceCheck.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SphereCollider.h"
#include "platform/scene/StateVisitor.h"

#include <stdexcept>
#include <string>

namespace sonotouch {

// The order matters: AfterRenderer and the shape lookup need the renderer, and AfterBinding may
// use the audio sources and collider bound before it.
void GuidanceExplorer::Start() {
    BindRenderer();
    AfterRenderer();
    BindRig();
    // The touch code indexes these by bone number, so they get their full size here; assign also
    // clears flags left from an earlier start.
    m_isStaying_l.assign(kBoneCount, 0.0f);
    m_isStaying_r.assign(kBoneCount, 0.0f);
    // This reference serves just to switch on trigger mode. Distances use coll, which is taken
    // from the renderer's object below.
    Ref<Collider> own("collider", gameObject().GetComponent<Collider>());
    own->isTrigger = true;
    audio_diagcheck = FindSource(scene(), names::kDiagCheck);
    audio_trigger = FindPair(scene(), names::kTouchLeft0529, names::kTouchRight0529);
    audio_guide = FindPair(scene(), names::kDistanceLeft0529, names::kDistanceRight0529);
    GameObject& shape = m_renderer->gameObject();
    if (Row().shape == GuidanceShape::Box) {
        coll = shape.GetComponent<BoxCollider>();
    } else {
        coll = shape.GetComponent<SphereCollider>();
    }
    AfterBinding();
}

void GuidanceExplorer::Update() {
    // Only rows with the RigReady gate wait for the skeletons; the others step every frame and
    // must cope with hands that are not ready.
    if (Row().gate == GuidanceGate::RigReady && !RigReady(m_skeletons)) return;
    FrameStep();
}

// The id carries both the hand and the bone, and the touch handlers ignore -1.
ContactId GuidanceExplorer::GetIndexFingerHandId(const Collider& other) const { return BoneContactId(other, m_hands); }

StayingFlagTouch GuidanceExplorer::Touch() {
    return {.flags = {&m_isStaying_l, &m_isStaying_r},
            .sources = {&audio_trigger[kLeft], &audio_trigger[kRight]},
            .renderer = &m_renderer};
}

void GuidanceExplorer::OnTriggerEnter(Collider& other) {
    const ContactId c = GetIndexFingerHandId(other);
    if (Row().touch == GuidanceTouch::StayingFlags) {
        Touch().Enter(c);
    } else {
        VolumeTouch(c, true);
    }
}

void GuidanceExplorer::OnTriggerExit(Collider& other) {
    const ContactId c = GetIndexFingerHandId(other);
    if (Row().touch == GuidanceTouch::StayingFlags) {
        Touch().Leave(c);
    } else {
        VolumeTouch(c, false);
    }
}

// Reached when a row selects the volume-style touch but its condition does not override this
// method.
void GuidanceExplorer::VolumeTouch(ContactId /*c*/, bool /*enter*/) {
    throw std::logic_error("GuidanceExplorer::VolumeTouch(): " + std::string(Row().name) + " has no volume-style touch");
}

void GuidanceExplorer::ReflectState(StateVisitor& v) {
    v.State("m_isStaying_l", m_isStaying_l);
    v.State("m_isStaying_r", m_isStaying_r);
}

// Guidance_Cube ---------------------------------------------------------------------------

void Guidance_Cube::Reflect(FieldVisitor& v) {
    GuidanceLawSettings(v, "nearGuideReach", "nearGuideGain", nearGuidance);
    GuidanceLawSettings(v, "farGuideReach", "farGuideGain", farGuidance);
}

void Guidance_Cube::FrameStep() {
    // The near law first, for both hands; it stands while anyone touches or the check plays.
    const GuidanceTone near = Guidance(nearGuidance);
    for (HandSide h : {kLeft, kRight}) near.Follow(h, m_skeletons[h], *coll, kNearDistanceStart);
    if (AnyHandTouching(Flags()) || audio_diagcheck->isPlaying()) {
        // This must come after Follow, which would start the sources again. If the left hand
        // touches and the right is 0.2 m away, the left tone stops and the right keeps its
        // near-law volume.
        near.StopTouching(Flags());
        return;
    }
    const GuidanceTone far = Guidance(farGuidance);
    // Overwrites the volumes the near law has just set: at 0.2 m, reach 0.4 and gain 2 give 0.4
    // where reach 0.5 and gain 1 gave 0.3.
    for (HandSide h : {kLeft, kRight}) far.Follow(h, m_skeletons[h], *coll, kDistanceStart);
}

// Guidance_Sphere -------------------------------------------------------------------------

void Guidance_Sphere::AfterBinding() {
    // ShowOtherHand can read a hand's distance before that hand was ever measured, so both need a
    // value from the start.
    disToShape = {kDistanceStart, kDistanceStart};
    color = {colors::kCyan, colors::kMagenta};
    // This condition changes loudness alone and calls neither Play nor Stop, so both source pairs
    // begin muted.
    for (HandSide h : {kLeft, kRight}) audio_guide[h]->SetVolume(0.0f);
    for (HandSide h : {kLeft, kRight}) audio_trigger[h]->SetVolume(0.0f);
}

void Guidance_Sphere::ShowOtherHand(HandSide h) {
    const HandSide other = Other(h);
    // A distance of exactly 0 means the other hand is on or inside the shape, and its colour then
    // takes over.
    SetColor(m_renderer, disToShape[other] != 0.0f ? colors::kWhite : color[other]);
}

void Guidance_Sphere::Reflect(FieldVisitor& v) {
    GuidanceLawSettings(v, "nearGuideReach", "nearGuideGain", nearGuidance);
    v.Field("touchVolume", touchVolume, 0.0f, 1.0f);
}

void Guidance_Sphere::FrameStep() {
    const GuidanceTone guide = Guidance(nearGuidance);
    // Left first: it compares with the right hand's value of the previous frame.
    for (HandSide h : {kLeft, kRight}) {
        // A hand without confident tracking is muted and skipped, so its stored distance stays at
        // the last measured value and still counts in ShowOtherHand.
        if (!IsConfident(m_skeletons[h])) {
            audio_trigger[h]->SetVolume(0.0f);
            audio_guide[h]->SetVolume(0.0f);
            continue;
        }
        const float m = HandDistance(m_skeletons[h], *coll, kDistanceStart);
        // Both hands write this field, so with both tracked it ends as the right hand's distance,
        // not the smaller one.
        min_dis = m;
        disToShape[h] = m;
        guide.SetVolume(h, m);
        // At distance 0 the touch volume is left alone, because VolumeTouch raised it on enter.
        if (m > 0.0f) {
            audio_trigger[h]->SetVolume(0.0f);
            ShowOtherHand(h);
        }
    }
}

// The colour after a leave depends on the other hand's distance from its latest measured frame,
// since contacts do not measure anew.
void Guidance_Sphere::VolumeTouch(ContactId c, bool enter) {
    if (c == -1) return;
    const HandSide h = ContactSide(c);
    if (enter) {
        SetColor(m_renderer, color[h]);
        audio_trigger[h]->SetVolume(touchVolume);
    } else {
        audio_trigger[h]->SetVolume(0.0f);
        ShowOtherHand(h);
    }
}

void Guidance_Sphere::ReflectState(StateVisitor& v) {
    GuidanceExplorer::ReflectState(v);
    v.State("min_dis", min_dis);
    v.State("disToShape[0]", disToShape[0]);
    v.State("disToShape[1]", disToShape[1]);
}

// Multi_Guidance_Cube ---------------------------------------------------------------------

void Multi_Guidance_Cube::FrameStep() {
    // Measures without sounding a tone; the right hand comes last, so its distance is the one
    // kept.
    for (HandSide h : {kLeft, kRight}) min_dis = HandDistance(m_skeletons[h], *coll, kDistanceStart);
}

void Multi_Guidance_Cube::ReflectState(StateVisitor& v) {
    GuidanceExplorer::ReflectState(v);
    v.State("min_dis", min_dis);
}

// Multi_Guidance_Sphere -------------------------------------------------------------------

void Multi_Guidance_Sphere::AfterRenderer() {
    // The surface check reads these copies taken during Start, not the live transform; the x scale
    // alone serves as the sphere's diameter.
    center = m_renderer->transform().position();
    scale = m_renderer->transform().localScale().x;
}

void Multi_Guidance_Sphere::Reflect(FieldVisitor& v) {
    GuidanceLawSettings(v, "nearGuideReach", "nearGuideGain", nearGuidance);
    v.Field("surfaceTolerance", surfaceTolerance, 0.0, 10000.0);
}

void Multi_Guidance_Sphere::FrameStep() {
    // The result is not needed here: guidance runs whether or not the check holds.
    SurfaceCheck{.center = &center,
                 .scale = &scale,
                 .touch = {&audio_trigger[kLeft], &audio_trigger[kRight]},
                 .check = &audio_diagcheck,
                 .renderer = &m_renderer,
                 .tolerance = surfaceTolerance}
        .Run(m_skeletons);
    const GuidanceTone guide = Guidance(nearGuidance);
    for (HandSide h : {kLeft, kRight}) min_dis = guide.Follow(h, m_skeletons[h], *coll, kDistanceStart);
    // Runs after both Follow calls, so a touching hand's tone ends the frame stopped.
    guide.StopTouching(Flags());
}

void Multi_Guidance_Sphere::ReflectState(StateVisitor& v) {
    GuidanceExplorer::ReflectState(v);
    v.State("min_dis", min_dis);
    v.State("center", center);
    v.State("scale", scale);
}

} // namespace sonotouch
