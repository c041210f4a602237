/*
 * Measures how far the fingertips are from a shape's colliders every frame and turns the distance
 * into sound volumes and colours, for each hand. The member's row picks one of two paths at scene
 * start and again in each frame: a shape split into hulls, or the shape's own mesh collider. On
 * the hull path a hand passes a tracking test, then a corner and edge test, then the hull
 * measurement, and the first two can end its step early. Both hands share the distance tables,
 * through which one hand's colour yields to the other's. Start must run before Update, since it
 * binds the sounds and sizes the tables.
 */
#include "explorers/mesh/BaselineMesh.h"

#include "core/BoneId.h"
#include "core/Colors.h"
#include "core/HandRig.h"
#include "explorers/common/TrialTimer.h"
#include "explorers/common/VolumeLaws.h"
#include "explorers/mesh/TriggerHull.h"
#include "platform/assets/DataDir.h"
#include "platform/base/Errors.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"
#include "platform/scene/StateVisitor.h"

#include <filesystem>
#include <string>

namespace sonotouch {

namespace {


/// The own-collider step colours nothing and knows only the steady touch: its rows say so.
constexpr bool OwnColliderRowsFit() {
    // Checked at compile time through the static_assert below, so a new row that breaks the rule
    // stops the build instead of failing in a scene.
    for (const BaselineMeshMember& m : kBaselineMeshMembers) {
        if (m.hulls == HullSource::OwnCollider && (m.colours != HullColours::None || m.touch != HullTouch::Steady)) {
            return false;
        }
    }
    return true;
}
static_assert(OwnColliderRowsFit(), "an own-collider member with colours or the tap and rub");

/// `file` in `folder`; a relative folder lies in the data folder, as the shipped assets do.
std::string InFolder(const std::string& folder, const char* file) {
    const std::filesystem::path dir(folder);
    return ((dir.is_relative() ? std::filesystem::path(DataDir()) / dir : dir) / file).string();
}

} // namespace

// Compared in double: 0.01f widens to about 0.0099999998, so with contactDistance at 0.01 a float
// distance of 0.01f still counts as touching.
bool BaselineMesh::Near(float distance) const { return static_cast<double>(distance) <= contactDistance; }

// For every source but Children the hull sits one level deeper, so each child of the shape needs a
// child of its own.
GameObject& BaselineMesh::Hull(int c) const {
    GameObject& child = transform().GetChild(c).gameObject();
    if (member().hulls == HullSource::Children) return child;
    return child.transform().GetChild(0).gameObject();
}

void BaselineMesh::Start() {
    if (member().hulls == HullSource::OwnCollider) {
        StartOwnCollider();
    } else {
        StartHulls();
    }
}

void BaselineMesh::StartHulls() {
    const BaselineMeshMember& row = member();
    BindRenderer();
    transform().SetPosition(shapePosition);
    m_renderer->enabled = false; // only the hulls are drawn
    BindRig();
    const int hulls = transform().childCount();
    // One list holds both hands: the left hand's distances at 0 to hulls − 1, the right hand's
    // from hulls on. With 3 hulls, the right hand's distance to hull 1 is at index 4. The large
    // start value keeps a hand not yet measured from counting as near.
    distohulls.assign(static_cast<std::size_t>(2 * hulls), kStartDistance);
    audio_guide = FindPair(scene(), names::kDistanceLeft0529, names::kDistanceRight0529);
    audio_nohand = FindPair(scene(), row.nohand[0], row.nohand[1]);
    if (row.touch == HullTouch::TapRub) {
        audio_tap = FindPair(scene(), names::kWoodTapLeft, names::kWoodTapRight);
        audio_rub = FindPair(scene(), names::kWoodRubLeft, names::kWoodRubRight);
    } else {
        audio_trigger = FindPair(scene(), names::kTouchLeft0529, names::kTouchRight0529);
    }
    audio_edge = FindPair(scene(), row.edge[0], row.edge[1]);
    audio_corner = FindPair(scene(), row.corner[0], row.corner[1]);
    if (row.touch == HullTouch::TapRub) {
        // Whether the guidance sounds play is their own start setting in the scene.
        for (const Ref<AudioSource>& s : audio_guide) s->SetVolume(0.0f);
    } else {
        // Volumes go to zero before anything plays, so the sources start silent; from then on the
        // frame step steers them by volume alone.
        for (const AudioPair* pair : {&audio_guide, &audio_trigger}) {
            for (const Ref<AudioSource>& s : *pair) s->SetVolume(0.0f);
        }
        for (const AudioPair* pair : {&audio_guide, &audio_trigger}) {
            for (const Ref<AudioSource>& s : *pair) s->Play();
        }
    }
    color = {colors::kCyan, colors::kGreen};
    disToShape = {kStartDistance, kStartDistance};
    // HullDistances needs a collider and a renderer on every hull. The first branch adds the
    // renderer, the second the mesh collider; the other part must come from elsewhere, or the
    // first measurement throws.
    for (int c = 0; c < hulls; ++c) {
        if (row.hulls == HullSource::Children) {
            GameObject& hull = transform().GetChild(c).gameObject();
            hull.AddComponent<Trigger_Hull>();
            hull.AddComponent<Renderer>();
        } else {
            GameObject& hull = transform().GetChild(c).GetChild(0).gameObject();
            auto& collider = hull.AddComponent<MeshCollider>();
            collider.convex = true;
            collider.isTrigger = true;
            hull.AddComponent<Trigger_Hull_Manual>();
        }
    }
    bones_exploring.assign(kFingertips.begin(), kFingertips.end());
    guide_on = {1, 1};
    // The transform handed over already has shapePosition, set near the top of this method.
    if (row.features == HullFeatures::Assets) {
        PlaceFeatures(sharpFeatures, transform(), FeatureScale::LocalScale, Mirror::X, corner_file.get(),
                      sharpedge_file.get(), AssetForm::Plain);
    }
    // Counted after placement, so corners preset in the scene are included; ReflectState reports
    // these numbers.
    m_cornerCount = static_cast<int>(sharpFeatures.sharp_corner.size());
    m_edgeCount = static_cast<int>(sharpFeatures.sharp_edge.size());
    touchingedge = {false, false};
    touchingcorner = {false, false};
    if (row.timer) {
        record_time = false;
        starttime = scene().time().time;
    }
}

void BaselineMesh::StartOwnCollider() {
    const BaselineMeshMember& row = member();
    BindRenderer(); // stays on, and the shape stays where the scene put it
    BindRig();
    audio_guide = FindPair(scene(), names::kDistanceLeft0529, names::kDistanceRight0529);
    audio_nohand = FindPair(scene(), row.nohand[0], row.nohand[1]);
    audio_trigger = FindPair(scene(), names::kTouchLeft0529, names::kTouchRight0529);
    audio_edge = FindPair(scene(), row.edge[0], row.edge[1]);
    audio_corner = FindPair(scene(), row.corner[0], row.corner[1]);
    for (const AudioPair* pair : {&audio_guide, &audio_trigger}) {
        for (const Ref<AudioSource>& s : *pair) s->SetVolume(0.0f);
    }
    for (const AudioPair* pair : {&audio_guide, &audio_trigger}) {
        for (const Ref<AudioSource>& s : *pair) s->Play();
    }
    coll = gameObject().GetComponent<MeshCollider>();
    disToShape = {kStartDistance, kStartDistance};
    // A single fingertip stands for the whole hand here, where the hull members use all of
    // kFingertips.
    bones_exploring = {Hand_IndexTip};
    PlaceFeaturesFromFiles(sharpFeatures, transform(), FeatureScale::Unit, Mirror::X,
                           InFolder(feature_folder, kCornerText), InFolder(feature_folder, kEdgeText));
    m_cornerCount = static_cast<int>(sharpFeatures.sharp_corner.size());
    m_edgeCount = static_cast<int>(sharpFeatures.sharp_edge.size());
}

void BaselineMesh::Update() {
    if (member().timer) {
        TrialTimer{.record_time = &record_time,
                   .starttime = &starttime,
                   .deltatime = &deltatime,
                   .rule = TrialTimerRule::MeasureOnStop}
            .Step(scene().input(), scene().time());
    }
    // Left runs before right. The right hand therefore sees the left hand's distances of this
    // frame, while the left hand sees the right hand's from an earlier one.
    for (const HandSide h : {kLeft, kRight}) {
        if (member().hulls == HullSource::OwnCollider) {
            OwnColliderStep(h);
        } else {
            HandStep(h);
        }
    }
}

// Leaves iftouching alone because the callers need different values: true beside a feature, false
// when the hand is away or lost.
void BaselineMesh::StopTapAndRub(HandSide h) {
    const auto s = Index(h);
    audio_tap[s]->Stop();
    audio_rub[s]->Stop();
}

void BaselineMesh::SetShapeColour(glm::vec4 c) {
    if (member().colours == HullColours::HullAndShape) SetColor(m_renderer, c);
}

bool BaselineMesh::FeatureTest(HandSide h) {
    CueFeatureCheck check{.features = &sharpFeatures,
                          .bones = bones_exploring,
                          .audio_corner = &audio_corner,
                          .audio_edge = &audio_edge,
                          .audio_trigger = &audio_trigger,
                          .audio_guide = &audio_guide,
                          .touchingcorner = &touchingcorner,
                          .touchingedge = &touchingedge,
                          .threshold = featureThreshold};
    // Tap and rub members bind tap and rub sources in place of the touch pair, so they supply
    // their own way to quiet a hand.
    if (member().touch == HullTouch::TapRub) {
        check.silence = [this](HandSide hand) {
            const auto s = Index(hand);
            StopTapAndRub(hand);
            iftouching[s] = true;
            audio_guide[s]->SetVolume(0.0f);
        };
    }
    return check.Run(m_skeletons[h], h);
}

// Each early return leaves this hand's disToShape and distohulls at their last values, and the
// other hand goes on choosing colours by them.
void BaselineMesh::HandStep(HandSide h) {
    const auto s = Index(h);
    if (!IsConfident(m_skeletons[s])) {
        audio_guide[s]->SetVolume(0.0f);
        if (member().touch == HullTouch::TapRub) {
            StopTapAndRub(h);
            iftouching[s] = false;
        } else {
            audio_trigger[s]->SetVolume(0.0f);
        }
        return;
    }
    // Near a feature, the cue is all this hand changes in this frame.
    if (FeatureTest(h)) return;
    const int hulls = transform().childCount();
    // This call also colours the hulls; the shape's sounds follow below from the smallest distance
    // alone.
    const float m = HullDistances(h, hulls);
    disToShape[s] = m;
    if (Near(m)) {
        Touching(h);
    } else {
        Outside(h, m);
    }
}

// Returns the smallest distance from any explored fingertip to any hull, and on the way stores the
// smallest one per hull and colours that hull. Without hulls or bones the result stays at
// kStartDistance, which is far from everything.
float BaselineMesh::HullDistances(HandSide h, int hulls) {
    const HandSide o = Other(h);
    const Ref<HandSkeleton>& skeleton = m_skeletons[h];
    // The list is sized at scene start but the child count is read every frame, so the index is
    // checked. With 3 hulls at start the list has 6 entries; after a fourth child is added, the
    // right hand's hull 2 would be index 6 and throws.
    auto stored = [this](int index) -> float& {
        if (index < 0 || static_cast<std::size_t>(index) >= distohulls.size()) {
            throw IndexError("distohulls: index " + std::to_string(index) + " outside a list of " +
                             std::to_string(distohulls.size()));
        }
        return distohulls[static_cast<std::size_t>(index)];
    };
    float m = kStartDistance;
    for (int c = 0; c < hulls; ++c) {
        GameObject& hull = Hull(c);
        const Collider* collider = hull.GetComponent<Collider>();
        if (collider == nullptr) throw NullReferenceError("hull '" + hull.Path() + "' has no collider");
        float mc = kHullStartDistance;
        for (const int bone : bones_exploring) {
            const glm::vec3 p = BoneWorldPosition(skeleton, bone);
            const float e = glm::length(collider->ClosestPoint(p) - p);
            if (e < m) m = e;
            if (e < mc) mc = e;
        }
        stored(c + (h == kRight ? hulls : 0)) = mc;
        Renderer* renderer = hull.GetComponent<Renderer>();
        if (renderer == nullptr) throw NullReferenceError("hull '" + hull.Path() + "' has no renderer");
        const Ref<Renderer> hullRenderer(renderer);
        // This hand's own touch wins. Otherwise the hull takes the other hand's colour if that
        // hand's stored distance to the same hull is near, and white if neither is.
        if (!Near(mc)) {
            SetColor(hullRenderer, Near(stored(c + (o == kRight ? hulls : 0))) ? color[o] : colors::kWhite);
        } else {
            SetShapeColour(color[h]);
            SetColor(hullRenderer, color[h]);
        }
    }
    return m;
}

void BaselineMesh::Outside(HandSide h, float m) {
    const auto s = Index(h);
    const auto o = Index(Other(h));
    // A guide_on value other than 1 mutes the guidance without touching the distance or the
    // colours.
    audio_guide[s]->SetVolume(guide_on[s] == 1 ? HullGuideVolume(m) : 0.0f);
    if (member().touch == HullTouch::TapRub) {
        StopTapAndRub(h);
        iftouching[s] = false;
    } else {
        audio_trigger[s]->SetVolume(0.0f);
    }
    // The whole shape follows the other hand's overall distance here, whereas the hulls were
    // coloured one by one in HullDistances.
    SetShapeColour(Near(disToShape[o]) ? color[o] : colors::kWhite);
}

void BaselineMesh::Touching(HandSide h) {
    const auto s = Index(h);
    if (member().touch == HullTouch::TapRub) {
        const Ref<AudioSource>& tap = audio_tap[s];
        const Ref<AudioSource>& rub = audio_rub[s];
        // With both sources quiet the tap starts. In the next frame, if the tap still plays, the
        // rub joins it. While the rub plays nothing restarts; once both have ended, a hand still
        // touching gets a new tap.
        if (!rub->isPlaying() && !tap->isPlaying()) {
            tap->Play();
            iftouching[s] = true;
        } else if (iftouching[s] && !rub->isPlaying()) {
            rub->Play();
            iftouching[s] = true;
        }
        audio_guide[s]->SetVolume(0.0f);
        return;
    }
    audio_trigger[s]->SetVolume(touchVolume);
    audio_guide[s]->SetVolume(0.0f);
    SetShapeColour(color[s]);
}

// Sets volumes only, with no feature test and no colours. While tracking is lost, disToShape keeps
// its last value.
void BaselineMesh::OwnColliderStep(HandSide h) {
    const auto s = Index(h);
    const Ref<HandSkeleton>& skeleton = m_skeletons[s];
    if (!IsConfident(skeleton)) {
        audio_guide[s]->SetVolume(0.0f);
        audio_trigger[s]->SetVolume(0.0f);
        audio_nohand[s]->Play(); // every such frame, playing or not
        return;
    }
    float m = kStartDistance;
    for (const int bone : bones_exploring) {
        const glm::vec3 p = BoneWorldPosition(skeleton, bone);
        const float e = glm::length(coll->ClosestPoint(p) - p);
        if (e < m) m = e;
    }
    disToShape[s] = m;
    // Guidance rises linearly as the finger approaches: with guideReach 0.5, a distance of 0.2
    // gives volume 0.3, and 0.5 or more gives silence. On contact it drops to 0 and the touch
    // sound takes over.
    audio_guide[s]->SetVolume(!Near(m) && m < guideReach ? guideReach - m : 0.0f);
    audio_trigger[s]->SetVolume(Near(m) ? touchVolume : 0.0f);
}

// Offers a scene just the settings that the member's row makes use of, so the fields differ from
// member to member.
void BaselineMesh::Reflect(FieldVisitor& v) {
    switch (member().features) {
    case HullFeatures::Assets:
        v.Field("corner_file", corner_file);
        v.Field("sharpedge_file", sharpedge_file);
        v.Field("sharp_corner", sharpFeatures.sharp_corner);
        break;
    case HullFeatures::Preset:
        v.Field("sharp_corner", sharpFeatures.sharp_corner);
        break;
    case HullFeatures::Files:
        v.Field("feature_folder", feature_folder);
        break;
    }
    constexpr float kMostMetres = 10000.0f;
    const BaselineMeshMember& row = member();
    if (row.hulls != HullSource::OwnCollider) v.Field("shapePosition", shapePosition);
    v.Field("contactDistance", contactDistance, 0.0, kMostMetres);
    // Tap and rub play without a volume being set, so touchVolume means nothing to those members.
    if (row.touch == HullTouch::Steady) v.Field("touchVolume", touchVolume, 0.0f, 1.0f);
    // The member that reads its features from files never runs FeatureTest, the one user of this
    // threshold.
    if (row.features != HullFeatures::Files) v.Field("featureThreshold", featureThreshold, 0.0f, kMostMetres);
    if (row.hulls == HullSource::OwnCollider) v.Field("guideReach", guideReach, 0.0f, kMostMetres);
}

void BaselineMesh::ReflectState(StateVisitor& v) {
    const BaselineMeshMember& row = member();
    v.State("bones_exploring", bones_exploring);
    v.State("sharp_corner.size", m_cornerCount);
    v.State("sharp_edge.size", m_edgeCount);
    v.State("disToShape[0]", disToShape[0]);
    v.State("disToShape[1]", disToShape[1]);
    // The rest is state of the hull path, which the own-collider start and step never write.
    if (row.hulls == HullSource::OwnCollider) return;
    v.State("distohulls", distohulls);
    v.State("touchingcorner[0]", touchingcorner[0]);
    v.State("touchingcorner[1]", touchingcorner[1]);
    v.State("touchingedge[0]", touchingedge[0]);
    v.State("touchingedge[1]", touchingedge[1]);
    v.State("guide_on[0]", guide_on[0]);
    v.State("guide_on[1]", guide_on[1]);
    if (row.touch == HullTouch::TapRub) {
        v.State("iftouching[0]", iftouching[0]);
        v.State("iftouching[1]", iftouching[1]);
    }
    if (row.timer) {
        v.State("record_time", record_time);
        v.State("starttime", starttime);
        v.State("deltatime", deltatime);
    }
}

} // namespace sonotouch
