// The per-hand shared pieces: per-hand touch, enter/exit sounds, pinch colour.
#include "explorers/common/EnterExitSounds.h"
#include "explorers/common/PerHandTouch.h"
#include "explorers/common/PinchColour.h"

#include "TestSupport.h"
#include "core/Colors.h"
#include "explorers/ExplorerFixture.h"

namespace sonotouch {
namespace {

/// A shape, two touch sources, enter and exit sounds and two flags, seen from one hand.
class HandPiecesTest : public testing::ExplorerFixture, public ::testing::WithParamInterface<HandSide> {
protected:
    // BuildRig() comes first because the pinch tests below read the hand objects it places in the
    // fixture. The raw pointers stay with the test for its assertions, while the Refs are what the
    // pieces under test work through.
    void SetUp() override {
        BuildRig();
        GameObject& shape = scene.CreateObject("Shape");
        renderer = &shape.AddComponent<Renderer>();
        renderer->material->color = kScene;
        rendererRef = renderer;
        for (HandSide h : {kLeft, kRight}) {
            sources[h] = &AddSource(h == kLeft ? "Left" : "Right");
            sourceRefs[h] = sources[h];
        }
        enter = &AddSource("Enter");
        exit = &AddSource("Exit");
        enterRef = enter;
        exitRef = exit;
    }
    // Builds a fresh piece on each call. Nothing is lost between two calls, since the piece only
    // points at the fixture's flags, Refs and renderer: an Enter through one object and a Leave
    // through the next act on the same state.
    PerHandTouch Touch(bool repeatGuard) {
        return {.flags = {&flags[kLeft], &flags[kRight]},
                .sources = {&sourceRefs[kLeft], &sourceRefs[kRight]},
                .renderer = &rendererRef,
                .repeatGuard = repeatGuard};
    }
    // Shares the flags and the renderer with Touch(), so a test that uses both pieces has to reset
    // the flags in between. The per-hand sources are not passed on.
    EnterExitSounds Sounds() {
        return {.flags = {&flags[kLeft], &flags[kRight]}, .enter = &enterRef, .exit = &exitRef, .renderer = &rendererRef};
    }
    glm::vec4 Colour() const { return renderer->material->color; }
    void ExpectColour(glm::vec4 c) const {
        EXPECT_TRUE(ColorEquals(Colour(), c)) << Colour().x << " " << Colour().y << " " << Colour().z;
    }

