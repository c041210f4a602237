/*
 * Turns fingertip positions into sound volumes by looking them up in distance grids loaded from
 * text assets. Start finds the audio sources, loads the grids and sharp features and must run
 * before Update, which steps the timer and log gate and then handles the hands in turn. For a
 * tracked hand the feature check comes first and may end the step; otherwise the smallest
 * fingertip distance is stored, published if the member does so, and used to set guidance and
 * touch volumes. The row from member() picks the branches, so its conditions recur in Start,
 * HandStep, Reflect and ReflectState and have to agree.
 */
#include "explorers/mesh/MeshFinal.h"

#include "core/BoneId.h"
#include "core/HandRig.h"
#include "core/SceneNames.h"
#include "explorers/common/LogGate.h"
#include "explorers/common/TrialTimer.h"
#include "explorers/common/VolumeLaws.h"
#include "platform/assets/Text.h"
#include "platform/base/Errors.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/StateVisitor.h"
#include "platform/math/PortableMath.h"

#include <algorithm>
#include <cmath>

namespace sonotouch {

namespace {

/// Scale steps of the fingertip tones (thumb to little finger): a major pentatonic scale
/// whose top note is the touch clip itself.
constexpr int kToneSteps[kTipsPerHand] = {0, 2, 4, 7, 9};
// Starting value of the minimum search in HandStep, chosen far above real distances so that the
// first measured fingertip replaces it.
constexpr float kStartDistance = 100000.0f;
constexpr float kNoTipDistance = 1000.0f;
constexpr float kCentimetres = 100.0f;
constexpr int kPyramidCorners = 5; // apex, then b0..b3

// The label passed in already ends with the left hand's heading, so only the right hand's heading
// is added between the two rows.
std::string TableLine(const char* label, const TipTable& t) {
    std::string line = label;
    for (HandSide h : {kLeft, kRight}) {
        if (h == kRight) line += " Right: ";
        for (int i = 0; i < kTipsPerHand; ++i) {
            if (i > 0) line += " ";
            line += FormatGeneral(t[Index(h)][static_cast<std::size_t>(i)]);
        }
    }
    return line;
}

// The minimum runs over both hands. A hand not measured yet still holds the fill value 1000, so a
// reading of 12 from the other hand wins.
float Smallest(const TipTable& t) {
    float m = t[0][0];
    for (const auto& row : t) {
        for (const float v : row) m = std::min(m, v);
    }
    return m;
}

void FillTable(TipTable& t, float v) {
    for (auto& row : t) row.fill(v);
}

// Gives each cell its own state entry with both indices in the name, for example "distoTips[1][4]"
// for the last fingertip of the second row.
void ReflectTable(StateVisitor& v, const char* name, const TipTable& t) {
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < kTipsPerHand; ++i) {
            v.State(std::string(name) + "[" + std::to_string(h) + "][" + std::to_string(i) + "]",
                    t[static_cast<std::size_t>(h)][static_cast<std::size_t>(i)]);
        }
    }
}

} // namespace

// Calls the virtual member(), which is pure in this class, so it has to run from the constructor
// of MeshFinalOf, where the override already exists. One row number feeds all three thresholds;
// Reflect then exposes only those the member's check reads.
void MeshFinal::UseRowDefaults() {
    const MeshFinalMember& row = member();
    shapePosition = row.position;
    cornerThreshold = row.featureThreshold;
    edgeThreshold = row.featureThreshold;
    featureThreshold = row.featureThreshold;
}

