// The primitive family member by member, and every shipped variant of a member: gates,
// collider conversions, the two-hand checks and their thresholds, where the shape goes,
// colours after leave events, repeated starts and the tone pitches. What each member does is
// this file's own table, written from the conditions' descriptions; a variant's scene file
// says what it changes.
#include "explorers/ExplorerFixture.h"
#include "explorers/FamilyVariants.h"

#include "core/Colors.h"
#include "explorers/primitive/PrimitiveExplorers.h"
#include "explorers/primitive/PrimitiveFamily.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/StateVisitor.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

using testing::ExplorerFixture;

/// Reads back the computed state a member shows (corners, centre, scale, pitches).
class StateReader final : public StateVisitor {
public:
    std::map<std::string, std::vector<glm::vec3>> lists;
    std::map<std::string, glm::vec3> points;
    std::map<std::string, float> floats;
    void State(std::string_view n, const float& v) override { floats[std::string(n)] = v; }
    void State(std::string_view, const int&) override {}
    void State(std::string_view, const bool&) override {}
    void State(std::string_view, const std::atomic<std::int32_t>&) override {}
    void State(std::string_view n, const std::atomic<float>& v) override { floats[std::string(n)] = v.load(); }
    void State(std::string_view n, const glm::vec3& v) override { points[std::string(n)] = v; }
    void State(std::string_view, const std::vector<float>&) override {}
    void State(std::string_view, const std::vector<int>&) override {}
    void State(std::string_view n, const std::vector<glm::vec3>& v) override { lists[std::string(n)] = v; }
};

/// A member's tone streams: clip names (the conditions' own, also where they disagree with
/// the pitch) and the state fields and values of the two pitches, Hz.
struct Tones {
    const char* leftClip;
    const char* rightClip;
    const char* leftPitch;
    const char* rightPitch;
    float left;
    float right;
};

/// What a member does, from its description.
struct Expect {
    Gate gate = Gate::RigReady;
    ContactVariant contact = ContactVariant::BoneContact;
    CheckKind check = CheckKind::None;
    double threshold = 0.0; // metres: corner distance or surface deviation
    bool fullEffect = true; // a holding check also stops the touch sources and turns the shape yellow
    bool stopsCheckWhenNot = true;
    const char* touchLeft = nullptr;
    const char* touchRight = nullptr;
    bool staysUntilLastBone = true; // staying-flag touch
    int startsOnRepeatedEnter = 1;
    glm::vec4 afterRightOnlyEnterLeave = colors::kWhite; // colour after a first right enter and leave
    std::optional<glm::vec3> position{}; // where scene start puts the shape; none: where the scene put it
    float randomX = 0.0f;                // a random x within ± this about position.x
    std::optional<float> scale{};        // a fixed local scale set at scene start
    float minScale = 0.0f;               // else, with maxScale above 0, a random one in this range
    float maxScale = 0.0f;
    std::optional<Tones> tones{};        // none: recorded sounds only
};

