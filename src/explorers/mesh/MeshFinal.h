#pragma once

#include "core/SceneBinding.h"
#include "explorers/common/Explorer.h"
#include "explorers/common/FeatureCheck.h"
#include "explorers/common/LogGate.h"
#include "explorers/common/VolumeLaws.h"
#include "geometry/DistanceGrid.h"
#include "geometry/PyramidRegions.h"
#include "geometry/SharpFeatures.h"
#include "platform/scene/FloatVariable.h"
#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace sonotouch {

class TextAsset;

/// The edge and corner check of a member.
enum class MeshFeatureCheck {
    GradedExp,  ///< distances against Corner_detect_area / Edge_detect_area, exponential law
    GradedRoot, ///< distances against 0.02 m, fourth-root law
    Cue,        ///< one-shot cues within 0.01 m that freeze the hand's other sounds
};

/// What the hand's touch source does while the hand distance is at most 0.0001 m.
enum class MeshTouchLaw {
    None,      ///< left alone (contact is heard through the fingertip tones)
    RootTouch, ///< the fourth-root touch law
    Steady,    ///< 0.75
    ExpTip,    ///< trigger_volume, the fingertip tones' law
};

/// The guidance law while the hand is outside and nearer than 0.5 m.
enum class MeshGuideLaw { Exp, Root };

/// When the apex, base-corner and base-face distances are published.
enum class MeshPyramidReadout {
    None,
    WhenEx2, ///< when `ex2` is set and the shape is named "pyramid"; logged per entry
    Always,  ///< the table forms, logged under the log gate
};

/// One row of the family's member table: what a member changes of Mesh_final_2, and the
/// numbers its settings start from (`shapePosition`, `cornerThreshold` and `edgeThreshold` or
/// `featureThreshold`). A row names only what differs.
struct MeshFinalMember {
    const char* name = "";
    glm::vec3 position{0.0f, 0.95f, 0.4f}; // where scene start puts the shape object, world metres
    GridFinish finish = GridFinish::TimesLocalScaleX; // of every grid query
    bool fingertipTones = true;   // Audios_trigger_tips, distoTips, Corner_/Edge_detect_area
    bool innerDepth = true;       // min_inner_dis
    MeshFeatureCheck feature = MeshFeatureCheck::GradedExp;
    float featureThreshold = 0.02f; // metres: the graded checks' corner and edge threshold, the cues' distance
    MeshTouchLaw touch = MeshTouchLaw::None;
    MeshGuideLaw guide = MeshGuideLaw::Exp;
    bool lostSilencesTouch = false;     // else tracking loss silences only the guidance
    bool publishesHandDistance = true;  // distance_l / distance_r and the "Left: " / "Right: " lines
    bool logGate = false;               // print_debug_log and last_time
    MeshPyramidReadout pyramid = MeshPyramidReadout::WhenEx2;
    bool regions = false;               // the animal's feet, tail and ear grids and tables
};

inline constexpr MeshFinalMember kMeshFinalMembers[] = {
    {.name = "Mesh_final_2"},
    {.name = "Mesh_final_1",
     .position = {0.0f, 1.0f, 0.4f},
     .finish = GridFinish::Local,
     .fingertipTones = false,
     .feature = MeshFeatureCheck::GradedRoot,
     .touch = MeshTouchLaw::RootTouch,
     .lostSilencesTouch = true},
    {.name = "Mesh_final_sound",
     .position = {0.0f, 1.0f, 0.4f},
     .finish = GridFinish::ClampInside,
     .fingertipTones = false,
     .innerDepth = false,
     .feature = MeshFeatureCheck::Cue,
     .featureThreshold = 0.01f,
     .touch = MeshTouchLaw::Steady,
     .guide = MeshGuideLaw::Root,
     .lostSilencesTouch = true,
     .publishesHandDistance = false},
    {.name = "Mesh_final_download",
     .position = {0.0f, 1.0f, 0.4f},
     .finish = GridFinish::ClampInside,
     .fingertipTones = false,
     .innerDepth = false,
     .feature = MeshFeatureCheck::Cue,
     .featureThreshold = 0.01f,
     .touch = MeshTouchLaw::Steady,
     .guide = MeshGuideLaw::Root,
     .lostSilencesTouch = true,
     .publishesHandDistance = false},
    {.name = "Mesh_final_dog",
     .position = {0.0f, 0.8f, 0.4f},
     .touch = MeshTouchLaw::ExpTip,
     .lostSilencesTouch = true,
     .publishesHandDistance = false,
     .logGate = true,
     .pyramid = MeshPyramidReadout::None,
     .regions = true},
    {.name = "Mesh_final_pyramid",
     .touch = MeshTouchLaw::ExpTip,
     .lostSilencesTouch = true,
     .publishesHandDistance = false,
     .logGate = true,
     .pyramid = MeshPyramidReadout::Always},
};

/// The steady touch law's volume.
inline constexpr float kSteadyTouchVolume = 0.75f;

/// Fingertips per hand in the per-fingertip tables.
inline constexpr int kTipsPerHand = 5;
/// A per-fingertip table, [HandSide][fingertip index].
using TipTable = std::array<std::array<float, kTipsPerHand>, 2>;

/// The distance-field explorer: every frame, per confidently tracked hand, the feature check,
/// the signed grid distance of each fingertip (fingertip tones), the hand distance with its
/// guidance and touch laws, and what the member publishes and logs; the trial timer on the
/// space bar. Each member is its own component over this one implementation, its differences
/// in its row of kMeshFinalMembers. Main thread only: the mixer reads the volumes it sets.
class MeshFinal : public Explorer {
public:
    virtual const MeshFinalMember& member() const = 0;

    void Start() override;
    void Update() override;
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

