#include "explorers/mesh/BaselineMesh.h"

#include "TestSupport.h"
#include "core/Colors.h"
#include "explorers/ExplorerFixture.h"
#include "explorers/FamilyVariants.h"
#include "explorers/common/VolumeLaws.h"
#include "explorers/mesh/MeshExplorers.h"
#include "explorers/mesh/TriggerHull.h"
#include "platform/assets/Text.h"
#include "platform/base/Errors.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Renderer.h"

#include <gmock/gmock.h>

#include <map>
#include <memory>
#include <string>

namespace sonotouch {
namespace {

using ::testing::HasSubstr;
using testing::ExplorerFixture;

constexpr glm::vec3 kCentre{0.0f, 1.0f, 0.4f};
constexpr glm::vec3 kFar{5.0f, 0.0f, 0.0f};
constexpr int kHulls = 3;
constexpr float kHullSize = 0.1f;

/// Where hull c lies: three 10 cm cubes side by side along x, 20 cm apart, around kCentre.
glm::vec3 HullCentre(int c) { return kCentre + glm::vec3(0.2f * static_cast<float>(c - 1), 0.0f, 0.0f); }

/// A cube mesh of side `size` around `centre` of the shape's frame (hulls all sit at the
/// shape's position, so their meshes carry the offsets).
std::shared_ptr<Mesh> OffsetCube(glm::vec3 centre, float size) {
    auto mesh = Mesh::Primitive(PrimitiveType::Cube);
    auto copy = std::make_shared<Mesh>(*mesh);
    for (glm::vec3& v : copy->vertices) v = centre + v * size;
    return copy;
}

std::shared_ptr<const TextAsset> Text(std::string text) {
    return std::make_shared<TextAsset>("text", std::move(text));
}

// Features in world space once placed with the x mirror at kCentre: a corner C at
// (0, 1.25, 0.4) and an edge from C to (0, 1.25, 0.6).
constexpr glm::vec3 kCorner{0.0f, 1.25f, 0.4f};
const char* const kCornerText = "0 0.25 0\n";
const char* const kEdgeText = "0 0.25 0 0 0.25 0.2\n";

/// What a hull member does, from its description.
struct MemberExpect {
    bool manualHulls;      // a hull is the first child of a child of the shape, else the child itself
    const char* nohand[2]; // bound, never played
    const char* edge[2];
    const char* corner[2];
    bool timer;            // the space bar times trials
    bool shapeColours;     // the shape's colour follows the hands too, else only the hulls'
    glm::vec3 position;    // where scene start puts the shape
};

const std::map<std::string, MemberExpect> kMembers = {
    {"Baseline_Mesh",
     {.manualHulls = false,
      .nohand = {names::kHandLeft, names::kHandRight},
      .edge = {names::kEdgeLeft1, names::kEdgeRight1},
      .corner = {names::kCornerLeft1, names::kCornerRight1},
      .timer = false,
      .shapeColours = true,
      .position = kCentre}},
    {"Baseline_Mesh_included",
     {.manualHulls = false,
      .nohand = {names::kHandLeft, names::kHandRight},
      .edge = {names::kEdgeLeft1, names::kEdgeRight1},
      .corner = {names::kCornerLeft1, names::kCornerRight1},
      .timer = false,
      .shapeColours = true,
      .position = kCentre}},
    {"Baseline_ManualMesh",
     {.manualHulls = true,
      .nohand = {names::kNohandLeft, names::kNohandRight},
      .edge = {names::kEdgeLeft0529, names::kEdgeRight0529},
      .corner = {names::kCornerLeft0529, names::kCornerRight0529},
      .timer = true,
      .shapeColours = false,
      .position = kCentre}},
    {"Baseline_ManualMesh_record_sound",
     {.manualHulls = true,
      .nohand = {names::kNohandLeft, names::kNohandRight},
      .edge = {names::kEdgeLeft0529, names::kEdgeRight0529},
      .corner = {names::kCornerLeft0529, names::kCornerRight0529},
      .timer = true,
      .shapeColours = false,
      .position = kCentre}},
};

/// The shape at kCentre with three hulls in the member's hierarchy and a member of the
/// family, started; every hull then gets a material of its own, so that each hull's colour can
/// be told from the shape's (in a scene the hull helpers make them one material).
class BaselineMeshTest : public ExplorerFixture {
protected:
    void Build(const std::string& member, const char* corners = kCornerText, const char* edges = kEdgeText) {
        Build(test::FamilyCase{member, member, "", nlohmann::json::object()}, corners, edges);
    }
    void Build(const test::FamilyCase& member, const char* corners = kCornerText, const char* edges = kEdgeText) {
        ASSERT_TRUE(test::FindExpectation(kMembers, member.member, "kMembers", __FILE__, expect));
        BuildRig();
        for (const char* n : {names::kDistanceLeft0529, names::kDistanceRight0529, names::kTouchLeft0529,
                              names::kTouchRight0529, names::kNohandLeft, names::kNohandRight, names::kHandLeft,
                              names::kHandRight, names::kEdgeLeft0529, names::kEdgeRight0529, names::kCornerLeft0529,
                              names::kCornerRight0529, names::kEdgeLeft1, names::kEdgeRight1, names::kCornerLeft1,
                              names::kCornerRight1, names::kWoodTapLeft, names::kWoodTapRight, names::kWoodRubLeft,
                              names::kWoodRubRight}) {
            AddSource(n);
        }
        shape = &scene.CreateObject("Shape");
        shape->transform().SetLocalPosition(kCentre);
        shape->AddComponent<Renderer>();
        const bool manual = expect.manualHulls;
        for (int c = 0; c < kHulls; ++c) {
            GameObject& child = shape->AddChild("part" + std::to_string(c));
            GameObject& hull = manual ? child.AddChild("hull") : child;
            hull.AddComponent<MeshFilter>().sharedMesh = OffsetCube(HullCentre(c) - kCentre, kHullSize);
            if (manual) {
                hull.AddComponent<Renderer>();
            } else {
                hull.AddComponent<MeshCollider>().convex = true;
            }
        }
        ComponentRegistry registry;
        RegisterMeshExplorers(registry);
        auto component = test::MakeMember(member, registry, variantScene);
        ASSERT_NE(component, nullptr) << member.name;
        explorer = &dynamic_cast<BaselineMesh&>(shape->AddComponent(std::move(component)));
        explorer->corner_file = Text(corners);
        explorer->sharpedge_file = Text(edges);
        engine.StartScene();
        ASSERT_TRUE(engine.failures().empty()) << engine.failures()[0].cause;
        for (int c = 0; c < kHulls; ++c) explorer->Hull(c).GetComponent<Renderer>()->material = std::make_shared<Material>();
        SetColor(explorer->m_renderer, colors::kRed);
    }
    void Frame(float time = 0.0f, bool space = false) {
        scene.time().time = time;
        scene.input().SetFrameKeys(space ? std::set<std::string>{"space"} : std::set<std::string>{});
        explorer->Update();
    }
    float Volume(const char* name) { return Source(name).volume(); }
    bool Playing(const char* name) { return Source(name).isPlaying(); }
    glm::vec4 HullColour(int c) { return explorer->Hull(c).GetComponent<Renderer>()->material->color; }
    glm::vec4 ShapeColour() { return GetColor(explorer->m_renderer); }