const std::map<std::string, Expect> kExpect = {
    {"Shape_Cube",
     {.check = CheckKind::Diagonal,
      .threshold = 0.03,
      .touchLeft = names::kTriggerLeft,
      .touchRight = names::kTriggerRight,
      .position = glm::vec3(0.0f, 1.15f, 0.4f),
      .minScale = 0.15f,
      .maxScale = 0.3f,
      .tones = Tones{"triggerleft", "triggerright", "pitch_trigger[0]", "pitch_trigger[1]", 440, 880}}},
    {"Baseline_Sphere",
     {.gate = Gate::BothConfident,
      .check = CheckKind::Surface,
      .threshold = 0.05,
      .touchLeft = names::kTouchLeft0529,
      .touchRight = names::kTouchRight0529}},
    {"Cylinder",
     {.check = CheckKind::Surface,
      .threshold = 0.05,
      .stopsCheckWhenNot = false,
      .touchLeft = names::kTriggerLeft,
      .touchRight = names::kTriggerRight,
      .position = glm::vec3(0.0f, 1.15f, 0.4f),
      .randomX = 0.05f,
      .minScale = 0.1f,
      .maxScale = 0.35f,
      .tones = Tones{"A440", "A523", "frequency_left", "frequency_right", 440, 880}}},
    {"Sphere_collider_onsurfacecheck",
     {.contact = ContactVariant::AnyBone,
      .check = CheckKind::Surface,
      .threshold = 0.05,
      .touchLeft = names::kTriggerLeft,
      .touchRight = names::kTriggerRight,
      .staysUntilLastBone = false,
      .position = glm::vec3(0.0f, 1.15f, 0.3f),
      .randomX = 0.05f,
      .minScale = 0.1f,
      .maxScale = 0.35f,
      .tones = Tones{"A440", "A523", "frequency_left", "frequency_right", 440, 523}}},
    {"Shapes_backup",
     {.gate = Gate::None,
      .contact = ContactVariant::IndexKnuckle,
      .check = CheckKind::Diagonal,
      .threshold = 0.02,
      .fullEffect = false,
      .stopsCheckWhenNot = false,
      .touchLeft = names::kEnter,
      .touchRight = names::kEnter,
      .staysUntilLastBone = false,
      .startsOnRepeatedEnter = 2,
      .position = glm::vec3(0.0f, 1.0f, 0.35f),
      .minScale = 0.05f,
      .maxScale = 0.25f}},
    {"Edge_corner_Cube",
     {.touchLeft = names::kTouchLeft0529,
      .touchRight = names::kTouchRight0529,
      .position = glm::vec3(0.0f, 1.15f, 0.4f),
      .scale = 0.1f}},
    {"Cube_1_index_diag",
     {.gate = Gate::None,
      .contact = ContactVariant::IndexKnuckle,
      .check = CheckKind::Diagonal,
      .threshold = 0.02,
      .fullEffect = false,
      .stopsCheckWhenNot = false,
      .touchLeft = names::kEnter,
      .touchRight = names::kEnter,
      .staysUntilLastBone = false,
      .startsOnRepeatedEnter = 2,
      .scale = 0.15f}},
    {"Cube_2_RLdiff_diag",
     {.contact = ContactVariant::IndexKnuckle,
      .check = CheckKind::Diagonal,
      .threshold = 0.03,
      .stopsCheckWhenNot = false,
      .touchLeft = names::kTriggerLeft,
      .touchRight = names::kTriggerRight,
      .staysUntilLastBone = false,
      .startsOnRepeatedEnter = 2,
      .position = glm::vec3(0.0f, 1.15f, 0.5f),
      .tones = Tones{"A440", "A523", "frequency_left", "frequency_right", 440, 523}}},
    // Both flags start set: the left one still shows after the right hand leaves.
    {"Cube_5_pitchtodis",
     {.contact = ContactVariant::AnyBone,
      .check = CheckKind::Diagonal,
      .threshold = 0.03,
      .touchLeft = names::kTriggerLeft,
      .touchRight = names::kTriggerRight,
      .staysUntilLastBone = false,
      .startsOnRepeatedEnter = 2,
      .afterRightOnlyEnterLeave = colors::kBlue,
      .position = glm::vec3(0.0f, 1.15f, 0.5f),
      .tones = Tones{"A440", "A523", "frequency_left", "frequency_right", 440, 523}}},
};

/// What a variant's settings change of its member's expectations.
void ApplyVariant(const test::FamilyCase& c, Expect& e) {
    for (const auto& [key, value] : c.settings.items()) {
        if ((key == "diagonalThreshold" && e.check == CheckKind::Diagonal) ||
            (key == "surfaceTolerance" && e.check == CheckKind::Surface)) {
            e.threshold = value.get<double>();
        } else if (key == "shapePosition" && e.position) {
            e.position = glm::vec3(value[0].get<float>(), value[1].get<float>(), value[2].get<float>());
        } else if (key == "shapeScale" && e.scale) {
            e.scale = value.get<float>();
        } else if (e.tones && key == e.tones->leftPitch) {
            e.tones->left = value.get<float>();
        } else if (e.tones && key == e.tones->rightPitch) {
            e.tones->right = value.get<float>();
        } else {
            test::UnknownVariantSetting(c, key, "ApplyVariant()", __FILE__);
        }
    }
}

