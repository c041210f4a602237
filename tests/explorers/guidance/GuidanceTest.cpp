/*
 * Builds one guidance member at a time on a rig with five named sources and a single shape, then
 * drives it frame by frame and reads back volumes, playing states, colours and the stored
 * distances. A test first calls Build, which also starts the scene, then places hands or sends
 * trigger events, calls Update and checks the result. Distance comes from the posed bones and
 * touch from the trigger events, so a test sets each on its own. Sources, flags and stored
 * distances live on between frames, which is why tests with several cases reset them. The
 * parameterised suite checks what differs between members, and the later fixtures check each
 * member's own numbers.
 */
#include "explorers/guidance/Guidance.h"

#include "explorers/ExplorerFixture.h"
#include "explorers/FamilyVariants.h"

#include "TestSupport.h"
#include "core/Colors.h"
#include "explorers/guidance/GuidanceExplorers.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/SphereCollider.h"
#include "platform/scene/StateVisitor.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonotouch {
namespace {

constexpr glm::vec3 kCubeCentre{0.0f, 1.1f, 0.4f};
constexpr float kCubeHalf = 0.1f;
constexpr glm::vec3 kSphereCentre{0.0f, 1.2f, 0.4f};
constexpr float kSphereScale = 0.3f; // radius 0.15

/// What a member does, from its description.
struct Expect {
    bool box;          // a cube measured by its box collider, else a sphere by its sphere collider
    bool rigReady;     // the rig-ready gate holds the whole frame, else each hand's confidence
    bool stayingFlags; // staying flags start and stop the touch sources, else touch volumes
};

// Build looks the member up here and asserts that it is found, so a name added to kGuidanceMembers
// needs a row before its cases can run.
const std::map<std::string, Expect> kExpect = {
    {"Guidance_Cube", {.box = true, .rigReady = true, .stayingFlags = true}},
    {"Guidance_Sphere", {.box = false, .rigReady = false, .stayingFlags = false}},
    {"Multi_Guidance_Cube", {.box = true, .rigReady = true, .stayingFlags = true}},
    {"Multi_Guidance_Sphere", {.box = false, .rigReady = true, .stayingFlags = true}},
};

// The names come from the member table itself, so a new member enters the parameterised suite
// without an edit here.
std::vector<test::FamilyCase> Cases() {
    std::vector<std::string> names;
    for (const GuidanceMember& m : kGuidanceMembers) names.emplace_back(m.name);
    return test::FamilyCases(names);
}

// A case with no settings: the plain member, named after itself.
test::FamilyCase Member(const char* name) { return {name, name, "", nlohmann::json::object()}; }

/// The rig, the five named sources and one shape (the 0.2 m cube or the sphere of scale 0.3)
/// carrying the member (or a variant of it), started.
class GuidanceFixture : public testing::ExplorerFixture {
protected:
    // The order matters: rig, sources and colliders have to be in the scene before StartScene,
    // because the member binds to them there. The ASSERT macros return from the function they
    // stand in, so this one must return void.
    void Build(const test::FamilyCase& c) {
        ASSERT_TRUE(test::FindExpectation(kExpect, c.member, "kExpect", __FILE__, expect));
        // None of the expectations above depends on a setting, so each setting a variant brings is
        // handed on as unknown.
        for (const auto& [key, value] : c.settings.items()) test::UnknownVariantSetting(c, key, "kExpect", __FILE__);
        BuildRig();
        for (const char* n : {names::kDiagCheck, names::kTouchLeft0529, names::kTouchRight0529, names::kDistanceLeft0529,
                              names::kDistanceRight0529}) {
            AddSource(n);
        }
        ComponentRegistry registry;
        RegisterGuidanceExplorers(registry);
        auto component = test::MakeMember(c, registry, variantScene);
        ASSERT_NE(component, nullptr) << c.name;
        shape = &scene.CreateObject(expect.box ? "Cube" : "Sphere");
        if (expect.box) {
            // The scale is the full edge length, 2 * 0.1 = 0.2 m, which puts the side faces 0.1 m
            // from the centre, as PlaceAt assumes.
            shape->transform().SetLocal(kCubeCentre, glm::quat(1, 0, 0, 0), glm::vec3(2 * kCubeHalf));
        } else {
            shape->transform().SetLocal(kSphereCentre, glm::quat(1, 0, 0, 0), glm::vec3(kSphereScale));
        }
        shape->AddComponent<Renderer>();
        // Both colliders: the member must take the one of its shape.
        shape->AddComponent<BoxCollider>();
        shape->AddComponent<SphereCollider>();
        // The component is moved into the shape, and the reference kept is the one AddComponent
        // returns. Casting to a reference throws if the member is not a GuidanceExplorer, so the
        // pointer is never null after this line.
        explorer = &dynamic_cast<GuidanceExplorer&>(shape->AddComponent(std::move(component)));
        engine.StartScene();
        // Errors at scene start are collected in a list instead of thrown, so without this check a
        // test would go on with a member that is only half started.
        ASSERT_TRUE(engine.failures().empty()) << engine.failures()[0].cause;
    }
    void Build(const char* member) { Build(Member(member)); }
    /// Every bone of a hand `d` metres outside the shape's right face (left hand: left face).
    void PlaceAt(HandSide side, float d) {
        // The hands go to opposite sides along x. For the cube, a right hand at d = 0.1 lands 0.1
        // + 0.1 = 0.2 m from the centre, and a left hand at -0.2 m.
        const float sign = side == kLeft ? -1.0f : 1.0f;
        const glm::vec3 c = expect.box ? kCubeCentre : kSphereCentre;
        // A negative d moves the hand inwards; minus this half size puts each bone exactly at the
        // centre, which the tests use for a hand inside.
        const float half = expect.box ? kCubeHalf : kSphereScale / 2;
        Pose(side, c + glm::vec3(sign * (half + d), 0, 0));
    }
    // Calls the handler directly and moves no bone, so an entered hand may still measure a
    // distance above 0. A test that needs both must also call PlaceAt.
    void Enter(HandSide side, int bone) { explorer->OnTriggerEnter(Capsule(side, bone)); }
    void Leave(HandSide side, int bone) { explorer->OnTriggerExit(Capsule(side, bone)); }
    AudioSource& Guide(HandSide side) { return Source(side == kLeft ? names::kDistanceLeft0529 : names::kDistanceRight0529); }
    AudioSource& TouchSource(HandSide side) { return Source(side == kLeft ? names::kTouchLeft0529 : names::kTouchRight0529); }
    // The base name is spelled out because this overload hides the one in ExplorerFixture that
    // takes an object.
    glm::vec4 Colour() { return ExplorerFixture::Colour(*shape); }