void MeshFinal::Start() {
    const MeshFinalMember& row = member();
    BindRenderer();
    transform().SetPosition(shapePosition);
    BindRig();
    bones_exploring.assign(kFingertips.begin(), kFingertips.end());
    audio_guide = FindPair(scene(), names::kDistanceLeft0529, names::kDistanceRight0529);
    audio_nohand = FindPair(scene(), names::kNohandLeft, names::kNohandRight);
    audio_trigger = FindPair(scene(), names::kTouchLeft0529, names::kTouchRight0529);
    audio_edge = FindPair(scene(), names::kEdgeLeft0529, names::kEdgeRight0529);
    audio_corner = FindPair(scene(), names::kCornerLeft0529, names::kCornerRight0529);
    // Guidance and touch sources are muted before any of them is started, so nothing is heard
    // until HandStep raises a volume. From then on this class steers them by volume alone and
    // leaves them playing.
    for (const AudioPair* pair : {&audio_guide, &audio_trigger}) {
        for (const Ref<AudioSource>& s : *pair) s->SetVolume(0.0f);
    }
    for (const AudioPair* pair : {&audio_guide, &audio_trigger}) {
        for (const Ref<AudioSource>& s : *pair) s->Play();
    }
    // Needs audio_trigger to be found already, because the tones are copies of the touch sources.
    if (row.fingertipTones) BuildFingertipTones();

    sdf_grid_dis = LoadSDF_asset(sdfgridfile.get());
    m_gridSize = static_cast<int>(sdf_grid_dis.size());
    if (row.regions) {
        sdf_grid_dis_feet = LoadSDF_asset(sdfgridfile_feet.get());
        sdf_grid_dis_tail = LoadSDF_asset(sdfgridfile_tail.get());
        sdf_grid_dis_ear = LoadSDF_asset(sdfgridfile_ear.get());
    }
    disToShape = {kStartDistance, kStartDistance};
    const GameObject& self = gameObject();
    // An object called "default" takes its parent's name, so a "default" child under "pyramid"
    // counts as the pyramid in the checks here and in HandStep.
    shape_name = self.name() == "default" && self.parent() != nullptr ? self.parent()->name() : self.name();
    // Runs after SetPosition because the features are placed with this transform; moving it
    // earlier would place them for the old position.
    PlaceFeatures(sharpFeatures, transform(), FeatureScale::LocalScale, Mirror::XZ, corner_file.get(),
                  sharpedge_file.get(), AssetForm::Extended);
    m_edgeCount = static_cast<int>(sharpFeatures.sharp_edge.size());
    touchingedge = {false, false};
    touchingcorner = {false, false};
    record_time = false;
    starttime = scene().time().time;
    if (row.regions) {
        FillTable(tips_dis_feet, kNoTipDistance);
        FillTable(tips_dis_tail, kNoTipDistance);
        FillTable(tips_dis_ear, kNoTipDistance);
    }
    // The WhenEx2 case does not look at ex2 here, so the corner points are ready if ex2 is
    // switched on later, while the scene is running.
    const bool pyramid = row.pyramid == MeshPyramidReadout::Always ||
                         (row.pyramid == MeshPyramidReadout::WhenEx2 && shape_name == "pyramid");
    if (pyramid) {
        const std::vector<glm::vec3>& corners = sharpFeatures.sharp_corner;
        // Guards the fixed indices below: four corners throw, while with eight only the first five
        // are used. Their order matters, since entry 0 is taken as the apex, and corners preset in
        // the scene come before the loaded ones.
        if (corners.size() < static_cast<std::size_t>(kPyramidCorners)) {
            throw IndexError("sharp_corner: the pyramid needs its apex and four base corners, got " +
                             std::to_string(corners.size()) + " corners");
        }
        top_point = corners[0];
        // The end of the range is exclusive, so this copies entries 1 to 4.
        bottle_points.assign(corners.begin() + 1, corners.begin() + kPyramidCorners);
    }
    if (row.pyramid == MeshPyramidReadout::Always) {
        for (PyramidTipTable* t : {&tips_dis_top, &tips_dis_bottom_c, &tips_dis_bottom_face}) FillTable(*t, kNoTipDistance);
    }
    if (row.logGate) {
        print_debug_log = true;
        last_time = scene().time().time;
    }
    if (row.innerDepth) {
        // min_element on an empty grid returns the end iterator, which must not be dereferenced,
        // so an empty grid is reported as an error instead. For values 0.3, -0.04 and 0.1 the
        // result is -0.04, the deepest inside value, which the touch laws take as their second
        // argument.
        if (sdf_grid_dis.empty()) throw IndexError("sdf_grid_dis: no values to take min_inner_dis from");
        min_inner_dis = *std::min_element(sdf_grid_dis.begin(), sdf_grid_dis.end());
    }
    // The graded exponential check reads these copies, not the settings, so changing
    // cornerThreshold or edgeThreshold after Start does not affect it.
    if (row.fingertipTones) {
        Corner_detect_area = cornerThreshold;
        Edge_detect_area = edgeThreshold;
        FillTable(distoTips, kNoTipDistance);
    }
}