std::vector<std::string> MemberNames() {
    std::vector<std::string> names;
    for (const PrimitiveMember& m : kPrimitiveMembers) names.emplace_back(m.name);
    return names;
}

/// One member (or variant) on a white cube-or-sphere object with a box collider at
/// (0, 1.1, 0.4), scale 0.2, every named source in the scene, started.
class PrimitiveFamilyTest : public ExplorerFixture, public ::testing::WithParamInterface<test::FamilyCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::FindExpectation(kExpect, GetParam().member, "kExpect", __FILE__, expect));
        ApplyVariant(GetParam(), expect);
        RegisterPrimitiveExplorers(registry);
        BuildRig();
        for (const char* n : {names::kDiagCheck, names::kTriggerLeft, names::kTriggerRight, names::kGuideLeft,
                              names::kGuideRight, names::kEnter, names::kExit, names::kTouchLeft0529,
                              names::kTouchRight0529, names::kDistanceLeft0529, names::kDistanceRight0529,
                              names::kEdgeLeft0529, names::kEdgeRight0529, names::kCornerLeft0529, names::kCornerRight0529}) {
            AddSource(n);
        }
        shape = &scene.CreateObject("Shape");
        shape->transform().SetLocal(kSceneCentre, glm::quat(1, 0, 0, 0), glm::vec3(kSceneScale));
        shape->AddComponent<Renderer>();
        shape->AddComponent<BoxCollider>();
        auto member = test::MakeMember(GetParam(), registry, variantScene);
        ASSERT_NE(member, nullptr);
        explorer = &static_cast<Behaviour&>(shape->AddComponent(std::move(member)));
        engine.StartScene();
        ASSERT_TRUE(engine.failures().empty()) << engine.failures()[0].cause;
        explorer->ReflectState(state);
    }
    GameObject& ColouredShape() {
        // Shapes_backup colours the cube it creates.
        GameObject* created = scene.Find("cube");
        return created != nullptr ? *created : *shape;
    }
    void ExpectColour(glm::vec4 c) {
        const glm::vec4 now = Colour(ColouredShape());
        EXPECT_TRUE(ColorEquals(now, c)) << now.x << " " << now.y << " " << now.z;
    }
    void Enter(HandSide side, int bone) { explorer->OnTriggerEnter(Capsule(side, bone)); }
    void Leave(HandSide side, int bone) { explorer->OnTriggerExit(Capsule(side, bone)); }
    /// Both hands in a pose for the member's check, `gap` metres off it: each index tip `gap`
    /// beyond opposite corners along their diagonal, or every surface probe `gap` outside the
    /// sphere; confident or not.
    void PoseForCheck(float gap, bool confident = true) {
        if (expect.check == CheckKind::Diagonal) {
            const std::vector<glm::vec3>& v = state.lists.at("vertices");
            const glm::vec3 mid = (v[1] + v[5]) * 0.5f;
            auto out = [&](int k) {
                const glm::vec3 corner = v[static_cast<size_t>(k)];
                return corner + glm::normalize(corner - mid) * gap;
            };
            Pose(kLeft, {-5, 0, 0}, {{Hand_IndexTip, out(1)}}, confident);
            Pose(kRight, {5, 0, 0}, {{Hand_IndexTip, out(5)}}, confident);
        } else {
            const glm::vec3 c = state.points.at("center");
            const float r = state.floats.at("scale") * 0.5f + gap;
            for (HandSide h : {kLeft, kRight}) {
                const glm::vec3 away = c + glm::vec3(h == kLeft ? -r : r, 0, 0);
                std::vector<std::pair<int, glm::vec3>> probes;
                for (int id : kSurfaceProbes) probes.push_back({id, away});
                Pose(h, {h == kLeft ? -5.0f : 5.0f, 0, 0}, probes, confident);
            }
        }
    }
    /// Both hands in the pose that makes the member's check hold, confident or not.
    void HoldCheck(bool confident) { PoseForCheck(0.01f, confident); }
    void BreakCheck() {
        Pose(kLeft, {-5, 0, 0});
        Pose(kRight, {5, 0, 0});
    }
    int Starts(const char* n) { return Source(n).startsThisFrame; }
    void NewFrame() {
        scene.ForEachObject([](GameObject& o) {
            for (AudioSource* s : o.GetComponents<AudioSource>()) s->startsThisFrame = 0;
        });
    }

    static constexpr glm::vec3 kSceneCentre{0.0f, 1.1f, 0.4f};
    static constexpr float kSceneScale = 0.2f;

    ComponentRegistry registry;
    LoadedScene variantScene;
    GameObject* shape = nullptr;
    Behaviour* explorer = nullptr;
    StateReader state;
    Expect expect{};
};

