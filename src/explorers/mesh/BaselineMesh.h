#pragma once

#include "core/SceneBinding.h"
#include "core/SceneNames.h"
#include "explorers/common/Explorer.h"
#include "explorers/common/FeatureCheck.h"
#include "geometry/SharpFeatures.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace sonotouch {

class TextAsset;

/// Where a member's shape is for the distance queries.
enum class HullSource {
    Children,           ///< hull c is child c of the shape object; it gets Trigger_Hull and a renderer
    FirstGrandchildren, ///< hull c is the first child of child c; it gets a convex trigger mesh
                        ///< collider and Trigger_Hull_Manual
    OwnCollider,        ///< no hulls: the shape's own mesh collider, index fingertip only
};

/// Where the sharp features come from.
enum class HullFeatures {
    Assets, ///< corner_file and sharpedge_file, plain form, x mirror, local scale
    Preset, ///< none loaded: only corners the scene presets (so normally no feature sounds)
    Files,  ///< the two hammer2 texts read by path from feature_folder (loaded, never tested)
};

/// What a touching hand hears.
enum class HullTouch {
    Steady, ///< the touch pair at 0.75
    TapRub, ///< a tap, then a rub while the tap plays, again when both ended
};

/// Which colours follow the hands.
enum class HullColours { HullAndShape, HullOnly, None };

/// One row of the family's member table: what a member changes of Baseline_Mesh, and where
/// its shape goes (setting `shapePosition`). A row names only what differs.
struct BaselineMeshMember {
    const char* name = "";
    HullSource hulls = HullSource::Children;
    HullFeatures features = HullFeatures::Assets;
    const char* nohand[2] = {names::kHandLeft, names::kHandRight};
    const char* edge[2] = {names::kEdgeLeft1, names::kEdgeRight1};
    const char* corner[2] = {names::kCornerLeft1, names::kCornerRight1};
    HullTouch touch = HullTouch::Steady;
    HullColours colours = HullColours::HullAndShape;
    bool timer = false;
    /// Where scene start puts the shape object, world metres; the own-collider member leaves
    /// the shape where the scene put it.
    glm::vec3 position{0.0f, 1.0f, 0.4f};
};

inline constexpr BaselineMeshMember kBaselineMeshMembers[] = {
    {.name = "Baseline_Mesh"},
    {.name = "Baseline_Mesh_included", .features = HullFeatures::Preset},
    {.name = "Baseline_ManualMesh",
     .hulls = HullSource::FirstGrandchildren,
     .nohand = {names::kNohandLeft, names::kNohandRight},
     .edge = {names::kEdgeLeft0529, names::kEdgeRight0529},
     .corner = {names::kCornerLeft0529, names::kCornerRight0529},
     .colours = HullColours::HullOnly,
     .timer = true},
    {.name = "Baseline_ManualMesh_record_sound",
     .hulls = HullSource::FirstGrandchildren,
     .nohand = {names::kNohandLeft, names::kNohandRight},
     .edge = {names::kEdgeLeft0529, names::kEdgeRight0529},
     .corner = {names::kCornerLeft0529, names::kCornerRight0529},
     .touch = HullTouch::TapRub,
     .colours = HullColours::HullOnly,
     .timer = true},
    {.name = "test_mesh",
     .hulls = HullSource::OwnCollider,
     .features = HullFeatures::Files,
     .edge = {names::kEdgeLeft0529, names::kEdgeRight0529},
     .corner = {names::kCornerLeft0529, names::kCornerRight0529},
     .colours = HullColours::None},
};

/// The collider-proximity explorer: every frame, per confidently tracked hand, the fingertips
/// are tested against the sharp corners and edges (a hand near one hears that cue and nothing
/// else changes for it), then measured against each hull's collider; a hand within 0.01 m of a
/// hull hears its touch sound and colours what it touches, a hand farther away its guidance.
/// `test_mesh` measures only the index fingertip against the shape's own mesh collider, with a
/// linear guidance and a lost-tracking sound. Each member is its own component over this one
/// implementation, its differences in its row of kBaselineMeshMembers. Main thread only.
class BaselineMesh : public Explorer {
public:
    static constexpr float kStartDistance = 100000.0f;
    static constexpr float kHullStartDistance = 1000.0f;
    static constexpr double kContact = 0.01;
    static constexpr float kTouchVolume = 0.75f;
    static constexpr float kLinearGuideRange = 0.5f;
    static constexpr float kFeatureThreshold = 0.01f;
    static constexpr const char* kCornerText = "hammer2_sharp_vertices.txt";
    static constexpr const char* kEdgeText = "hammer2_sharp_edges.txt";