    // A grey that no piece paints, so a shape that still has it shows that no output reached the
    // renderer.
    static constexpr glm::vec4 kScene{0.5f, 0.5f, 0.5f, 1.0f};
    Renderer* renderer = nullptr;
    Ref<Renderer> rendererRef{"m_renderer"};
    HandPair<AudioSource*> sources{};
    // Kept apart from the raw pointers above, so that a test can set one Ref to null and still
    // look at the source itself.
    HandPair<Ref<AudioSource>> sourceRefs{Ref<AudioSource>("left"), Ref<AudioSource>("right")};
    AudioSource* enter = nullptr;
    AudioSource* exit = nullptr;
    Ref<AudioSource> enterRef{"audio_enter"};
    Ref<AudioSource> exitRef{"audio_exit"};
    HandPair<bool> flags{};
};

// Indexed by HandSide: blue for the left hand, green for the right one.
const HandPair<glm::vec4> kHandColour = {colors::kBlue, colors::kGreen};

TEST_P(HandPiecesTest, PerHandTouchFirstLeaveSilencesTheHand) {
    const HandSide h = GetParam();
    const HandSide other = Other(h);
    // Enter() takes the number of the hand, not of a bone, so this piece cannot tell which bones
    // are inside.
    Touch(true).Enter(Number(h));
    ExpectColour(kHandColour[h]);
    EXPECT_TRUE(flags[h]);
    EXPECT_FALSE(flags[other]);
    EXPECT_TRUE(sources[h]->isPlaying());
    // A second bone of the hand changes nothing: not the colour, not the start count.
    SetColor(rendererRef, colors::kMagenta);
    // Magenta is a marker: a repaint would bring back the hand colour, and a restart would raise
    // the start count to 2.
    Touch(true).Enter(Number(h));
    EXPECT_EQ(sources[h]->startsThisFrame, 1);
    ExpectColour(colors::kMagenta);
    // The first leave stops the tone though another bone may still be inside.
    Touch(true).Leave(Number(h));
    EXPECT_FALSE(flags[h]);
    EXPECT_FALSE(sources[h]->isPlaying());
    // White, because the other hand's flag was never set and this hand's flag has just been
    // cleared.
    ExpectColour(colors::kWhite);
    EXPECT_FALSE(sources[other]->isPlaying());
}

TEST_P(HandPiecesTest, PerHandTouchWithoutGuardStartsEveryEnter) {
    const HandSide h = GetParam();
    Touch(false).Enter(Number(h));
    Touch(false).Enter(Number(h));
    // No frame passes within the test, so startsThisFrame adds up the starts of both calls,
    // including the one on a source that already plays.
    EXPECT_EQ(sources[h]->startsThisFrame, 2) << "every enter issues a start";
    Touch(false).Leave(Number(h));
    EXPECT_FALSE(sources[h]->isPlaying()) << "one leave stops it";
}

// Runs both pieces through the same cases, since each must derive the colour after a leave from
// the two flags and not from the colour that was there before.
TEST_P(HandPiecesTest, ColourAfterLeaveFollowsTheFlagsLeftFirst) {
    const HandSide h = GetParam();
    const HandSide other = Other(h);
    struct Case {
        const char* name;
        bool otherFlag;
        glm::vec4 expected;
    };
    // The left flag wins over the right one; without flags the shape is white.
    const Case cases[] = {
        {"other hand inside", true, kHandColour[other]},
        {"nobody inside", false, colors::kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flags = {};
        // The other hand's flag is written directly, without an Enter, so its source never starts.
        // The colour after the leave can then come only from the flag.
        flags[other] = c.otherFlag;
        Touch(true).Enter(Number(h));
        Touch(true).Leave(Number(h));
        ExpectColour(c.expected);
        // The first piece has changed the flags; setting them again gives the second piece the
        // same start.
        flags = {};
        flags[other] = c.otherFlag;
        Sounds().Enter(Number(h));
        Sounds().Leave(Number(h));
        ExpectColour(c.expected);
    }
    // A leave clears the flag of its own hand, so both flags can't be set after one. The case
    // where left wins over right is therefore put to the colour function directly.
    bool left = true, right = true;
    EXPECT_TRUE(ColorEquals(PerHandFlagColour({&left, &right}), colors::kBlue));
}

TEST_P(HandPiecesTest, EnterExitSoundsStartEveryTime) {
    const HandSide h = GetParam();
    Sounds().Enter(Number(h));
    // A repeated enter of the same hand starts the sound again, unlike PerHandTouch with its
    // repeat guard.
    Sounds().Enter(Number(h));
    ExpectColour(kHandColour[h]);
    EXPECT_TRUE(flags[h]);
    EXPECT_EQ(enter->startsThisFrame, 2) << "no is-playing test";
    EXPECT_EQ(exit->startsThisFrame, 0);
    Sounds().Leave(Number(h));
    // The second leave finds the flag already cleared and still starts the exit sound, which gives
    // the count of 2 below.
    Sounds().Leave(Number(h));
    EXPECT_FALSE(flags[h]);
    EXPECT_EQ(exit->startsThisFrame, 2);
    ExpectColour(colors::kWhite);
    EXPECT_FALSE(sources[h]->isPlaying()) << "touch sources are not these pieces' business";
}

// Separates two kinds of number: -1 stands for a collider that is no hand and is passed over
// silently, while 2 and -2 raise a logic_error that names the value.
TEST_P(HandPiecesTest, OtherCollidersAreIgnoredAndBadSidesAreOurBug) {
    const HandSide h = GetParam();
    Touch(true).Enter(-1);
    Touch(true).Leave(-1);
    Sounds().Enter(-1);
    Sounds().Leave(-1);
    ExpectColour(kScene);
    // Start counts do not go below zero, so a sum of 0 proves that none of the three sources was
    // started.
    EXPECT_EQ(enter->startsThisFrame + exit->startsThisFrame + sources[h]->startsThisFrame, 0);
    EXPECT_EQ(test::MessageOf<std::logic_error>([&] { Touch(true).Enter(2); }), "HandSideOf(): hand side 2");
    EXPECT_EQ(test::MessageOf<std::logic_error>([&] { Sounds().Leave(-2); }), "HandSideOf(): hand side -2");
    EXPECT_FALSE(flags[h]);
}

// Fixes the order inside Enter(): flag, colour, then the start. With a null source the start
// throws, and the first two effects remain.
TEST_P(HandPiecesTest, UnsetSourceFailsAfterTheFlag) {
    const HandSide h = GetParam();
    sourceRefs[h] = nullptr;
    EXPECT_THROW(Touch(true).Enter(Number(h)), NullReferenceError);
    EXPECT_TRUE(flags[h]) << "the flag is set before the start";
    ExpectColour(kHandColour[h]);
}

// The suffix Left or Right in the test name tells which hand failed.
INSTANTIATE_TEST_SUITE_P(Hands, HandPiecesTest, ::testing::Values(kLeft, kRight),
                         [](const auto& p) { return p.param == kLeft ? "Left" : "Right"; });

/// The pinch colour rule over both hands' middle fingers and the current colour.
class PinchColourTest : public HandPiecesTest {};

// Runs once and sets both hands itself. It is a TEST_F on a fixture with a parameter interface, so
// GetParam() must not be called here.
TEST_F(PinchColourTest, RuleTable) {
    struct Case {
        const char* name;
        bool leftPinch;
        bool rightPinch;
        glm::vec4 before;
        glm::vec4 after;
    };
    // A left pinch keeps the colour whatever the right hand does, and a right pinch alone paints
    // yellow. With no pinch, yellow and red turn white and other colours stay. The last two rows
    // bound the comparison: 5e-6 more green still counts as yellow, while (1, 1, 0) is too far
    // from kYellow.
    const Case cases[] = {
        {"right pinch paints yellow", false, true, colors::kBlue, colors::kYellow},
        {"left pinch holds", true, true, colors::kRed, colors::kRed},
        {"left pinch holds red", true, false, colors::kRed, colors::kRed},
        {"no pinch clears yellow", false, false, colors::kYellow, colors::kWhite},
        {"no pinch clears red", false, false, colors::kRed, colors::kWhite},
        {"no pinch keeps blue", false, false, colors::kBlue, colors::kBlue},
        {"no pinch keeps green", false, false, colors::kGreen, colors::kGreen},
        {"nearly yellow counts as yellow", false, false, colors::kYellow + glm::vec4(0, 5e-6f, 0, 0), colors::kWhite},
        {"(1, 1, 0) is not yellow", false, false, glm::vec4(1, 1, 0, 1), glm::vec4(1, 1, 0, 1)},
    };
    HandPair<TrackedHand*> hand{handObjects[kLeft]->GetComponent<TrackedHand>(),
                                     handObjects[kRight]->GetComponent<TrackedHand>()};
    const HandArray hands{hand[kLeft], hand[kRight]};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the pinches of the row before, as the hands live through the whole loop.
        hand[kLeft]->pinch = {};
        hand[kRight]->pinch = {};
        hand[kLeft]->pinch[kMiddleFinger] = c.leftPinch;
        hand[kRight]->pinch[kMiddleFinger] = c.rightPinch;
        // Other fingers never count.
        hand[kLeft]->pinch[kIndexFinger] = true;
        // The rule reads the current colour, so each row has to set its own instead of inheriting
        // the result of the last one.
        SetColor(rendererRef, c.before);
        PinchColour{}.Run(hands, rendererRef);
        ExpectColour(c.after);
    }
}

} // namespace
} // namespace sonotouch