// Each hand's list is filled in fingertip order, because HandStep uses the same index for a bone
// and its tone. The lists hold plain pointers and do not keep the copies alive.
void MeshFinal::BuildFingertipTones() {
    Audios_trigger_tips = {};
    for (int i = 0; i < kTipsPerHand; ++i) {
        for (HandSide h : {kLeft, kRight}) {
            const GameObject& original = audio_trigger[h]->gameObject();
            GameObject& copy = scene().Instantiate(original, transform().position(), transform().rotation());
            AudioSource* tone = copy.GetComponent<AudioSource>();
            Audios_trigger_tips[h].push_back(tone);
            // A semitone is a factor of 2^(1/12), and subtracting 9, the last step, leaves the
            // little finger at pitch 1. The thumb gets 2^(-9/12), about 0.595, and the ring finger
            // 2^(-2/12), about 0.891.
            tone->SetPitch(pmath::Pow(2.0f, static_cast<float>(kToneSteps[i] - 9) / 12.0f));
        }
    }
}

// The timer object lives only for this call; it works through pointers to the members, which carry
// the trial from frame to frame.
void MeshFinal::keyboard_time() {
    TrialTimer{.record_time = &record_time,
               .starttime = &starttime,
               .deltatime = &deltatime,
               .rule = TrialTimerRule::MeasureOnStop}
        .Step(scene().input(), scene().time());
}

void MeshFinal::Update() {
    keyboard_time();
    // The gate is stepped once, ahead of both hands, so they see the same print_debug_log value
    // within a frame.
    if (member().logGate) {
        LogGate{.print_debug_log = &print_debug_log, .last_time = &last_time, .period = logPeriod}.Step(
            scene().time().time);
    }
    for (HandSide h : {kLeft, kRight}) HandStep(h);
}

// Either early return leaves disToShape and the fingertip tables at the values of the last full
// step, and publishes nothing for this hand.
void MeshFinal::HandStep(HandSide h) {
    const MeshFinalMember& row = member();
    const auto s = Index(h);
    const Ref<HandSkeleton>& skeleton = m_skeletons[s];
    if (!IsConfident(skeleton)) {
        audio_guide[s]->SetVolume(0.0f);
        if (row.lostSilencesTouch) audio_trigger[s]->SetVolume(0.0f);
        return;
    }
    // Only the cue check can return true. Leaving here keeps the volume changes below from
    // overriding what the check did to the hand's sounds; the graded checks return false and let
    // the step go on.
    if (If_edge_corner(h)) return;

    float m = kStartDistance;
    for (int i = 0; i < kTipsPerHand; ++i) {
        const glm::vec3 p = BoneWorldPosition(skeleton, At(bones_exploring, i, "bones_exploring"));
        const float d = SDF_distance_vertex(p);
        // Region tables hold centimetres while d and m stay in metres: a foot distance of 0.05 is
        // stored as 5.
        if (row.regions) {
            tips_dis_feet[s][static_cast<std::size_t>(i)] = kCentimetres * SDF_distance_vertex(p, sdf_grid_dis_feet);
            tips_dis_tail[s][static_cast<std::size_t>(i)] = kCentimetres * SDF_distance_vertex(p, sdf_grid_dis_tail);
            tips_dis_ear[s][static_cast<std::size_t>(i)] = kCentimetres * SDF_distance_vertex(p, sdf_grid_dis_ear);
        }
        if (row.fingertipTones) {
            distoTips[s][static_cast<std::size_t>(i)] = d;
            At(Audios_trigger_tips[s], i, "Audios_trigger_tips")->SetVolume(trigger_volume(d));
        }
        if (d < m) m = d;
    }
    // Waits until all five fingertips are written. With both hands tracked it runs twice a frame:
    // the left hand's call still sees the right hand's previous values, and the right hand's call
    // then replaces the result.
    if (row.regions) RegionReadout();
    disToShape[s] = m;
    if (row.publishesHandDistance) {
        if (h == kRight) {
            distance_r->value = m;
            scene().log().Log("Right: " + FormatGeneral(m));
        } else {
            distance_l->value = m;
            scene().log().Log("Left: " + FormatGeneral(m));
        }
    }
    // ex2 is read every frame here, so the readout can be turned on and off during a trial.
    if (row.pyramid == MeshPyramidReadout::Always ||
        (row.pyramid == MeshPyramidReadout::WhenEx2 && ex2 && shape_name == "pyramid")) {
        PyramidReadout();
    }
    HandSounds(h, m);
}

