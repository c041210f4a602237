/*
 * Drives guidance and touch sounds from a collider test instead of a distance grid. Start binds
 * the collider, hands and audio sources, which Update relies on when it steps the trial timer and
 * then each hand. A hand with any fingertip inside the collider gets distance 0; otherwise the
 * nearest fingertip's outside distance counts, and that one number decides between touch and
 * guidance.
 */
#include "explorers/mesh/MeshNoColli.h"

#include "core/BoneId.h"
#include "core/HandRig.h"
#include "core/SceneNames.h"
#include "explorers/common/TrialTimer.h"
#include "explorers/common/VolumeLaws.h"
#include "geometry/InsideTest.h"
#include "platform/assets/Text.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/StateVisitor.h"

namespace sonotouch {

namespace {

constexpr const char* kHighScorePrefix = "HighScore: ";
constexpr int kHighScoreDecimals = 3;

} // namespace

void MeshNoColli::Start() {
    const MeshNoColliMember& row = member();
    BindRenderer();
    m_collider = gameObject().GetComponent<Collider>();
    transform().SetPosition(shapePosition);
    BindRig();
    audio_guide = FindPair(scene(), names::kDistanceLeft0529, names::kDistanceRight0529);
    audio_nohand = FindPair(scene(), row.nohand[0], row.nohand[1]);
    audio_trigger = FindPair(scene(), names::kTouchLeft0529, names::kTouchRight0529);
    audio_edge = FindPair(scene(), row.edge[0], row.edge[1]);
    audio_corner = FindPair(scene(), row.corner[0], row.corner[1]);
    // Volumes go to 0 before playback starts, so both pairs run silently until HandStep raises
    // one.
    for (const AudioPair* pair : {&audio_guide, &audio_trigger}) {
        for (const Ref<AudioSource>& s : *pair) s->SetVolume(0.0f);
    }
    for (const AudioPair* pair : {&audio_guide, &audio_trigger}) {
        for (const Ref<AudioSource>& s : *pair) s->Play();
    }
    bones_exploring.assign(kFingertips.begin(), kFingertips.end());
    disToShape = {kStartDistance, kStartDistance};
    // HandStep lets the guide sound only while this is 1; another value mutes it without affecting
    // touch.
    guide_on = {1, 1};
    record_time = false;
    starttime = scene().time().time;
    if (row.highScore) HighScore->text = kHighScorePrefix + FormatFixed(deltatime, kHighScoreDecimals);
}

void MeshNoColli::Update() {
    TrialTimer{.record_time = &record_time,
               .starttime = &starttime,
               .deltatime = &deltatime,
               .rule = TrialTimerRule::MeasureOnStop}
        .Step(scene().input(), scene().time());
    for (const HandSide h : {kLeft, kRight}) HandStep(h);
}

// Fixed members get the same number wherever the point lies, so their guidance does not vary with
// distance; the others measure from the vertices on each call.
float MeshNoColli::OutsideDistance(glm::vec3 p) {
    const MeshNoColliMember& row = member();
    if (row.outside == NoColliOutside::Fixed) return fixedDistance;
    return m_vertices.Distance(gameObject(), p);
}

// Losing tracking mutes both sources and keeps the last disToShape.
void MeshNoColli::HandStep(HandSide h) {
    const auto s = Index(h);
    const Ref<HandSkeleton>& skeleton = m_skeletons[s];
    if (!IsConfident(skeleton)) {
        audio_guide[s]->SetVolume(0.0f);
        audio_trigger[s]->SetVolume(0.0f);
        return;
    }
    // One fingertip inside is enough, so the search stops at the first hit.
    bool inside = false;
    for (const int bone : bones_exploring) {
        if (IsInCollider(scene().physics(), m_collider.get(), BoneWorldPosition(skeleton, bone))) {
            inside = true;
            break;
        }
    }
    float d = 0.0f;
    // Skipped when a fingertip is inside: d then stays 0, which carries no depth and falls into
    // the touch branch below. With none inside and a fixedDistance of 0.2, d becomes 0.2 and the
    // guide plays at HullGuideVolume(0.2).
    if (!inside) {
        d = kStartDistance;
        for (const int bone : bones_exploring) {
            const float e = OutsideDistance(BoneWorldPosition(skeleton, bone));
            if (e < d) d = e;
        }
    }
    disToShape[s] = d;
    if (static_cast<double>(d) > contactDistance) {
        // No outer reach is applied here, so every outside distance is passed to HullGuideVolume.
        audio_guide[s]->SetVolume(guide_on[s] == 1 ? HullGuideVolume(d) : 0.0f);
        audio_trigger[s]->SetVolume(0.0f);
    } else {
        audio_trigger[s]->SetVolume(touchVolume);
        audio_guide[s]->SetVolume(0.0f);
    }
}

// HighScore and fixedDistance appear only for members whose row uses them, matching the conditions
// in Start and OutsideDistance.
void MeshNoColli::Reflect(FieldVisitor& v) {
    if (member().highScore) v.ComponentField("HighScore", HighScore);
    constexpr float kMostMetres = 10000.0f;
    v.Field("shapePosition", shapePosition);
    if (member().outside == NoColliOutside::Fixed) v.Field("fixedDistance", fixedDistance, 0.0f, kMostMetres);
    v.Field("contactDistance", contactDistance, 0.0, kMostMetres);
    v.Field("touchVolume", touchVolume, 0.0f, 1.0f);
}

void MeshNoColli::ReflectState(StateVisitor& v) {
    v.State("bones_exploring", bones_exploring);
    v.State("disToShape[0]", disToShape[0]);
    v.State("disToShape[1]", disToShape[1]);
    v.State("guide_on[0]", guide_on[0]);
    v.State("guide_on[1]", guide_on[1]);
    v.State("record_time", record_time);
    v.State("starttime", starttime);
    v.State("deltatime", deltatime);
}

} // namespace sonotouch