    // A fixture field, not a local of Build, so it still exists while the test body uses the
    // member made with it.
    LoadedScene variantScene;
    Expect expect{};
    GameObject* shape = nullptr;
    GuidanceExplorer* explorer = nullptr;
};

/// The published hand distance `min_dis` of the members that have one.
struct MinDis final : StateVisitor {
    // Stays empty for a member that reports no min_dis, so two readings of such a member still
    // compare equal.
    std::optional<float> value;
    void State(std::string_view n, const float& v) override {
        if (n == "min_dis") value = v;
    }
    void State(std::string_view, const int&) override {}
    void State(std::string_view, const bool&) override {}
    void State(std::string_view, const std::atomic<std::int32_t>&) override {}
    void State(std::string_view, const std::atomic<float>&) override {}
    void State(std::string_view, const glm::vec3&) override {}
    void State(std::string_view, const std::vector<float>&) override {}
    void State(std::string_view, const std::vector<int>&) override {}
    void State(std::string_view, const std::vector<glm::vec3>&) override {}
};

// What differs between the members, for every member and variant.
class GuidanceMemberTest : public GuidanceFixture, public ::testing::WithParamInterface<test::FamilyCase> {
protected:
    void SetUp() override { Build(GetParam()); }
};

TEST_P(GuidanceMemberTest, SceneStartBindsWhatTheMemberMeasures) {
    EXPECT_EQ(explorer->TypeName(), GetParam().member);
    EXPECT_TRUE(shape->GetComponent<Collider>()->isTrigger);
    // The two branches have different types, so both are cast to the common base to give the
    // conditional one type.
    EXPECT_EQ(explorer->coll.get(), expect.box ? static_cast<Collider*>(shape->GetComponent<BoxCollider>())
                                               : static_cast<Collider*>(shape->GetComponent<SphereCollider>()));
    // One flag per bone, held as a float and 0 while the bone is outside. Touch is kept per bone
    // so that one bone leaving does not end a touch that others continue.
    EXPECT_EQ(explorer->m_isStaying_l, std::vector<float>(kBoneCount, 0.0f));
    EXPECT_EQ(explorer->m_isStaying_r, std::vector<float>(kBoneCount, 0.0f));
    EXPECT_EQ(explorer->audio_guide[kRight].get(), &Guide(kRight));
    EXPECT_EQ(explorer->audio_trigger[kLeft].get(), &TouchSource(kLeft));
}

TEST_P(GuidanceMemberTest, AFrameBeforeTheBonesChangesNothingOrSilencesTheHand) {
    for (HandSide side : {kLeft, kRight}) {
        // 0.7 is a marker: at 0.1 m the laws give 0.6 or 0.4, so a volume still at 0.7 shows that
        // the frame did not write it.
        Guide(side).SetVolume(0.7f);
        TouchSource(side).SetVolume(0.7f);
    }
    // Only the right hand loses its pose, while the left one is placed normally. This separates
    // the two gates: one unready hand blocks the frame for a rig-ready member but only itself for
    // the other.
    HandPose empty;
    empty.initialised = false;
    empty.confident = false;
    skeletons[kRight]->ApplyPose(empty);
    PlaceAt(kLeft, 0.1f);
    // Read before the frame, since the claim is that the value does not change, whatever it was
    // after scene start.
    MinDis before;
    explorer->ReflectState(before);
    explorer->Update();
    if (expect.rigReady) {
        // The gate holds the whole frame: no volume, no start, no distance measured.
        for (HandSide side : {kLeft, kRight}) {
            EXPECT_FLOAT_EQ(Guide(side).volume(), 0.7f);
            EXPECT_EQ(Guide(side).startsThisFrame, 0);
        }
        MinDis after;
        explorer->ReflectState(after);
        EXPECT_EQ(after.value, before.value) << "min_dis";
    } else {
        // Per hand: the untracked hand is silenced, the tracked one guided.
        EXPECT_FLOAT_EQ(Guide(kRight).volume(), 0.0f);
        EXPECT_FLOAT_EQ(TouchSource(kRight).volume(), 0.0f);
        // The tracked hand is 0.1 m away, and 0.5 - 0.1 = 0.4.
        EXPECT_NEAR(Guide(kLeft).volume(), 0.4f, 1e-5f);
    }
}

TEST_P(GuidanceMemberTest, TouchFollowsTheMembersStyle) {
    // Three bones go in and one comes out, which tells the two styles apart: two flags remain set
    // in one, while the other reacts to the first exit.
    for (int b : {Hand_Index1, Hand_Index2, Hand_Index3}) Enter(kRight, b);
    Leave(kRight, Hand_Index1);
    if (expect.stayingFlags) {
        EXPECT_TRUE(TouchSource(kRight).isPlaying()) << "bones remain inside";
        EXPECT_TRUE(ColorEquals(Colour(), colors::kRed));
        // The left thumb enters before the last right bones leave, so the colour has to pass from
        // the right hand to the left instead of returning to that of an untouched shape.
        Enter(kLeft, Hand_Thumb1);
        Leave(kRight, Hand_Index2);
        Leave(kRight, Hand_Index3);
        EXPECT_FALSE(TouchSource(kRight).isPlaying());
        EXPECT_TRUE(ColorEquals(Colour(), colors::kBlue)) << "the left touch source plays";
        EXPECT_FLOAT_EQ(explorer->m_isStaying_l[Hand_Thumb1], 1.0f);
    } else {
        // Volumes: the first bone out silences the hand; no flag is kept.
        EXPECT_FLOAT_EQ(TouchSource(kRight).volume(), 0.0f);
        EXPECT_FALSE(TouchSource(kRight).isPlaying()) << "this member never starts a source";
        EXPECT_EQ(explorer->m_isStaying_r, std::vector<float>(kBoneCount, 0.0f));
    }
}

INSTANTIATE_TEST_SUITE_P(Members, GuidanceMemberTest, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return test::TestName(p.param.name); });