void MeshFinal::RegionReadout() {
    if (print_debug_log) {
        scene().log().Log(TableLine("[Feet] Left: ", tips_dis_feet));
        scene().log().Log(TableLine("[Tail] Left: ", tips_dis_tail));
        scene().log().Log(TableLine("[Ear] Left: ", tips_dis_ear));
    }
    cat_feet->value = Smallest(tips_dis_feet);
    cat_tail->value = Smallest(tips_dis_tail);
    cat_ear->value = Smallest(tips_dis_ear);
}

// Bundles both hands whichever one is being stepped, together with the apex and base corners that
// Start extracted.
PyramidInputs MeshFinal::PyramidIn() const {
    const HandSkeleton* left = m_skeletons[kLeft].get();
    const HandSkeleton* right = m_skeletons[kRight].get();
    return {SkeletonBoneReader(left, right), bones_exploring, top_point, bottle_points, HandsWithBones(left, right)};
}

// The targets, operations and tables are matched by position (apex, base corners, base face), so a
// change of order in one array has to be made in all of them.
void MeshFinal::PyramidReadout() {
    const PyramidInputs in = PyramidIn();
    const std::array<Ref<FloatVariable>*, 3> targets = {&pyramid_d_top, &pyramid_d_bc, &pyramid_d_bf};
    if (member().pyramid == MeshPyramidReadout::Always) {
        const DebugLog& log = scene().log();
        using TableOperation = std::map<std::string, float> (*)(const PyramidInputs&, PyramidTipTable&, bool,
                                                                const DebugLog&);
        // The operation names are overloaded; the function pointer type selects the form that
        // fills a table and can log, while the one further down selects the form taking only the
        // inputs.
        const TableOperation ops[3] = {pyramid_distance_top, pyramid_distance_bottom_corner,
                                       pyramid_distance_bottom_face};
        PyramidTipTable* tables[3] = {&tips_dis_top, &tips_dis_bottom_c, &tips_dis_bottom_face};
        // Each region's value is stored as soon as its own operation ran: a failing store ends
        // the readout before the later operations fill their tables or log.
        for (std::size_t r = 0; r < 3; ++r) {
            // All entries of one map go to the same variable in key order, so the last key's value
            // is what remains; an empty map leaves the variable unchanged.
            for (const auto& [key, value] : ops[r](in, *tables[r], print_debug_log, log)) (*targets[r])->value = value;
        }
        return;
    }
    using Operation = std::map<std::string, float> (*)(const PyramidInputs&);
    const Operation ops[3] = {pyramid_distance_top, pyramid_distance_bottom_corner, pyramid_distance_bottom_face};
    for (std::size_t r = 0; r < 3; ++r) {
        for (const auto& [key, value] : ops[r](in)) {
            scene().log().Log(key + FormatGeneral(value));
            (*targets[r])->value = value;
        }
    }
}

// Distances are compared in double. With a contact distance of 0.0001 and a reach of 0.5, 0.3 is
// heard through guide_volume, exactly 0.5 is silent, and -0.01, inside the shape, counts as
// touching.
void MeshFinal::HandSounds(HandSide h, float m) {
    const auto s = Index(h);
    if (static_cast<double>(m) > contactDistance) {
        audio_guide[s]->SetVolume(m < guideReach ? guide_volume(m) : 0.0f);
        audio_trigger[s]->SetVolume(0.0f);
        return;
    }
    switch (member().touch) {
    // The touch source keeps its volume, which Start and the outside branch above set to 0.
    case MeshTouchLaw::None: break;
    case MeshTouchLaw::RootTouch: audio_trigger[s]->SetVolume(RootTouchVolume(m, min_inner_dis)); break;
    case MeshTouchLaw::Steady: audio_trigger[s]->SetVolume(touchVolume); break;
    case MeshTouchLaw::ExpTip: audio_trigger[s]->SetVolume(trigger_volume(m)); break;
    }
    audio_guide[s]->SetVolume(0.0f);
}