    virtual const BaselineMeshMember& member() const = 0;

    void Start() override;
    void Update() override;
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

    /// Hull c at this moment (IndexError when the shape has fewer children).
    GameObject& Hull(int c) const;

    // Settings.
    std::shared_ptr<const TextAsset> corner_file;
    std::shared_ptr<const TextAsset> sharpedge_file;
    /// test_mesh: the folder of its two feature texts; a relative one lies in the data folder
    /// (DataDir(): $SONOTOUCH_DATA, beside the executable, else the working folder).
    std::string feature_folder = "assets/hammer";
    /// sharp_corner is a setting too: corners preset in the scene stay before the loaded ones.
    SharpFeatureSet sharpFeatures;
    // The numbers of the member's laws and checks, from its row unless the scene gives others.
    glm::vec3 shapePosition{0.0f};
    double contactDistance = kContact;      // touching at or below, metres (compared in double)
    float touchVolume = kTouchVolume;       // the touch pair while touching
    float featureThreshold = kFeatureThreshold; // a fingertip this near a corner or edge hears its cue
    float guideReach = kLinearGuideRange;   // test_mesh: guidance 0.5 − m nearer than this

    // State.
    AudioPair audio_guide;
    AudioPair audio_nohand;
    AudioPair audio_trigger;
    AudioPair audio_tap;
    AudioPair audio_rub;
    AudioPair audio_edge;
    AudioPair audio_corner;
    Ref<MeshCollider> coll{"coll"};
    std::vector<int> bones_exploring;
    TouchFlags touchingcorner{};
    TouchFlags touchingedge{};
    std::vector<float> distohulls;
    HandPair<float> disToShape{kStartDistance, kStartDistance};
    HandPair<glm::vec4> color{};
    HandPair<int> guide_on{1, 1};
    HandPair<bool> iftouching{};
    bool record_time = false;
    float starttime = 0.0f;
    float deltatime = 0.0f;

private:
    void StartHulls();
    void StartOwnCollider();
    void HandStep(HandSide h);
    void OwnColliderStep(HandSide h);
    bool FeatureTest(HandSide h);
    float HullDistances(HandSide h, int hulls);
    void Outside(HandSide h, float m);
    void Touching(HandSide h);
    void StopTapAndRub(HandSide h);
    void SetShapeColour(glm::vec4 c);
    /// Touching: the distance widened to double at or below contactDistance.
    bool Near(float distance) const;

    int m_cornerCount = 0;
    int m_edgeCount = 0;
};

/// Gives a member its row and its copy.
template <class Derived>
class BaselineMeshOf : public ComponentOf<Derived, BaselineMesh> {
public:
    BaselineMeshOf() { this->shapePosition = member().position; }
    const BaselineMeshMember& member() const override { return kBaselineMeshMembers[Derived::kRow]; }
};

#define SONOTOUCH_BASELINE_MESH_MEMBER(Name, Row)                                \
    class Name : public BaselineMeshOf<Name> {                                   \
    public:                                                                      \
        static constexpr int kRow = Row;                                         \
        static constexpr const char* kTypeName = kBaselineMeshMembers[Row].name; \
    };

SONOTOUCH_BASELINE_MESH_MEMBER(Baseline_Mesh, 0)
SONOTOUCH_BASELINE_MESH_MEMBER(Baseline_Mesh_included, 1)
SONOTOUCH_BASELINE_MESH_MEMBER(Baseline_ManualMesh, 2)
SONOTOUCH_BASELINE_MESH_MEMBER(Baseline_ManualMesh_record_sound, 3)
SONOTOUCH_BASELINE_MESH_MEMBER(test_mesh, 4)

#undef SONOTOUCH_BASELINE_MESH_MEMBER

} // namespace sonotouch
