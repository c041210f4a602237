/*
 * Tests how a cube explorer turns hand contacts and index-tip positions into tones, a check sound
 * and a colour. The fixture builds a hand rig, the audio sources and the cube before the scene
 * starts, since the explorer binds its sources during start. Contact events go straight to the
 * trigger handlers, while a pose takes effect when Frame() runs the explorer's Update(). Both
 * paths write the same sources and the same colour, so the order of events and frames decides what
 * a test sees. A bare fixture at the end covers a start that stops halfway.
 */
#include "explorers/ExplorerFixture.h"

#include "core/Colors.h"
#include "explorers/primitive/Baseline_Cube.h"
#include "explorers/common/CubeCorners.h"
#include "explorers/common/DiagonalCheck.h"
#include "platform/scene/CapsuleCollider.h"

namespace sonotouch {
namespace {

using testing::ExplorerFixture;

/// A 0.2 m cube at (0, 1.1, 0.4) with the baseline explorer, started.
class BaselineCubeTest : public ExplorerFixture {
protected:
    void SetUp() override {
        BuildRig();
        // Start looks these three up by name and ends at a missing one, so they have to exist
        // before StartScene().
        for (const char* n : {names::kDiagCheck, names::kTriggerLeft, names::kTriggerRight}) AddSource(n);
        cube = &scene.CreateObject("Cube");
        cube->transform().SetLocal({0, 1.1f, 0.4f}, glm::quat(1, 0, 0, 0), glm::vec3(0.2f));
        cube->AddComponent<Renderer>();
        cube->AddComponent<BoxCollider>();
        explorer = &cube->AddComponent<Baseline_Cube>();
        engine.StartScene();
        // Start failures are collected by the engine, not thrown. The message is built only when
        // the assertion fails, so failures()[0] is not read from an empty list.
        ASSERT_TRUE(engine.failures().empty()) << engine.failures()[0].cause;
    }
    void Enter(HandSide side, int bone) { explorer->OnTriggerEnter(Capsule(side, bone)); }
    void Leave(HandSide side, int bone) { explorer->OnTriggerExit(Capsule(side, bone)); }
    bool Playing(const char* name) { return Source(name).isPlaying(); }
    /// Index tips at corners (moved `offset` metres outward along the diagonal).
    void PointAt(int leftCorner, int rightCorner, float offset) {
        // Must match the position given in SetUp(). Moving along the unit vector from the centre
        // puts the tip exactly `offset` from its corner: 0.02 shifts each coordinate by about
        // 0.0115.
        const glm::vec3 c(0, 1.1f, 0.4f);
        auto at = [&](int k) {
            const glm::vec3 v = explorer->vertices[static_cast<size_t>(k)];
            return v + glm::normalize(v - c) * offset;
        };
        Pose(kLeft, {-5, 0, 0}, {{Hand_IndexTip, at(leftCorner)}});
        Pose(kRight, {5, 0, 0}, {{Hand_IndexTip, at(rightCorner)}});
    }
    void Frame() { explorer->Update(); }

