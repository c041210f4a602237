// The primitive family over its member table: gates, collider conversions, the two-hand
// checks, colours after leave events and repeated starts, member by member.
#include "explorers/ExplorerFixture.h"

#include "core/Colors.h"
#include "explorers/primitive/PrimitiveExplorers.h"
#include "explorers/primitive/PrimitiveFamily.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/StateVisitor.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace sonotouch {

// Test names and failure messages show the member's name.
void PrintTo(const PrimitiveMember& m, std::ostream* os) { *os << m.name; }

namespace {

using testing::ExplorerFixture;

/// Reads back the computed state a member shows (corners, centre, scale).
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

/// What each member's touch sources are, and how its touch protocol answers.
struct Expect {
    const char* touchLeft;
    const char* touchRight;
    bool staysUntilLastBone; // staying-flag touch
    int startsOnRepeatedEnter;
    glm::vec4 afterRightOnlyEnterLeave; // colour after a first right enter and leave
};

const std::map<std::string, Expect> kExpect = {
    {"Shape_Cube", {names::kTriggerLeft, names::kTriggerRight, true, 1, colors::kWhite}},
    {"Baseline_Sphere", {names::kTouchLeft0529, names::kTouchRight0529, true, 1, colors::kWhite}},
    {"Cylinder", {names::kTriggerLeft, names::kTriggerRight, true, 1, colors::kWhite}},
    {"Sphere_collider_onsurfacecheck", {names::kTriggerLeft, names::kTriggerRight, false, 1, colors::kWhite}},
    {"Shapes_backup", {names::kEnter, names::kEnter, false, 2, colors::kWhite}},
    {"Edge_corner_Cube", {names::kTouchLeft0529, names::kTouchRight0529, true, 1, colors::kWhite}},
    {"Cube_1_index_diag", {names::kEnter, names::kEnter, false, 2, colors::kWhite}},
    {"Cube_2_RLdiff_diag", {names::kTriggerLeft, names::kTriggerRight, false, 2, colors::kWhite}},
    // Both flags start set: the left one still shows after the right hand leaves.
    {"Cube_5_pitchtodis", {names::kTriggerLeft, names::kTriggerRight, false, 2, colors::kBlue}},
};

/// One member on a white cube-or-sphere object with a box collider at (0, 1.1, 0.4), every
/// named source in the scene, started.
class PrimitiveFamilyTest : public ExplorerFixture, public ::testing::WithParamInterface<PrimitiveMember> {
protected:
    void SetUp() override {
        RegisterPrimitiveExplorers(registry);
        BuildRig();
        for (const char* n : {names::kDiagCheck, names::kTriggerLeft, names::kTriggerRight, names::kGuideLeft,
                              names::kGuideRight, names::kEnter, names::kExit, names::kTouchLeft0529,
                              names::kTouchRight0529, names::kDistanceLeft0529, names::kDistanceRight0529,
                              names::kEdgeLeft0529, names::kEdgeRight0529, names::kCornerLeft0529, names::kCornerRight0529}) {
            AddSource(n);
        }
        shape = &scene.CreateObject("Shape");
        shape->transform().SetLocal({0, 1.1f, 0.4f}, glm::quat(1, 0, 0, 0), glm::vec3(0.2f));
        shape->AddComponent<Renderer>();
        shape->AddComponent<BoxCollider>();
        explorer = &static_cast<Behaviour&>(shape->AddComponent(registry.Create(GetParam().name)));
        engine.StartScene();
        ASSERT_TRUE(engine.failures().empty()) << engine.failures()[0].cause;
        explorer->ReflectState(state);
        expect = kExpect.at(std::string(GetParam().name));
    }
    const PrimitiveMember& Member() const { return GetParam(); }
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
    /// Both hands in the pose that makes the member's check hold, confident or not.
    void HoldCheck(bool confident) {
        if (Member().check == CheckKind::Diagonal) {
            const std::vector<glm::vec3>& v = state.lists.at("vertices");
            const glm::vec3 mid = (v[0] + v[4]) * 0.5f;
            auto out = [&](int k) { return v[static_cast<size_t>(k)] + glm::normalize(v[static_cast<size_t>(k)] - mid) * 0.01f; };
            Pose(kLeft, {-5, 0, 0}, {{Hand_IndexTip, out(1)}}, confident);
            Pose(kRight, {5, 0, 0}, {{Hand_IndexTip, out(5)}}, confident);
        } else {
            const glm::vec3 c = state.points.at("center");
            const float r = state.floats.at("scale") * 0.5f;
            for (HandSide h : {kLeft, kRight}) {
                const glm::vec3 away = c + glm::vec3(h == kLeft ? -r : r, 0, 0);
                std::vector<std::pair<int, glm::vec3>> probes;
                for (int id : kSurfaceProbes) probes.push_back({id, away});
                Pose(h, {h == kLeft ? -5.0f : 5.0f, 0, 0}, probes, confident);
            }
        }
    }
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