    LoadedScene variantScene;
    MemberExpect expect{};
    GameObject* shape = nullptr;
    BaselineMesh* explorer = nullptr;
};

void ExpectColour(glm::vec4 actual, glm::vec4 expected) {
    EXPECT_TRUE(ColorEquals(actual, expected)) << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

/// What a variant's settings change of its member's expectations.
void ApplyVariant(const test::FamilyCase& c, MemberExpect& e) {
    for (const auto& [key, value] : c.settings.items()) {
        if (key == "shapePosition") {
            e.position = glm::vec3(value[0].get<float>(), value[1].get<float>(), value[2].get<float>());
        } else {
            test::UnknownVariantSetting(c, key, "ApplyVariant()", __FILE__);
        }
    }
}

std::vector<test::FamilyCase> HullCases() {
    std::vector<std::string> names;
    for (const BaselineMeshMember& m : kBaselineMeshMembers) {
        if (std::string(m.name) != "test_mesh") names.emplace_back(m.name); // its own fixture below
    }
    return test::FamilyCases(names);
}

// What differs between the hull members, for every member and variant.
class BaselineMeshMemberTest : public BaselineMeshTest, public ::testing::WithParamInterface<test::FamilyCase> {
protected:
    void SetUp() override {
        Build(GetParam(), "", "");
        ApplyVariant(GetParam(), expect);
    }
};

TEST_P(BaselineMeshMemberTest, SceneStartPlacesTheShapeAndBindsTheMembersPairs) {
    test::ExpectVecNear(shape->transform().position(), expect.position);
    for (HandSide h : {kLeft, kRight}) {
        EXPECT_EQ(explorer->audio_nohand[h].get(), &Source(expect.nohand[Index(h)]));
        EXPECT_EQ(explorer->audio_edge[h].get(), &Source(expect.edge[Index(h)]));
        EXPECT_EQ(explorer->audio_corner[h].get(), &Source(expect.corner[Index(h)]));
        EXPECT_FALSE(Playing(expect.nohand[Index(h)])) << "bound, never played";
    }
}

TEST_P(BaselineMeshMemberTest, OnlyTheTimedMembersTimeTrials) {
    Frame(1.0f, true);
    EXPECT_EQ(explorer->record_time, expect.timer);
    Frame(3.5f, true);
    EXPECT_FALSE(explorer->record_time);
    EXPECT_FLOAT_EQ(explorer->deltatime, expect.timer ? 2.5f : 0.0f);
}

TEST_P(BaselineMeshMemberTest, WithinACentimetreOfAHullIsContact) {
    struct Case {
        const char* name;
        float gap; // metres from hull 1's top face
        bool touches;
    };
    const Case cases[] = {{"9 mm", 0.009f, true}, {"11 mm", 0.011f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pose(kLeft, kFar, {{Hand_IndexTip, HullCentre(1) + glm::vec3(0, 0.5f * kHullSize + c.gap, 0)}});
        Frame();
        EXPECT_EQ(explorer->iftouching[kLeft] || Volume(names::kTouchLeft0529) == 0.75f, c.touches);
        EXPECT_EQ(Volume(names::kDistanceLeft0529) == 0.0f, c.touches);
        ExpectColour(HullColour(1), c.touches ? colors::kCyan : colors::kWhite);
        // The fixture paints the shape red after scene start.
        ExpectColour(ShapeColour(), !expect.shapeColours ? colors::kRed : c.touches ? colors::kCyan : colors::kWhite);
    }
}

INSTANTIATE_TEST_SUITE_P(Members, BaselineMeshMemberTest, ::testing::ValuesIn(HullCases()),
                         [](const auto& p) { return test::TestName(p.param.name); });

TEST_F(BaselineMeshTest, SceneStartSwitchesTheShapeOffAndEquipsTheHulls) {
    Build("Baseline_Mesh");
    EXPECT_FALSE(explorer->m_renderer->enabled);
    test::ExpectVecNear(shape->transform().position(), kCentre);
    EXPECT_EQ(explorer->distohulls, std::vector<float>(2 * kHulls, 100000.0f));
    for (int c = 0; c < kHulls; ++c) {
        EXPECT_NE(explorer->Hull(c).GetComponent<Trigger_Hull>(), nullptr);
        EXPECT_NE(explorer->Hull(c).GetComponent<Renderer>(), nullptr);
    }
    for (const char* n : {names::kDistanceLeft0529, names::kDistanceRight0529, names::kTouchLeft0529,
                          names::kTouchRight0529}) {
        EXPECT_TRUE(Playing(n)) << n;
        EXPECT_EQ(Volume(n), 0.0f) << n;
    }
    ASSERT_EQ(explorer->sharpFeatures.sharp_corner.size(), 1u);
    test::ExpectVecNear(explorer->sharpFeatures.sharp_corner[0], kCorner);
    ExpectColour(explorer->color[kLeft], colors::kCyan);
    ExpectColour(explorer->color[kRight], colors::kGreen);
}

TEST_F(BaselineMeshTest, ManualHullsBecomeConvexTriggers) {
    Build("Baseline_ManualMesh");
    for (int c = 0; c < kHulls; ++c) {
        const auto* collider = explorer->Hull(c).GetComponent<MeshCollider>();
        ASSERT_NE(collider, nullptr);
        EXPECT_TRUE(collider->convex);
        EXPECT_TRUE(collider->isTrigger);
        EXPECT_NE(collider->sharedMesh, nullptr) << "the hull's own mesh";
        EXPECT_NE(explorer->Hull(c).GetComponent<Trigger_Hull_Manual>(), nullptr);
    }
    EXPECT_FALSE(explorer->record_time);
}

// The feature test walks the fingertips in order and, per fingertip, the corners before the
// edges; a cue that already plays is left alone.
TEST_F(BaselineMeshTest, FeatureTestOrder) {
    Build("Baseline_Mesh");
    const glm::vec3 nearEdge = kCorner + glm::vec3(0.0f, 0.005f, 0.1f); // 0.1 from the corner
    const glm::vec3 nearCorner = kCorner + glm::vec3(0.0f, 0.005f, 0.0f);

    // Thumb near the edge, index near the corner: the thumb wins, the corner is not looked at.
    Pose(kLeft, kFar, {{Hand_ThumbTip, nearEdge}, {Hand_IndexTip, nearCorner}});
    Frame();
    EXPECT_TRUE(Playing(names::kEdgeLeft1));
    EXPECT_FALSE(Playing(names::kCornerLeft1));
    EXPECT_TRUE(explorer->touchingedge[kLeft]);
    EXPECT_FALSE(explorer->touchingcorner[kLeft]);
    EXPECT_EQ(Volume(names::kTouchLeft0529), 0.0f);
    EXPECT_EQ(Volume(names::kDistanceLeft0529), 0.0f);
    EXPECT_EQ(explorer->disToShape[kLeft], 100000.0f) << "nothing else changes for the hand";

    // The index tip on the corner, which is also on the edge: the corner wins and stops the edge.
    Pose(kLeft, kFar, {{Hand_IndexTip, nearCorner}});
    Frame();
    EXPECT_TRUE(Playing(names::kCornerLeft1));
    EXPECT_FALSE(Playing(names::kEdgeLeft1));
    EXPECT_TRUE(explorer->touchingcorner[kLeft]);

    // Still near while the corner plays: no source changes.
    Source(names::kEdgeLeft1).Play();
    Source(names::kTouchLeft0529).SetVolume(0.3f);
    Frame();
    EXPECT_TRUE(Playing(names::kEdgeLeft1));
    EXPECT_EQ(Volume(names::kTouchLeft0529), 0.3f);

    // An edge while the corner cue plays starts nothing.
    Source(names::kEdgeLeft1).Stop();
    Pose(kLeft, kFar, {{Hand_IndexTip, nearEdge}});
    Frame();
    EXPECT_FALSE(Playing(names::kEdgeLeft1));
    EXPECT_TRUE(explorer->touchingedge[kLeft]);
}

TEST_F(BaselineMeshTest, ExactlyOneCentimetreFromACornerIsNear) {
    struct Case {
        const char* name;
        glm::vec3 offset;
        bool near;
    };
    const Case cases[] = {
        {"AtTheThreshold", {0.01f, 0, 0}, true},
        {"JustBeyond", {std::nextafter(0.01f, 1.0f), 0, 0}, false},
    };
    Build("Baseline_Mesh", kCornerText, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source(names::kCornerLeft1).Stop();
        Pose(kLeft, kFar, {{Hand_IndexTip, kCorner + c.offset}});
        Frame();
        EXPECT_EQ(Playing(names::kCornerLeft1), c.near);
        EXPECT_EQ(explorer->touchingcorner[kLeft], c.near);
    }
}

TEST_F(BaselineMeshTest, HullColoursFollowTheOtherHandsStoredDistance) {
    Build("Baseline_Mesh", "", "");
    // Left index tip inside hull 2, the right hand 0.3 m from it and farther from the others.
    Pose(kLeft, kFar, {{Hand_IndexTip, HullCentre(2)}});
    Pose(kRight, -kFar, {{Hand_IndexTip, HullCentre(2) + glm::vec3(0.3f + 0.5f * kHullSize, 0, 0)}});
    Frame();
    EXPECT_EQ(explorer->distohulls[2], 0.0f);
    EXPECT_NEAR(explorer->distohulls[2 + kHulls], 0.3f, 1e-5f);
    EXPECT_EQ(Volume(names::kTouchLeft0529), 0.75f);
    EXPECT_EQ(Volume(names::kDistanceLeft0529), 0.0f);
    EXPECT_NEAR(Volume(names::kDistanceRight0529), 0.174f, 5e-4f);
    EXPECT_EQ(Volume(names::kTouchRight0529), 0.0f);
    ExpectColour(HullColour(2), colors::kCyan);
    ExpectColour(HullColour(0), colors::kWhite);
    ExpectColour(ShapeColour(), colors::kCyan); // the right hand sees the left one touching

    // The right hand on hull 0, the left one gone: hull 0 and the shape turn green, hull 2 white
    // once the left hand's stored distance to it is no longer contact.
    Pose(kLeft, kFar);
    Pose(kRight, -kFar, {{Hand_IndexTip, HullCentre(0)}});
    Frame();
    ExpectColour(HullColour(0), colors::kGreen);
    ExpectColour(HullColour(2), colors::kWhite);
    ExpectColour(ShapeColour(), colors::kGreen);

    // Both hands away: every hull and the shape white.
    Pose(kRight, -kFar);
    Frame();
    for (int c = 0; c < kHulls; ++c) ExpectColour(HullColour(c), colors::kWhite);
    ExpectColour(ShapeColour(), colors::kWhite);
}

TEST_F(BaselineMeshTest, ManualMemberColoursOnlyTheHullsAndTimesTrials) {
    Build("Baseline_ManualMesh", "", "");
    Pose(kLeft, kFar, {{Hand_IndexTip, HullCentre(1)}});
    Frame(1.0f, true);
    ExpectColour(HullColour(1), colors::kCyan);
    ExpectColour(ShapeColour(), colors::kRed); // the shape colour is never set
    EXPECT_EQ(Volume(names::kTouchLeft0529), 0.75f);
    Pose(kLeft, kFar);
    Frame(13.5f, true);
    for (int c = 0; c < kHulls; ++c) ExpectColour(HullColour(c), colors::kWhite);
    ExpectColour(ShapeColour(), colors::kRed);
    EXPECT_FLOAT_EQ(explorer->deltatime, 12.5f);
    EXPECT_FALSE(explorer->record_time);
}

TEST_F(BaselineMeshTest, TapThenRub) {
    Build("Baseline_ManualMesh_record_sound", "", "");
    EXPECT_FALSE(Playing(names::kDistanceLeft0529)) << "no source is started";
    EXPECT_EQ(Volume(names::kDistanceLeft0529), 0.0f);
    Pose(kLeft, kFar, {{Hand_IndexTip, HullCentre(1)}});
    Frame();
    EXPECT_TRUE(Playing(names::kWoodTapLeft));
    EXPECT_FALSE(Playing(names::kWoodRubLeft));
    EXPECT_TRUE(explorer->iftouching[kLeft]);
    Frame();
    EXPECT_TRUE(Playing(names::kWoodRubLeft)) << "the rub starts the frame after the tap";
    // Both ended while the hand still touches: the pair starts again with a tap.
    Source(names::kWoodTapLeft).Stop();
    Source(names::kWoodRubLeft).Stop();
    Frame();
    EXPECT_TRUE(Playing(names::kWoodTapLeft));
    EXPECT_FALSE(Playing(names::kWoodRubLeft));
    Frame();
    // Leaving stops both and clears the flag; guidance by G.
    Pose(kLeft, kFar, {{Hand_IndexTip, HullCentre(1) + glm::vec3(0, 0.15f, 0)}});
    Frame();
    EXPECT_FALSE(Playing(names::kWoodTapLeft));
    EXPECT_FALSE(Playing(names::kWoodRubLeft));
    EXPECT_FALSE(explorer->iftouching[kLeft]);
    EXPECT_FLOAT_EQ(Volume(names::kDistanceLeft0529), HullGuideVolume(explorer->disToShape[kLeft]));
    // Losing tracking while touching stops them too.
    Pose(kLeft, kFar, {{Hand_IndexTip, HullCentre(1)}});
    Frame();
    SetConfident(kLeft, false);
    Frame();
    EXPECT_FALSE(Playing(names::kWoodTapLeft));
    EXPECT_FALSE(explorer->iftouching[kLeft]);
}

TEST_F(BaselineMeshTest, TapAndRubStopAtAFeature) {
    Build("Baseline_ManualMesh_record_sound");
    Pose(kLeft, kFar, {{Hand_IndexTip, HullCentre(1)}});
    Frame();
    Frame();
    Source(names::kDistanceLeft0529).SetVolume(0.5f);
    Pose(kLeft, kFar, {{Hand_IndexTip, kCorner}});
    Frame();
    EXPECT_TRUE(Playing(names::kCornerLeft0529));
    EXPECT_FALSE(Playing(names::kWoodTapLeft));
    EXPECT_FALSE(Playing(names::kWoodRubLeft));
    EXPECT_TRUE(explorer->iftouching[kLeft]);
    EXPECT_EQ(Volume(names::kDistanceLeft0529), 0.0f);
}

// Without loaded texts the included member is Baseline_Mesh without feature sounds, unless
// the scene presets corners.
TEST_F(BaselineMeshTest, IncludedMemberHasNoFeatureSoundsOfItsOwn) {
    Build("Baseline_Mesh_included");
    EXPECT_TRUE(explorer->sharpFeatures.sharp_corner.empty()) << "the texts are not read";
    EXPECT_TRUE(explorer->sharpFeatures.sharp_edge.empty());
    Pose(kLeft, kFar, {{Hand_IndexTip, kCorner}});
    Frame();
    EXPECT_FALSE(Playing(names::kCornerLeft1));
    EXPECT_FALSE(explorer->touchingcorner[kLeft]);
    EXPECT_FLOAT_EQ(Volume(names::kDistanceLeft0529), HullGuideVolume(explorer->disToShape[kLeft]));
    EXPECT_GT(Volume(names::kDistanceLeft0529), 0.0f);
    // A corner the scene presets is tested as the loaded ones are.
    explorer->sharpFeatures.sharp_corner = {kCorner};
    Frame();
    EXPECT_TRUE(Playing(names::kCornerLeft1));
}

TEST_F(BaselineMeshTest, HullsAddedAfterSceneStartRunPastTheStoredDistances) {
    Build("Baseline_Mesh", "", "");
    GameObject& extra = shape->AddChild("late");
    extra.AddComponent<MeshFilter>().sharedMesh = OffsetCube(glm::vec3(0.0f), kHullSize);
    extra.AddComponent<MeshCollider>().convex = true;
    extra.AddComponent<Renderer>();
    EXPECT_EQ(test::MessageOf<IndexError>([&] { Frame(); }), "index error: distohulls: index 6 outside a list of 6");
}

TEST_F(BaselineMeshTest, LostTrackingSilencesTheHand) {
    Build("Baseline_Mesh", "", "");
    Pose(kLeft, kFar, {{Hand_IndexTip, HullCentre(1)}});
    Frame();
    EXPECT_EQ(Volume(names::kTouchLeft0529), 0.75f);
    SetConfident(kLeft, false);
    Frame();
    EXPECT_EQ(Volume(names::kTouchLeft0529), 0.0f);
    EXPECT_EQ(Volume(names::kDistanceLeft0529), 0.0f);
    EXPECT_EQ(explorer->disToShape[kLeft], 0.0f) << "kept while not tracked";
    EXPECT_FALSE(Playing(names::kHandLeft)) << "bound, never played";
}

/// test_mesh on a unit cube mesh collider at the origin, with the shipped hammer2 texts.
class TestMeshTest : public ExplorerFixture {
protected:
    void SetUp() override {
        BuildRig();
        for (const char* n : {names::kDistanceLeft0529, names::kDistanceRight0529, names::kTouchLeft0529,
                              names::kTouchRight0529, names::kHandLeft, names::kHandRight, names::kEdgeLeft0529,
                              names::kEdgeRight0529, names::kCornerLeft0529, names::kCornerRight0529}) {
            AddSource(n);
        }
        shape = &scene.CreateObject("Shape");
        shape->AddComponent<MeshFilter>().sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
        shape->AddComponent<Renderer>();
        shape->AddComponent<MeshCollider>();
        explorer = &shape->AddComponent<test_mesh>();
        explorer->feature_folder = std::string(SONOTOUCH_SOURCE_DIR) + "/assets/hammer";
    }
    float Volume(const char* name) { return Source(name).volume(); }

    GameObject* shape = nullptr;
    test_mesh* explorer = nullptr;
};

TEST_F(TestMeshTest, LinearGuidanceAndTouchByTheIndexTip) {
    engine.StartScene();
    ASSERT_TRUE(engine.failures().empty()) << engine.failures()[0].cause;
    EXPECT_TRUE(explorer->m_renderer->enabled);
    test::ExpectVecNear(shape->transform().position(), glm::vec3(0.0f)); // the shape stays
    EXPECT_EQ(explorer->bones_exploring, std::vector<int>{Hand_IndexTip});
    for (HandSide h : {kLeft, kRight}) {
        EXPECT_EQ(explorer->audio_nohand[h].get(), &Source(h == kLeft ? names::kHandLeft : names::kHandRight));
        EXPECT_EQ(explorer->audio_edge[h].get(), &Source(h == kLeft ? names::kEdgeLeft0529 : names::kEdgeRight0529));
        EXPECT_EQ(explorer->audio_corner[h].get(),
                  &Source(h == kLeft ? names::kCornerLeft0529 : names::kCornerRight0529));
    }
    EXPECT_EQ(explorer->sharpFeatures.sharp_corner.size(), 16u);
    EXPECT_EQ(explorer->sharpFeatures.sharp_edge.size(), 24u);
    struct Case {
        const char* name;
        float above; // index tip height above the top face (y = 0.5)
        float guide, touch;
    };
    const Case cases[] = {
        {"HalfACentimetre", 0.005f, 0.0f, 0.75f},
        {"TwentyCentimetres", 0.2f, 0.3f, 0.0f},
        {"HalfAMetre", 0.5f, 0.0f, 0.0f},
        {"Inside", -0.2f, 0.0f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The thumb inside the cube counts for nothing: only the index tip is measured.
        Pose(kLeft, kFar, {{Hand_IndexTip, {0.1f, 0.5f + c.above, 0.1f}}, {Hand_ThumbTip, {0, 0, 0}}});
        explorer->Update();
        EXPECT_NEAR(explorer->disToShape[kLeft], std::max(c.above, 0.0f), 1e-6f);
        EXPECT_NEAR(Volume(names::kDistanceLeft0529), c.guide, 1e-6f);
        EXPECT_EQ(Volume(names::kTouchLeft0529), c.touch);
    }
}

TEST_F(TestMeshTest, NoTrialTimer) {
    engine.StartScene();
    scene.input().SetFrameKeys({"space"});
    explorer->Update();
    EXPECT_FALSE(explorer->record_time);
}

TEST_F(TestMeshTest, LostTrackingStartsTheHandSoundEveryFrame) {
    engine.StartScene();
    Pose(kRight, -kFar, {{Hand_IndexTip, {0, 0.5f, 0}}});
    explorer->Update();
    EXPECT_EQ(Volume(names::kTouchRight0529), 0.75f);
    SetConfident(kRight, false);
    explorer->Update();
    EXPECT_TRUE(Source(names::kHandRight).isPlaying());
    EXPECT_FALSE(Source(names::kHandLeft).isPlaying());
    EXPECT_EQ(Volume(names::kTouchRight0529), 0.0f);
    EXPECT_EQ(Volume(names::kDistanceRight0529), 0.0f);
    Source(names::kHandRight).Stop();
    explorer->Update();
    EXPECT_TRUE(Source(names::kHandRight).isPlaying()) << "started again, without asking";
}

TEST_F(TestMeshTest, AMissingFeatureFolderEndsSceneStartNamingTheFile) {
    explorer->feature_folder = "no/such/folder";
    engine.StartScene();
    ASSERT_EQ(engine.failures().size(), 1u);
    EXPECT_THAT(engine.failures()[0].cause, HasSubstr("no/such/folder/hammer2_sharp_edges.txt"));
}

} // namespace
} // namespace sonotouch