    GameObject* cube = nullptr;
    Baseline_Cube* explorer = nullptr;
};

TEST_F(BaselineCubeTest, CornersFollowTheDiagonalOrder) {
    ASSERT_EQ(explorer->vertices.size(), 8u);
    const glm::vec3 c(0, 1.1f, 0.4f);
    for (size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const glm::vec3 expected = c + kDiagonalCornerSigns[k] * 0.1f;
        EXPECT_NEAR(glm::length(explorer->vertices[k] - expected), 0.0f, 1e-6f);
    }
    // Opposite corners add up to twice the centre, for example 1.0 + 1.2 = 2 * 1.1 in y.
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(glm::length(explorer->vertices[k] + explorer->vertices[k + 4] - 2.0f * c), 0.0f, 1e-6f)
            << "corners k and k + 4 are ends of a space diagonal";
    }
    EXPECT_TRUE(cube->GetComponent<BoxCollider>()->isTrigger);
    ASSERT_NE(Source(names::kTriggerLeft).clip, nullptr);
    EXPECT_EQ(Source(names::kTriggerLeft).clip->name(), "A440");
    EXPECT_EQ(Source(names::kTriggerRight).clip->name(), "A880");
    EXPECT_EQ(explorer->pitch_trigger[kLeft].value(), 440.0f);
    EXPECT_EQ(explorer->pitch_trigger[kRight].value(), 569.0f) << "on the stream named A880";
    EXPECT_FALSE(Playing(names::kTriggerLeft)) << "streams are not started";
}

TEST_F(BaselineCubeTest, DiagonalCheckHoldsOnOppositeCornersOnly) {
    struct Case {
        const char* name;
        int left;
        int right;
        float offset;
        bool holds;
    };
    // The check needs both tips near corners whose indices differ by 4, whichever hand has the
    // lower one. The distance cases stay 1 mm either side of 3 cm, so rounding in the corner
    // positions cannot decide them.
    const Case cases[] = {
        {"0 and 4", 0, 4, 0.02f, true},         {"3 and 7", 3, 7, 0.02f, true},
        {"1 and 5", 1, 5, 0.02f, true},         {"4 and 0 swapped", 4, 0, 0.02f, true},
        {"0 and 6 share an edge", 0, 6, 0.02f, false},
        {"same corner", 2, 2, 0.02f, false},    {"just within 3 cm", 0, 4, 0.029f, true},
        {"too far", 0, 4, 0.031f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so a 1 can only come from this frame, even if the sound still plays
        // from the case before.
        Source(names::kDiagCheck).startsThisFrame = 0;
        PointAt(c.left, c.right, c.offset);
        Frame();
        EXPECT_EQ(Source(names::kDiagCheck).startsThisFrame, c.holds ? 1 : 0);
    }
}

TEST(DiagonalCheck, ExactThresholdAndTiesAreStrict) {
    // Corners without a role here sit far away so that they cannot be the nearest one.
    std::vector<glm::vec3> v(8, glm::vec3(100.0f));
    v[2] = {0, 0, 0};
    v[6] = {0, 2, 0};
    v[0] = {5, 0, 0};
    v[4] = {5.03f, 0, 0};
    // A tip equally far from corners 2 and 6 takes corner 2.
    EXPECT_EQ(NearestCornerOf({0, 1, 0}, v).index, 2);
    // Distances are widened to double before the comparison: the float just above 0.03 does not
    // hold, while 0.03f itself (0.0299999993) does.
    auto holds = [](float left, float right) {
        return DiagonalHolds({NearestCorner{0, left}, NearestCorner{4, right}}, 0.03);
    };
    // Both arguments are float, which steps one float up to about 0.0300000012. With a double 1.0
    // the step would be a double one and round back to 0.03f in the call.
    EXPECT_FALSE(holds(std::nextafter(0.03f, 1.0f), 0.01f));
    EXPECT_FALSE(holds(0.01f, std::nextafter(0.03f, 1.0f)));
    EXPECT_TRUE(holds(0.03f, 0.01f));
    EXPECT_TRUE(holds(0.0299f, 0.0299f));
    EXPECT_THROW(NearestCornerOf({}, std::vector<glm::vec3>(7)), IndexError);
}

TEST_F(BaselineCubeTest, HoldingDiagonalStopsTonesPlaysCheckAndTurnsYellow) {
    Enter(kLeft, Hand_Index1);
    Enter(kRight, Hand_Index1);
    ASSERT_TRUE(Playing(names::kTriggerLeft));
    PointAt(0, 4, 0.02f);
    Frame();
    EXPECT_FALSE(Playing(names::kTriggerLeft));
    EXPECT_FALSE(Playing(names::kTriggerRight));
    EXPECT_TRUE(Playing(names::kDiagCheck));
    EXPECT_TRUE(ColorEquals(Colour(*cube), colors::kYellow));

    // A frame without confidence changes nothing, not even the check sound.
    SetConfident(kRight, false);
    PointAt(0, 6, 0.02f);
    // Posing sets the hand's confidence anew, so it has to be taken away again after PointAt() for
    // the frame to be skipped.
    SetConfident(kRight, false);
    Frame();
    EXPECT_TRUE(Playing(names::kDiagCheck));

    SetConfident(kRight, true);
    Frame();
    EXPECT_FALSE(Playing(names::kDiagCheck)) << "stopped in the first ready frame without the diagonal";
    EXPECT_TRUE(ColorEquals(Colour(*cube), colors::kYellow)) << "the colour stays until an event";
}

TEST_F(BaselineCubeTest, StayingFlagsKeepTheToneUntilTheLastBoneLeaves) {
    Enter(kRight, Hand_IndexTip);
    // The colour follows the hand that entered last, hence blue although the right tone plays too.
    for (int b : {Hand_Index1, Hand_Index2, Hand_Index3}) Enter(kLeft, b);
    EXPECT_TRUE(ColorEquals(Colour(*cube), colors::kBlue));
    Leave(kLeft, Hand_Index1);
    EXPECT_TRUE(Playing(names::kTriggerLeft));
    EXPECT_TRUE(ColorEquals(Colour(*cube), colors::kBlue)) << "colour unchanged while bones stay";
    Leave(kLeft, Hand_Index2);
    Leave(kLeft, Hand_Index3);
    EXPECT_FALSE(Playing(names::kTriggerLeft));
    EXPECT_TRUE(ColorEquals(Colour(*cube), colors::kRed)) << "the right tone still plays";
    Leave(kRight, Hand_IndexTip);
    EXPECT_TRUE(ColorEquals(Colour(*cube), colors::kWhite));
}

TEST_F(BaselineCubeTest, RepeatedEnterDoesNotRestartAndRecolours) {
    Enter(kRight, Hand_Thumb1);
    AudioSource& right = Source(names::kTriggerRight);
    const int starts = right.startsThisFrame;
    Enter(kLeft, Hand_Thumb1);
    // A second bone finds the tone already playing, so only the colour changes, from the left
    // hand's blue back to red.
    Enter(kRight, Hand_Thumb2);
    EXPECT_EQ(right.startsThisFrame, starts) << "no start while playing";
    EXPECT_TRUE(ColorEquals(Colour(*cube), colors::kRed));
}

TEST_F(BaselineCubeTest, NewBoneDuringHeldCheckRestartsUntilNextFrame) {
    PointAt(3, 7, 0.015f);
    Frame();
    ASSERT_TRUE(Playing(names::kDiagCheck));
    // The event acts at once without looking at the check. The next Update() finds the tips still
    // on the diagonal and silences the tone again.
    Enter(kLeft, Hand_Pinky1);
    EXPECT_TRUE(Playing(names::kTriggerLeft));
    EXPECT_TRUE(ColorEquals(Colour(*cube), colors::kBlue));
    Frame();
    EXPECT_FALSE(Playing(names::kTriggerLeft));
    EXPECT_TRUE(ColorEquals(Colour(*cube), colors::kYellow));
    // After the check a leave only clears the flag: the hand stays silent and the colour stays.
    Leave(kLeft, Hand_Pinky1);
    EXPECT_TRUE(ColorEquals(Colour(*cube), colors::kYellow));
}

TEST_F(BaselineCubeTest, OtherCollidersAreIgnoredAndBadNamesFail) {
    GameObject& stick = scene.CreateObject("Stick");
    Collider& plain = stick.AddComponent<BoxCollider>();
    explorer->OnTriggerEnter(plain);
    EXPECT_FALSE(Playing(names::kTriggerLeft));
    // The suffix leaves a name that carries the collider marker but no valid bone, so the
    // conversion throws before a tone starts.
    GameObject& copy = handObjects[kLeft]->AddChild("Hand_Index3_CapsuleCollider (1)");
    Collider& bad = copy.AddComponent<CapsuleCollider>();
    EXPECT_THROW(explorer->OnTriggerEnter(bad), FormatError);
    EXPECT_FALSE(Playing(names::kTriggerLeft));
}

// BaselineCubeTest cannot serve here because its SetUp() asserts that start succeeds.
class BaselineCubeStartTest : public ExplorerFixture {};

// Leaves out the right source to pin the order of start: the left source is bound before the right
// one, and the corners are computed after both.
TEST_F(BaselineCubeStartTest, MissingSourceEndsStartAfterEarlierFields) {
    BuildRig();
    AddSource(names::kDiagCheck);
    AddSource(names::kTriggerLeft);
    GameObject& cube = scene.CreateObject("Cube");
    cube.AddComponent<Renderer>();
    cube.AddComponent<BoxCollider>();
    auto& explorer = cube.AddComponent<Baseline_Cube>();
    engine.StartScene();
    ASSERT_EQ(engine.failures().size(), 1u);
    EXPECT_NE(engine.failures()[0].cause.find("Audio_trigger_right"), std::string::npos);
    EXPECT_TRUE(explorer.audio_trigger_left);
    EXPECT_FALSE(explorer.audio_trigger_right);
    EXPECT_TRUE(explorer.vertices.empty());
    // Trigger events now fail at the unset source, every time, without touching the flags.
    EXPECT_THROW(explorer.OnTriggerEnter(Capsule(kRight, Hand_IndexTip)), NullReferenceError);
    EXPECT_EQ(explorer.m_isStaying_r[Hand_IndexTip], 1.0f) << "the flag was set before the failing call";
}

} // namespace
} // namespace sonotouch