    /// Grid query of this member on a grid (the body grid by default), pose read now.
    float SDF_distance_vertex(glm::vec3 point) const;
    float SDF_distance_vertex(glm::vec3 point, const DistanceGrid& current_sdf) const;
    /// The feature check of hand h; true when a cue member's hand is near a feature.
    bool If_edge_corner(HandSide h);
    void keyboard_time();

    // The three volume laws of the member.
    float trigger_volume(float x) const;
    float guide_volume(float x) const;
    float feature_volume(float x) const;

    // Settings.
    std::shared_ptr<const TextAsset> sdfgridfile;
    std::shared_ptr<const TextAsset> corner_file;
    std::shared_ptr<const TextAsset> sharpedge_file;
    std::shared_ptr<const TextAsset> sdfgridfile_feet;
    std::shared_ptr<const TextAsset> sdfgridfile_tail;
    std::shared_ptr<const TextAsset> sdfgridfile_ear;
    Ref<FloatVariable> distance_l{"distance_l"};
    Ref<FloatVariable> distance_r{"distance_r"};
    Ref<FloatVariable> pyramid_d_top{"pyramid_d_top"};
    Ref<FloatVariable> pyramid_d_bc{"pyramid_d_bc"};
    Ref<FloatVariable> pyramid_d_bf{"pyramid_d_bf"};
    Ref<FloatVariable> cat_feet{"cat_feet"};
    Ref<FloatVariable> cat_tail{"cat_tail"};
    Ref<FloatVariable> cat_ear{"cat_ear"};
    bool ex2 = false;
    /// sharp_corner is a setting too: corners preset in the scene stay before the loaded ones.
    SharpFeatureSet sharpFeatures;
    // The numbers of the member's laws and checks, from its row unless the scene gives others.
    glm::vec3 shapePosition{0.0f};
    float cornerThreshold = 0.0f; // graded checks: metres; Corner_detect_area of the tone members
    float edgeThreshold = 0.0f;   // graded checks: metres; Edge_detect_area of the tone members
    float featureThreshold = 0.0f; // cue check: metres
    float touchVolume = kSteadyTouchVolume; // the steady touch law
    double contactDistance = kContactDistance; // touching at or below, metres (compared in double)
    double guideReach = kGuideRange;           // guidance heard only nearer, metres (in double)
    float logPeriod = kLogGatePeriod;          // seconds between log gate openings

    // State.
    AudioPair audio_guide;
    AudioPair audio_nohand;
    AudioPair audio_trigger;
    AudioPair audio_edge;
    AudioPair audio_corner;
    std::vector<int> bones_exploring;
    HandPair<std::vector<AudioSource*>> Audios_trigger_tips;
    DistanceGrid sdf_grid_dis;
    DistanceGrid sdf_grid_dis_feet;
    DistanceGrid sdf_grid_dis_tail;
    DistanceGrid sdf_grid_dis_ear;
    float min_inner_dis = 0.0f;
    float Corner_detect_area = 0.0f;
    float Edge_detect_area = 0.0f;
    TipTable distoTips{};
    HandPair<float> disToShape{};
    TouchFlags touchingedge{};
    TouchFlags touchingcorner{};
    std::string shape_name;
    bool record_time = false;
    float starttime = 0.0f;
    float deltatime = 0.0f;
    glm::vec3 top_point{0.0f};
    std::vector<glm::vec3> bottle_points;
    TipTable tips_dis_feet{};
    TipTable tips_dis_tail{};
    TipTable tips_dis_ear{};
    PyramidTipTable tips_dis_top{};
    PyramidTipTable tips_dis_bottom_c{};
    PyramidTipTable tips_dis_bottom_face{};
    bool print_debug_log = false;
    float last_time = 0.0f;

protected:
    /// The settings' defaults from the member's row; each member's constructor calls it.
    void UseRowDefaults();

private:
    void BuildFingertipTones();
    void HandStep(HandSide h);
    void RegionReadout();
    void PyramidReadout();
    void HandSounds(HandSide h, float m);
    PyramidInputs PyramidIn() const;

    // Sizes shown in scene.json (the lists themselves are too long to show).
    int m_gridSize = 0;
    int m_edgeCount = 0;
};

/// Gives a member its row and its copy.
template <class Derived>
class MeshFinalOf : public ComponentOf<Derived, MeshFinal> {
public:
    MeshFinalOf() { this->UseRowDefaults(); }
    const MeshFinalMember& member() const override { return kMeshFinalMembers[Derived::kRow]; }
};

class Mesh_final_2 : public MeshFinalOf<Mesh_final_2> {
public:
    static constexpr int kRow = 0;
    static constexpr const char* kTypeName = kMeshFinalMembers[kRow].name;
};

class Mesh_final_1 : public MeshFinalOf<Mesh_final_1> {
public:
    static constexpr int kRow = 1;
    static constexpr const char* kTypeName = kMeshFinalMembers[kRow].name;
};

class Mesh_final_sound : public MeshFinalOf<Mesh_final_sound> {
public:
    static constexpr int kRow = 2;
    static constexpr const char* kTypeName = kMeshFinalMembers[kRow].name;
};

class Mesh_final_download : public MeshFinalOf<Mesh_final_download> {
public:
    static constexpr int kRow = 3;
    static constexpr const char* kTypeName = kMeshFinalMembers[kRow].name;
};

class Mesh_final_dog : public MeshFinalOf<Mesh_final_dog> {
public:
    static constexpr int kRow = 4;
    static constexpr const char* kTypeName = kMeshFinalMembers[kRow].name;
};

class Mesh_final_pyramid : public MeshFinalOf<Mesh_final_pyramid> {
public:
    static constexpr int kRow = 5;
    static constexpr const char* kTypeName = kMeshFinalMembers[kRow].name;
};

} // namespace sonotouch