    ComponentRegistry registry;
    GameObject* shape = nullptr;
    Behaviour* explorer = nullptr;
    StateReader state;
    Expect expect{};
};

// The members with a two-hand check (Edge_corner_Cube has none; its own test covers it).
class PrimitiveCheckTest : public PrimitiveFamilyTest {};

std::vector<PrimitiveMember> MembersWithCheck() {
    std::vector<PrimitiveMember> out;
    for (const PrimitiveMember& m : kPrimitiveMembers)
        if (m.check != CheckKind::None) out.push_back(m);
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
    if (Member().effect == CheckEffect::Full) {
        EXPECT_FALSE(Source(expect.touchLeft).isPlaying());
        EXPECT_FALSE(Source(expect.touchRight).isPlaying());
        ExpectColour(colors::kYellow);
    } else {
        EXPECT_EQ(Source(expect.touchLeft).isPlaying(), touchPlays) << "only the check sound";
        ExpectColour(colors::kGreen);
    }
    BreakCheck();
    explorer->Update();
    EXPECT_EQ(Source(names::kDiagCheck).isPlaying(), !Member().stopCheckWhenNot);
}

TEST_P(PrimitiveCheckTest, GateDecidesWhatAFrameWithoutConfidenceOrBonesDoes) {
    HoldCheck(false);
    explorer->Update();
    // Only the both-confident gate looks at confidence.
    EXPECT_EQ(Source(names::kDiagCheck).isPlaying(), Member().gate != Gate::BothConfident);
    Source(names::kDiagCheck).Stop();

    // Confident hands with empty bone lists: the rig-ready gate stops the step, the others read
    // a bone and fail there.
    HandPose empty;
    empty.initialised = false;
    empty.confident = true;
    for (HandSkeleton* s : skeletons) s->ApplyPose(empty);
    if (Member().gate == Gate::RigReady) {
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

TEST_P(PrimitiveFamilyTest, ConversionDecidesWhichCollidersCount) {
    struct Case {
        const char* name;
        HandSide side;
        int bone;
        bool counts;
    };
    const bool knuckleOnly = Member().contact == ContactVariant::IndexKnuckle;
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
    const bool anyBone = Member().contact != ContactVariant::IndexKnuckle;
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
    struct Tones {
        const char* leftClip;
        const char* rightClip;
        const char* leftPitch;
        const char* rightPitch;
        float left;
        float right;
    };
    // The clip names are the conditions' own, also where they disagree with the pitch.
    const std::map<std::string, Tones> tones = {
        {"Shape_Cube", {"triggerleft", "triggerright", "pitch_trigger[0]", "pitch_trigger[1]", 440, 880}},
        {"Cylinder", {"A440", "A523", "frequency_left", "frequency_right", 440, 880}},
        {"Sphere_collider_onsurfacecheck", {"A440", "A523", "frequency_left", "frequency_right", 440, 523}},
        {"Cube_2_RLdiff_diag", {"A440", "A523", "frequency_left", "frequency_right", 440, 523}},
        {"Cube_5_pitchtodis", {"A440", "A523", "frequency_left", "frequency_right", 440, 523}},
    };
    const auto it = tones.find(std::string(Member().name));
    if (it == tones.end()) {
        // Recorded sounds only: no source loses its clip.
        EXPECT_EQ(Source(names::kTriggerLeft).clip, nullptr);
        EXPECT_EQ(Source(names::kTriggerRight).clip, nullptr);
        return;
    }
    const Tones& t = it->second;
    ASSERT_NE(Source(names::kTriggerLeft).clip, nullptr);
    ASSERT_NE(Source(names::kTriggerRight).clip, nullptr);
    EXPECT_EQ(Source(names::kTriggerLeft).clip->name(), t.leftClip);
    EXPECT_EQ(Source(names::kTriggerRight).clip->name(), t.rightClip);
    EXPECT_EQ(state.floats.at(t.leftPitch), t.left);
    EXPECT_EQ(state.floats.at(t.rightPitch), t.right);
    EXPECT_FALSE(Source(names::kTriggerLeft).isPlaying()) << "streams are not started";
}

INSTANTIATE_TEST_SUITE_P(Members, PrimitiveFamilyTest, ::testing::ValuesIn(kPrimitiveMembers),
                         [](const auto& p) { return std::string(p.param.name); });
INSTANTIATE_TEST_SUITE_P(Members, PrimitiveCheckTest, ::testing::ValuesIn(MembersWithCheck()),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace sonotouch