// Guidance_Cube ---------------------------------------------------------------------------

class GuidanceCubeTest : public GuidanceFixture {
protected:
    void SetUp() override { Build("Guidance_Cube"); }
};

// The table separates two laws. With nobody touching and no check sound, the volume is 2 * (0.4 -
// d), so 0.1 m gives 0.6 and 0.39 m gives 0.02. Otherwise it is 0.5 - d, so 0.1 m gives 0.4 and
// 0.45 m gives 0.05. Neither goes below 0.
TEST_F(GuidanceCubeTest, FarLawWhileNobodyTouchesNearLawOtherwise) {
    struct Case {
        const char* name;
        float left, right;     // hand distances, metres (0: the hand inside the cube)
        bool leftInside;       // a left bone entered the trigger volume
        bool checkPlays;
        float leftVolume, rightVolume;
        bool leftPlays, rightPlays;
    };
    const Case cases[] = {
        {"far law at 0.1 m", 0.1f, 0.1f, false, false, 0.6f, 0.6f, true, true},
        {"far law silent from 0.4 m", 0.4f, 0.45f, false, false, 0.0f, 0.0f, true, true},
        {"far law just inside its reach", 0.39f, 0.2f, false, false, 0.02f, 0.4f, true, true},
        {"a left bone inside: left stopped, right near law", 0.0f, 0.1f, true, false, 0.5f, 0.4f, false, true},
        {"check sound: near law for both, none stopped", 0.1f, 0.45f, false, true, 0.4f, 0.05f, true, true},
        {"near law silent from 0.5 m", 0.0f, 0.5f, true, false, 0.5f, 0.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceAt(kLeft, c.left);
        PlaceAt(kRight, c.right);
        // Sent before Update, which chooses the law and stops the touching hand's guidance from
        // the flags set here.
        if (c.leftInside) Enter(kLeft, Hand_IndexTip);
        AudioSource& check = Source(names::kDiagCheck);
        // A playing check sound selects the near law without any touch. The right hand at 0.45 m
        // shows it: 0.05 here, where the far law would be silent.
        if (c.checkPlays) check.Play();
        explorer->Update();
        EXPECT_NEAR(Guide(kLeft).volume(), c.leftVolume, 1e-5f);
        EXPECT_NEAR(Guide(kRight).volume(), c.rightVolume, 1e-5f);
        EXPECT_EQ(Guide(kLeft).isPlaying(), c.leftPlays);
        EXPECT_EQ(Guide(kRight).isPlaying(), c.rightPlays);
        // The rows share one member, so the flag and the check sound are cleared before the next
        // row; left over, they would select the near law there.
        if (c.leftInside) Leave(kLeft, Hand_IndexTip);
        check.Stop();
        EXPECT_FALSE(check.isPlaying()) << "this member never starts the check sound";
    }
    // A touching hand's guidance starts again once it no longer touches.
    PlaceAt(kLeft, 0.2f);
    // The last row left this source stopped. With no touch the far law applies again: 2 * (0.4 -
    // 0.2) = 0.4, where the near law would give 0.3.
    explorer->Update();
    EXPECT_TRUE(Guide(kLeft).isPlaying());
    EXPECT_NEAR(Guide(kLeft).volume(), 0.4f, 1e-5f);
}

// Guidance_Sphere -------------------------------------------------------------------------

class GuidanceSphereTest : public GuidanceFixture {
protected:
    void SetUp() override {
        Build("Guidance_Sphere");
        // The tests below read fields that belong to this member's own type, so the base pointer
        // is narrowed once here.
        sphere = dynamic_cast<Guidance_Sphere*>(explorer);
    }
    Guidance_Sphere* sphere = nullptr;
};

TEST_F(GuidanceSphereTest, StartSilencesItsSourcesAndSetsTheTables) {
    for (HandSide side : {kLeft, kRight}) {
        EXPECT_FLOAT_EQ(Guide(side).volume(), 0.0f);
        EXPECT_FLOAT_EQ(TouchSource(side).volume(), 0.0f);
        // The large start value keeps a hand that has not been measured yet from counting as one
        // in contact, which is a distance of 0.
        EXPECT_FLOAT_EQ(sphere->disToShape[side], 100000.0f);
    }
    EXPECT_TRUE(ColorEquals(sphere->color[0], colors::kCyan));
    EXPECT_TRUE(ColorEquals(sphere->color[1], colors::kMagenta));
}

// A hand outside takes the other hand's colour if that hand's stored distance is 0, and white
// otherwise; a hand inside sets none. The left hand is handled before the right. With the right
// hand inside, the left therefore still sees 100000 in the first frame and gives white, and sees 0
// in the second and gives magenta.
TEST_F(GuidanceSphereTest, ColoursCompareWithTheOtherHandsLastDistance) {
    // Each step: both hands placed (negative: not confident), one frame, the colour after it.
    struct Step {
        float left, right;
        glm::vec4 colour;
        float leftGuide, rightGuide;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const glm::vec4 grey{0.5f, 0.5f, 0.5f, 1.0f}; // the colour before any change
    const Case cases[] = {
        {"left inside, right outside: right compares with this frame's left",
         {{0.0f, 0.2f, colors::kCyan, 0.0f, 0.3f}}},
        {"right inside, left outside: left compares with last frame's right",
         {{0.1f, 0.0f, colors::kWhite, 0.4f, 0.0f}, {0.1f, 0.0f, colors::kMagenta, 0.4f, 0.0f}}},
        {"both inside: no colour is set", {{0.0f, 0.0f, grey, 0.0f, 0.0f}}},
        {"both outside: white", {{0.3f, 0.49f, colors::kWhite, 0.2f, 0.01f}}},
        {"an untracked left hand keeps its last distance",
         {{0.0f, 0.2f, colors::kCyan, 0.0f, 0.3f}, {-1.0f, 0.25f, colors::kCyan, 0.0f, 0.25f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case measured. A stored 0 left over would give the first frame
        // of the next case a hand colour instead of white.
        sphere->disToShape = {100000.0f, 100000.0f};
        SetColor(sphere->m_renderer, grey);
        for (const Step& s : c.steps) {
            // Distance 0: every bone at the centre.
            PlaceAt(kLeft, s.left == 0.0f ? -kSphereScale / 2 : std::max(s.left, 0.0f));
            PlaceAt(kRight, s.right == 0.0f ? -kSphereScale / 2 : s.right);
            if (s.left < 0.0f) SetConfident(kLeft, false);
            // Raised again in each step, so that a 0 afterwards was written by this very frame. An
            // inside hand leaves the value alone, because touch volume is raised by the enter
            // event.
            TouchSource(kRight).SetVolume(0.75f);
            explorer->Update();
            EXPECT_TRUE(ColorEquals(Colour(), s.colour));
            EXPECT_NEAR(Guide(kLeft).volume(), s.leftGuide, 1e-5f);
            EXPECT_NEAR(Guide(kRight).volume(), s.rightGuide, 1e-5f);
            EXPECT_FLOAT_EQ(TouchSource(kRight).volume(), s.right > 0.0f ? 0.0f : 0.75f) << "outside: touch silenced";
        }
        // Both hands write this one field and the right hand comes last, so its distance remains.
        EXPECT_NEAR(sphere->min_dis, c.steps.back().right, 1e-5f) << "the right hand's, when it is tracked";
    }
    EXPECT_FLOAT_EQ(sphere->disToShape[kLeft], 0.0f) << "untracked: the last value stays";
}

TEST_F(GuidanceSphereTest, MinDisHoldsTheLastTrackedHand) {
    PlaceAt(kLeft, 0.1f);
    PlaceAt(kRight, 0.3f);
    SetConfident(kRight, false);
    explorer->Update();
    EXPECT_NEAR(sphere->min_dis, 0.1f, 1e-5f);
    SetConfident(kLeft, false);
    explorer->Update();
    EXPECT_NEAR(sphere->min_dis, 0.1f, 1e-5f) << "neither tracked: the earlier value";
}

// No Update runs in this test: the trigger handlers set colour and touch volume by themselves, and
// a leaving hand picks the colour from the other hand's stored distance.
TEST_F(GuidanceSphereTest, EnterSetsTheHandsColourAndTouchVolume) {
    Enter(kRight, Hand_MiddleTip);
    EXPECT_TRUE(ColorEquals(Colour(), colors::kMagenta));
    EXPECT_FLOAT_EQ(TouchSource(kRight).volume(), 0.75f);
    Enter(kLeft, Hand_MiddleTip);
    EXPECT_TRUE(ColorEquals(Colour(), colors::kCyan));
    // The right hand's last distance is not 0 (100000 at start): white on the left's leave.
    Leave(kLeft, Hand_MiddleTip);
    EXPECT_FLOAT_EQ(TouchSource(kLeft).volume(), 0.0f);
    EXPECT_TRUE(ColorEquals(Colour(), colors::kWhite));
    // Written by hand in place of a measured frame, so that the right hand's leave finds the left
    // one in contact.
    sphere->disToShape[kLeft] = 0.0f;
    Leave(kRight, Hand_MiddleTip);
    EXPECT_TRUE(ColorEquals(Colour(), colors::kCyan)) << "the left hand is on the sphere";
    // A collider of no hand is ignored.
    GameObject& other = scene.CreateObject("Ball");
    explorer->OnTriggerEnter(other.AddComponent<SphereCollider>());
    EXPECT_TRUE(ColorEquals(Colour(), colors::kCyan));
}

// Multi_Guidance_Cube ---------------------------------------------------------------------

TEST_F(GuidanceFixture, MultiGuidanceCubePublishesTheRightHandAndPlaysNoGuidance) {
    Build("Multi_Guidance_Cube");
    auto& cube = dynamic_cast<Multi_Guidance_Cube&>(*explorer);
    // The pairs put the left hand nearer, then farther, then much nearer. With 0.05 and 0.7 the
    // result is 0.7, so the field is not the smaller of the two distances.
    for (auto [left, right] : {std::pair{0.1f, 0.3f}, std::pair{0.3f, 0.0f}, std::pair{0.05f, 0.7f}}) {
        PlaceAt(kLeft, left);
        PlaceAt(kRight, right == 0.0f ? -kCubeHalf : right);
        explorer->Update();
        EXPECT_NEAR(cube.min_dis, right, 1e-5f);
    }
    for (HandSide side : {kLeft, kRight}) {
        EXPECT_FALSE(Guide(side).isPlaying());
        EXPECT_FLOAT_EQ(Guide(side).volume(), 1.0f) << "left as the scene set it";
    }
}

// Multi_Guidance_Sphere -------------------------------------------------------------------

class MultiGuidanceSphereTest : public GuidanceFixture {
protected:
    void SetUp() override {
        Build("Multi_Guidance_Sphere");
        sphere = dynamic_cast<Multi_Guidance_Sphere*>(explorer);
    }
    /// Every probe of both hands `r` metres from the centre (the left hand's wrist at `leftWrist`).
    void Probes(float r, float leftWrist) {
        // The overrides follow the order of kSurfaceProbes, and the line that moves the wrist
        // changes the last entry, so the wrist must stay last in that list.
        std::vector<std::pair<int, glm::vec3>> left;
        for (int id : kSurfaceProbes) left.push_back({id, kSphereCentre + glm::vec3(-r, 0, 0)});
        // Placed straight below the centre, so its distance is exactly leftWrist, whatever r the
        // other probes use.
        left.back().second = kSphereCentre + glm::vec3(0, -leftWrist, 0);
        Pose(kLeft, kSphereCentre + glm::vec3(-r, 0, 0), left);
        Pose(kRight, kSphereCentre + glm::vec3(r, 0, 0));
    }
    Multi_Guidance_Sphere* sphere = nullptr;
};

TEST_F(MultiGuidanceSphereTest, SurfaceCheckOnBothHandsTurnsItYellow) {
    EXPECT_NEAR(sphere->scale, kSphereScale, 1e-6f);
    test::ExpectVecNear(sphere->center, kSphereCentre);
    struct Case {
        const char* name;
        float r;         // every probe this far from the centre
        float leftWrist; // but the left wrist this far
        bool holds;
    };
    // The radius is 0.15 m and the rows test a band of about 0.05 m to either side: 0.11 and 0.19
    // hold, 0.09 and 0.21 do not. The third row keeps all probes but one at 0.15, so a single
    // probe off the surface is enough to fail the check.
    const Case cases[] = {
        {"all probes at 0.11 m", 0.11f, 0.11f, true},
        {"all probes at 0.19 m", 0.19f, 0.19f, true},
        {"one wrist at 0.21 m", 0.15f, 0.21f, false},
        {"all probes at 0.09 m", 0.09f, 0.09f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame that holds stops both touch sources, so they are started again for each row;
        // otherwise a later row could not show that they are left playing.
        for (HandSide side : {kLeft, kRight}) TouchSource(side).Play();
        SetColor(sphere->m_renderer, colors::kWhite);
        Probes(c.r, c.leftWrist);
        explorer->Update();
        // Nothing in the loop stops the check sound, so the third row also shows that Update ends
        // what the second row began.
        EXPECT_EQ(Source(names::kDiagCheck).isPlaying(), c.holds);
        EXPECT_EQ(TouchSource(kLeft).isPlaying(), !c.holds);
        EXPECT_EQ(TouchSource(kRight).isPlaying(), !c.holds);
        EXPECT_TRUE(ColorEquals(Colour(), c.holds ? colors::kYellow : colors::kWhite));
    }
}

TEST_F(MultiGuidanceSphereTest, NearLawGuidanceStoppedForATouchingHand) {
    Enter(kLeft, Hand_Index2);
    PlaceAt(kLeft, 0.1f);
    PlaceAt(kRight, 0.2f);
    explorer->Update();
    EXPECT_FALSE(Guide(kLeft).isPlaying()) << "started, then stopped: a left bone is inside";
    // The volume is still written for the stopped hand: 0.5 - 0.1 = 0.4. The free right hand also
    // follows the near law, 0.5 - 0.2 = 0.3.
    EXPECT_NEAR(Guide(kLeft).volume(), 0.4f, 1e-5f);
    EXPECT_TRUE(Guide(kRight).isPlaying());
    EXPECT_NEAR(Guide(kRight).volume(), 0.3f, 1e-5f);
    EXPECT_NEAR(sphere->min_dis, 0.2f, 1e-5f) << "the right hand's";
    // The exit only clears the flag; it takes the following Update to start the guidance again.
    Leave(kLeft, Hand_Index2);
    explorer->Update();
    EXPECT_TRUE(Guide(kLeft).isPlaying()) << "started again once the hand no longer touches";
}

} // namespace
} // namespace sonotouch