// The members with a two-hand check (Edge_corner_Cube has none; its own test covers it).
class PrimitiveCheckTest : public PrimitiveFamilyTest {};

std::vector<test::FamilyCase> CasesWithCheck() {
    std::vector<test::FamilyCase> out;
    for (const test::FamilyCase& c : test::FamilyCases(MemberNames())) {
        const auto it = kExpect.find(c.member);
        if (it == kExpect.end() || it->second.check != CheckKind::None) out.push_back(c);
    }
    return out;
}

TEST_P(PrimitiveCheckTest, HoldingCheckAndItsEnd) {
    Enter(kLeft, Hand_Index3);
    Enter(kRight, Hand_Index3);
    const bool touchPlays = Source(expect.touchLeft).isPlaying();
    HoldCheck(true);
    NewFrame();
    explorer->Update();
    explorer->Update();
    EXPECT_TRUE(Source(names::kDiagCheck).isPlaying());
    EXPECT_EQ(Starts(names::kDiagCheck), 2) << "started every frame it holds, no is-playing test";
    if (expect.fullEffect) {
        EXPECT_FALSE(Source(expect.touchLeft).isPlaying());
        EXPECT_FALSE(Source(expect.touchRight).isPlaying());
        ExpectColour(colors::kYellow);
    } else {
        EXPECT_EQ(Source(expect.touchLeft).isPlaying(), touchPlays) << "only the check sound";
        ExpectColour(colors::kGreen);
    }
    BreakCheck();
    explorer->Update();
    EXPECT_EQ(Source(names::kDiagCheck).isPlaying(), !expect.stopsCheckWhenNot);
}