// Each check is a temporary that gets pointers to this component's features, sources and flags, so
// what it finds stays in touchingcorner and touchingedge after the call.
bool MeshFinal::If_edge_corner(HandSide h) {
    const MeshFinalMember& row = member();
    const Ref<HandSkeleton>& skeleton = m_skeletons[h];
    switch (row.feature) {
    case MeshFeatureCheck::Cue:
        return CueFeatureCheck{.features = &sharpFeatures,
                               .bones = bones_exploring,
                               .audio_corner = &audio_corner,
                               .audio_edge = &audio_edge,
                               .audio_trigger = &audio_trigger,
                               .audio_guide = &audio_guide,
                               .touchingcorner = &touchingcorner,
                               .touchingedge = &touchingedge,
                               .threshold = featureThreshold}
            .Run(skeleton, h);
    // Uses the threshold settings directly, so a changed setting takes effect on the next frame.
    case MeshFeatureCheck::GradedRoot:
        GradedFeatureCheck{.features = &sharpFeatures,
                           .bones = bones_exploring,
                           .audio_corner = &audio_corner,
                           .audio_edge = &audio_edge,
                           .touchingcorner = &touchingcorner,
                           .touchingedge = &touchingedge,
                           .cornerThreshold = cornerThreshold,
                           .edgeThreshold = edgeThreshold,
                           .volume = RootFeatureVolume}
            .Run(skeleton, h);
        return false;
    case MeshFeatureCheck::GradedExp:
        GradedFeatureCheck{.features = &sharpFeatures,
                           .bones = bones_exploring,
                           .audio_corner = &audio_corner,
                           .audio_edge = &audio_edge,
                           .touchingcorner = &touchingcorner,
                           .touchingedge = &touchingedge,
                           .cornerThreshold = Corner_detect_area,
                           .edgeThreshold = Edge_detect_area,
                           .volume = [this](float x) { return feature_volume(x); }}
            .Run(skeleton, h);
        return false;
    }
    // Reached only when the row holds a value outside the three enumerators. A new feature check
    // needs its own case above, or it ends up here.
    throw std::logic_error("MeshFinal::If_edge_corner(): unknown feature check");
}

float MeshFinal::SDF_distance_vertex(glm::vec3 point) const { return SDF_distance_vertex(point, sdf_grid_dis); }

// The pose comes from the renderer's transform at the time of the call, so a moved shape is
// followed without reloading the grid. The namespace prefix is required: inside the class the
// member functions of the same name hide the free function.
float MeshFinal::SDF_distance_vertex(glm::vec3 point, const DistanceGrid& current_sdf) const {
    return sonotouch::SDF_distance_vertex(m_renderer->transform(), current_sdf, point, member().finish);
}

// Every touch law except RootTouch gets the exponential form, because the fingertip tones use this
// function even for members whose touch law is None.
float MeshFinal::trigger_volume(float x) const {
    return member().touch == MeshTouchLaw::RootTouch ? RootTouchVolume(x, min_inner_dis) : ExpTipVolume(x, min_inner_dis);
}

float MeshFinal::guide_volume(float x) const {
    return member().guide == MeshGuideLaw::Root ? static_cast<float>(RootGuideVolume(x)) : ExpGuideVolume(x);
}

// The exponential form is scaled by Corner_detect_area alone; Edge_detect_area plays no part in
// the volume.
float MeshFinal::feature_volume(float x) const {
    return member().feature == MeshFeatureCheck::GradedRoot ? RootFeatureVolume(x) : ExpFeatureVolume(x, Corner_detect_area);
}