TEST_P(PrimitiveCheckTest, TheThresholdDecidesWhetherTheCheckHolds) {
    struct Case {
        const char* name;
        double gap; // metres from the member's threshold: negative nearer
        bool holds;
    };
    const Case cases[] = {{"4 mm within the threshold", -0.004, true}, {"4 mm beyond it", 0.004, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source(names::kDiagCheck).Stop();
        PoseForCheck(static_cast<float>(expect.threshold + c.gap));
        NewFrame();
        explorer->Update();
        EXPECT_EQ(Starts(names::kDiagCheck), c.holds ? 1 : 0) << "threshold " << expect.threshold;
    }
}

TEST_P(PrimitiveCheckTest, OnlyTheBothConfidentGateLooksAtConfidence) {
    HoldCheck(false);
    explorer->Update();
    EXPECT_EQ(Source(names::kDiagCheck).isPlaying(), expect.gate != Gate::BothConfident);
}

TEST_P(PrimitiveFamilyTest, TheRigReadyGateStopsAFrameWithoutBonesTheOthersFailReadingOne) {
    HandPose empty;
    empty.initialised = false;
    empty.confident = true;
    for (HandSkeleton* s : skeletons) s->ApplyPose(empty);
    if (expect.gate == Gate::RigReady) {
        EXPECT_NO_THROW(explorer->Update());
    } else {
        try {
            explorer->Update();
            ADD_FAILURE() << "no failure";
        } catch (const IndexError& e) {
            EXPECT_NE(std::string(e.what()).find("bone list: index"), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(Source(names::kDiagCheck).isPlaying());
}

TEST_P(PrimitiveFamilyTest, SceneStartPlacesTheShapeWhereTheMemberSays) {
    const Transform& placed = ColouredShape().transform();
    const glm::vec3 at = placed.position();
    if (expect.position) {
        EXPECT_NEAR(at.x, expect.position->x, expect.randomX + 1e-6f);
        EXPECT_FLOAT_EQ(at.y, expect.position->y);
        EXPECT_FLOAT_EQ(at.z, expect.position->z);
    } else {
        EXPECT_EQ(at, kSceneCentre) << "where the scene put it";
    }
    const float scale = placed.localScale().x;
    if (expect.scale) {
        EXPECT_FLOAT_EQ(scale, *expect.scale);
    } else if (expect.maxScale > 0.0f) {
        EXPECT_GE(scale, expect.minScale);
        EXPECT_LE(scale, expect.maxScale);
    } else {
        EXPECT_EQ(scale, kSceneScale) << "the scene's";
    }
}

TEST_P(PrimitiveFamilyTest, ConversionDecidesWhichCollidersCount) {
    struct Case {
        const char* name;
        HandSide side;
        int bone;
        bool counts;
    };
    const bool knuckleOnly = expect.contact == ContactVariant::IndexKnuckle;
    const Case cases[] = {
        {"left pinky", kLeft, Hand_Pinky1, !knuckleOnly},
        {"right index tip", kRight, Hand_IndexTip, !knuckleOnly},
        {"right index knuckle", kRight, Hand_Index3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetColor(ColouredShape().GetComponent<Renderer>(), colors::kMagenta);
        Enter(c.side, c.bone);
        EXPECT_EQ(!ColorEquals(Colour(ColouredShape()), colors::kMagenta), c.counts);
        Leave(c.side, c.bone);
    }
    // Other colliders are ignored; a marker name that is no bone fails for every variant.
    GameObject& stick = scene.CreateObject("Stick");
    SetColor(ColouredShape().GetComponent<Renderer>(), colors::kMagenta);
    explorer->OnTriggerEnter(stick.AddComponent<BoxCollider>());
    ExpectColour(colors::kMagenta);
    GameObject& bad = handObjects[kLeft]->AddChild("Hand_Index3_CapsuleCollider (1)");
    EXPECT_THROW(explorer->OnTriggerEnter(bad.AddComponent<CapsuleCollider>()), FormatError);
    ExpectColour(colors::kMagenta);
}

TEST_P(PrimitiveFamilyTest, ColoursAfterLeaves) {
    // Index knuckles count for every variant.
    Enter(kLeft, Hand_Index3);
    ExpectColour(colors::kBlue);
    Enter(kRight, Hand_Index3);
    const bool stayingFlags = expect.staysUntilLastBone;
    ExpectColour(stayingFlags ? colors::kRed : colors::kGreen);
    Leave(kLeft, Hand_Index3);
    // Staying flags: the right touch source plays; the others: the right flag is set.
    ExpectColour(stayingFlags ? colors::kRed : colors::kGreen);
    Leave(kRight, Hand_Index3);
    ExpectColour(colors::kWhite);
}

TEST_P(PrimitiveFamilyTest, ColourAfterAFirstRightEnterAndLeave) {
    Enter(kRight, Hand_Index3);
    Leave(kRight, Hand_Index3);
    ExpectColour(expect.afterRightOnlyEnterLeave);
}

TEST_P(PrimitiveFamilyTest, RepeatedEntersAndTheFirstLeave) {
    const bool anyBone = expect.contact != ContactVariant::IndexKnuckle;
    // Two colliders of the right hand in (the knuckle twice for the knuckle-only members).
    Enter(kRight, Hand_Index3);
    Enter(kRight, anyBone ? Hand_Index2 : Hand_Index3);
    EXPECT_EQ(Starts(expect.touchRight), expect.startsOnRepeatedEnter);
    if (expect.touchRight == std::string(names::kEnter)) return; // one-shot sounds, not touch tones
    Leave(kRight, Hand_Index3);
    // Staying flags keep the tone while a bone stays; one flag per hand silences it at once.
    EXPECT_EQ(Source(expect.touchRight).isPlaying(), expect.staysUntilLastBone && anyBone);
}

TEST_P(PrimitiveFamilyTest, ToneStreamsKeepTheirGivenNamesAndPitches) {
    if (!expect.tones) {
        // Recorded sounds only: no source loses its clip.
        EXPECT_EQ(Source(names::kTriggerLeft).clip, nullptr);
        EXPECT_EQ(Source(names::kTriggerRight).clip, nullptr);
        return;
    }
    const Tones& t = *expect.tones;
    ASSERT_NE(Source(names::kTriggerLeft).clip, nullptr);
    ASSERT_NE(Source(names::kTriggerRight).clip, nullptr);
    EXPECT_EQ(Source(names::kTriggerLeft).clip->name(), t.leftClip);
    EXPECT_EQ(Source(names::kTriggerRight).clip->name(), t.rightClip);
    EXPECT_EQ(state.floats.at(t.leftPitch), t.left);
    EXPECT_EQ(state.floats.at(t.rightPitch), t.right);
    EXPECT_FALSE(Source(names::kTriggerLeft).isPlaying()) << "streams are not started";
}

INSTANTIATE_TEST_SUITE_P(Members, PrimitiveFamilyTest, ::testing::ValuesIn(test::FamilyCases(MemberNames())),
                         [](const auto& p) { return test::TestName(p.param.name); });
INSTANTIATE_TEST_SUITE_P(Members, PrimitiveCheckTest, ::testing::ValuesIn(CasesWithCheck()),
                         [](const auto& p) { return test::TestName(p.param.name); });

/// One cube with one diagonal-check component, both index tips the same distance beyond two
/// opposite corners: whether the check sound starts.
class OneCube : public ExplorerFixture {
public:
    void TestBody() override {}
    bool HoldsAt(const test::FamilyCase& c, float gap) {
        ComponentRegistry registry;
        RegisterPrimitiveExplorers(registry);
        LoadedScene loaded;
        BuildRig();
        for (const char* n : {names::kDiagCheck, names::kTriggerLeft, names::kTriggerRight}) AddSource(n);
        GameObject& cube = scene.CreateObject("Cube");
        cube.transform().SetLocalScale(glm::vec3(0.2f));
        cube.AddComponent<Renderer>();
        cube.AddComponent<BoxCollider>();
        auto& explorer = static_cast<Behaviour&>(cube.AddComponent(test::MakeMember(c, registry, loaded)));
        engine.StartScene();
        StateReader state;
        explorer.ReflectState(state);
        const std::vector<glm::vec3>& v = state.lists.at("vertices");
        const glm::vec3 mid = (v[0] + v[4]) * 0.5f;
        Pose(kLeft, {-5, 0, 0}, {{Hand_IndexTip, v[0] + glm::normalize(v[0] - mid) * gap}});
        Pose(kRight, {5, 0, 0}, {{Hand_IndexTip, v[4] + glm::normalize(v[4] - mid) * gap}});
        explorer.Update();
        return Source(names::kDiagCheck).isPlaying();
    }
};

TEST(PrimitiveVariantTest, TheFiveCentimetreVariantHoldsWhereItsMemberDoesNot) {
    const test::FamilyCase member{"Cube_2_RLdiff_diag", "Cube_2_RLdiff_diag", "", nlohmann::json::object()};
    const test::FamilyCase variant{"5 cm", "Cube_2_RLdiff_diag", "examples/Cube_2_RLdiff_diag_5cm",
                                   nlohmann::json::object()};
    EXPECT_FALSE(OneCube().HoldsAt(member, 0.04f)) << "4 cm is beyond the member's 3 cm";
    EXPECT_TRUE(OneCube().HoldsAt(variant, 0.04f)) << "and within the variant's 5 cm";
    EXPECT_TRUE(OneCube().HoldsAt(member, 0.025f));
    EXPECT_FALSE(OneCube().HoldsAt(variant, 0.055f));
}

} // namespace
} // namespace sonotouch