// Offers only the settings the member's row makes use of. A setting added for one branch belongs
// under the same row condition as the code that reads it.
void MeshFinal::Reflect(FieldVisitor& v) {
    const MeshFinalMember& row = member();
    v.Field("sdfgridfile", sdfgridfile);
    v.Field("corner_file", corner_file);
    v.Field("sharpedge_file", sharpedge_file);
    v.Field("sharp_corner", sharpFeatures.sharp_corner);
    if (row.publishesHandDistance) {
        v.Field("distance_l", distance_l);
        v.Field("distance_r", distance_r);
    }
    if (row.pyramid == MeshPyramidReadout::WhenEx2) v.Field("ex2", ex2);
    if (row.pyramid != MeshPyramidReadout::None) {
        v.Field("pyramid_d_top", pyramid_d_top);
        v.Field("pyramid_d_bc", pyramid_d_bc);
        v.Field("pyramid_d_bf", pyramid_d_bf);
    }
    if (row.regions) {
        v.Field("sdfgridfile_feet", sdfgridfile_feet);
        v.Field("sdfgridfile_tail", sdfgridfile_tail);
        v.Field("sdfgridfile_ear", sdfgridfile_ear);
        v.Field("cat_feet", cat_feet);
        v.Field("cat_tail", cat_tail);
        v.Field("cat_ear", cat_ear);
    }
    constexpr float kMostMetres = 10000.0f;
    v.Field("shapePosition", shapePosition);
    // Cue members use a single distance for corners and edges, while graded members have one for
    // each.
    if (row.feature == MeshFeatureCheck::Cue) {
        v.Field("featureThreshold", featureThreshold, 0.0f, kMostMetres);
    } else {
        v.Field("cornerThreshold", cornerThreshold, 0.0f, kMostMetres);
        v.Field("edgeThreshold", edgeThreshold, 0.0f, kMostMetres);
    }
    if (row.touch == MeshTouchLaw::Steady) v.Field("touchVolume", touchVolume, 0.0f, 1.0f);
    v.Field("contactDistance", contactDistance, 0.0, kMostMetres);
    v.Field("guideReach", guideReach, 0.0, kMostMetres);
    if (row.logGate) v.Field("logPeriod", logPeriod, 0.0f, 100000.0f);
}

// Follows the row conditions of Start, so values a member never fills are not shown. The grid and
// edge counts were taken in Start and do not track later changes to the lists.
void MeshFinal::ReflectState(StateVisitor& v) {
    const MeshFinalMember& row = member();
    v.State("bones_exploring", bones_exploring);
    v.State("sdf_grid_dis.size", m_gridSize);
    v.State("sharp_edge.size", m_edgeCount);
    if (row.innerDepth) v.State("min_inner_dis", min_inner_dis);
    if (row.fingertipTones) {
        v.State("Corner_detect_area", Corner_detect_area);
        v.State("Edge_detect_area", Edge_detect_area);
        ReflectTable(v, "distoTips", distoTips);
    }
    v.State("disToShape[0]", disToShape[0]);
    v.State("disToShape[1]", disToShape[1]);
    v.State("touchingedge[0]", touchingedge[0]);
    v.State("touchingedge[1]", touchingedge[1]);
    v.State("touchingcorner[0]", touchingcorner[0]);
    v.State("touchingcorner[1]", touchingcorner[1]);
    v.State("record_time", record_time);
    v.State("starttime", starttime);
    v.State("deltatime", deltatime);
    if (row.pyramid != MeshPyramidReadout::None) {
        v.State("top_point", top_point);
        v.State("bottle_points", bottle_points);
    }
    if (row.pyramid == MeshPyramidReadout::Always) {
        ReflectTable(v, "tips_dis_top", tips_dis_top);
        ReflectTable(v, "tips_dis_bottom_c", tips_dis_bottom_c);
        ReflectTable(v, "tips_dis_bottom_face", tips_dis_bottom_face);
    }
    if (row.regions) {
        ReflectTable(v, "tips_dis_feet", tips_dis_feet);
        ReflectTable(v, "tips_dis_tail", tips_dis_tail);
        ReflectTable(v, "tips_dis_ear", tips_dis_ear);
    }
    if (row.logGate) {
        v.State("print_debug_log", print_debug_log);
        v.State("last_time", last_time);
    }
}

} // namespace sonotouch
