/*
 * Exercises the path from a motion's JSON text to what a frame sees of it: the text is written to
 * a temporary file, LoadMotion turns it into a MotionFile, and SampleHand and KeysDown answer for
 * one hand at a time and for one frame at a frame rate. Malformed input is checked by comparing
 * the complete error message, so the wording and the pointer to the field are part of the
 * contract. Other tests build a MotionFile in memory and so skip the loader's checks and
 * carry-over. The last fixture samples the motions kept in the source tree and measures the hands'
 * bone capsules against a fixed cube.
 */
#include "runtime/motion/Motion.h"
#include "runtime/motion/MotionSource.h"

#include "TestSupport.h"

#include "platform/base/Errors.h"
#include "platform/hands/HandModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace sonotouch {
namespace {

// Absolute tolerance. For positions, which are in metres, it is a hundredth of a millimetre.
constexpr float kTol = 1e-5f;

void ExpectNearVec(glm::vec3 a, glm::vec3 b, float tol = kTol) { test::ExpectVecNear(a, b, tol); }

// Writes a motion file into the test's temporary folder and returns its path.
std::string WriteMotion(const std::string& name, const std::string& text) {
    // Per process: several build folders may test at once.
    const std::string path = (std::filesystem::path(::testing::TempDir()) / ("sonotouch-" + std::to_string(::getpid()) + "-" + name)).string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is returned. A named stream would still be open at the return. Opening
    // also truncates, so a test may reuse one name for many texts, and binary mode keeps line ends
    // as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Turns the outcome of a load into one comparable string: the InputError's text, or a fixed marker
// when loading succeeds. Other exception types are not caught, so they fail the test instead of
// passing for a message.
std::string LoadError(const std::string& path) {
    try {
        LoadMotion(path);
    } catch (const InputError& e) {
        return e.what();
    }
    return "(no error)";
}

// Covers each optional field once given and once left out, so that both the parsed value and the
// default or carried-over value are seen.
TEST(LoadMotion, ReadsTheDocumentedExample) {
    const std::string path = WriteMotion("example.json", R"({"duration": 4.0,
     "left":  [{"t": 0.0, "wrist": [-0.3, 1.1, 0.2], "rotation": [0, 0, 0], "curl": 0.1},
               {"t": 1.5, "wrist": [-0.05, 1.15, 0.35],
                "bones": {"Hand_IndexTip": [-0.02, 1.16, 0.38]}}],
     "right": [{"t": 0.0, "wrist": [0.3, 1.1, 0.2], "confident": false, "pinch": ["index", "thumb"]}],
     "events": [{"t": 1.0, "key": "space"}]})");
    const MotionFile m = LoadMotion(path);
    // The given duration wins although the last keyframe is at 1.5 s and the last event at 1 s.
    EXPECT_DOUBLE_EQ(m.duration, 4.0);
    ASSERT_EQ(m.hands[0].size(), 2u);
    ASSERT_EQ(m.hands[1].size(), 1u);
    const MotionKeyframe& second = m.hands[0][1];
    EXPECT_DOUBLE_EQ(second.t, 1.5);
    ExpectNearVec(second.wrist, {-0.05f, 1.15f, 0.35f});
    EXPECT_NEAR(second.curl, 0.1f, kTol); // carried over
    // 20 is the index of Hand_IndexTip in the bone arrays. The JSON speaks of bones by name, while
    // the loaded map is keyed by number.
    ASSERT_EQ(second.bones.count(20), 1u);
    ExpectNearVec(second.bones.at(20), {-0.02f, 1.16f, 0.38f});
    // Left out in the file, so this is the default. The same holds for initialised on the right
    // hand below.
    EXPECT_TRUE(second.confident);
    // An override reaches forward in time but not back: the bone given at 1.5 s must not show up
    // in the keyframe at 0 s.
    EXPECT_TRUE(m.hands[0][0].bones.empty());
    const MotionKeyframe& right = m.hands[1][0];
    EXPECT_FALSE(right.confident);
    EXPECT_TRUE(right.initialised);
    // Pinch flags are stored by finger, thumb 0, index 1, middle 2, whatever the order in the
    // file, which lists index before thumb.
    EXPECT_TRUE(right.pinch[0]);
    EXPECT_TRUE(right.pinch[1]);
    EXPECT_FALSE(right.pinch[2]);
    ASSERT_EQ(m.events.size(), 1u);
    EXPECT_EQ(m.events[0].key, "space");
    EXPECT_DOUBLE_EQ(m.events[0].t, 1.0);
}

// Without a duration the latest time in the file counts, whether it belongs to a hand or to an
// event: here max(2.5, 3.25) = 3.25.
TEST(LoadMotion, DurationDefaultsToTheLastKeyframeOrEvent) {
    const MotionFile m = LoadMotion(WriteMotion("noduration.json", R"({
        "left": [{"t": 0, "wrist": [0, 1, 0]}, {"t": 2.5, "wrist": [0, 1, 0]}],
        "events": [{"t": 3.25, "key": "space"}]})"));
    EXPECT_DOUBLE_EQ(m.duration, 3.25);
}

// A macro and not a constant, because the expected messages below are joined from adjacent string
// literals at compile time.
#define KEYS                                                                                                   \
    "a key name (\"space\", \"a\" to \"z\", \"0\" to \"9\", \"return\", \"escape\", \"tab\", \"backspace\", \"up\", \"down\", " \
    "\"left\" or \"right\"), spelt exactly"

// Each row breaks one rule and states the complete message. The place is given as a JSON Pointer,
// so list items appear by index and a slash inside a key is written ~1: the key a/b becomes /a~1b.
// Changing a message in the loader means changing its row here.
TEST(LoadMotion, EachMalformedFieldNamesItsPointerAndWhatWasExpected) {
    struct Case {
        const char* name;
        const char* json;
        const char* message; // after "<path>: "
    };
    // Several rows guard against values that a lenient reader would accept: numbers given as text,
    // true for a curl, 1e300 which does not fit a float, and repeated keys, of which many JSON
    // readers silently keep one. For times in order, 1.5 followed by 1 must name the second
    // keyframe and the bound 1.5; an equal time is allowed, which a jump needs.
    const Case cases[] = {
        {"root not an object", "[1]", "/: expected an object with \"left\", \"right\", \"events\" and \"duration\""},
        {"unknown top key", R"({"lefft": []})",
         "/lefft: expected one of duration, left, right, events (unknown key)"},
        {"key with a slash is escaped", R"({"a/b": 1})", "/a~1b: expected one of duration, left, right, events (unknown key)"},
        {"hand not a list", R"({"left": {"t": 0}})", "/left: expected a list of keyframes"},
        {"keyframe not an object", R"({"right": [3]})", "/right/0: expected a keyframe object"},
        {"unknown keyframe key", R"({"left": [{"t": 0, "wirst": [0, 1, 0]}]})",
         "/left/0/wirst: expected one of t, wrist, rotation, curl, bones, confident, initialised, pinch (unknown key)"},
        {"missing t", R"({"right": [{"wrist": [0, 1, 0]}]})", "/right/0/t: expected a time in seconds (missing)"},
        {"negative t", R"({"left": [{"t": -1, "wrist": [0, 1, 0]}]})",
         "/left/0/t: expected a time in seconds from 0 to 1000000"},
        {"t as text", R"({"left": [{"t": "0", "wrist": [0, 1, 0]}]})",
         "/left/0/t: expected a time in seconds from 0 to 1000000"},
        {"huge t", R"({"left": [{"t": 1e300, "wrist": [0, 1, 0]}]})",
         "/left/0/t: expected a time in seconds from 0 to 1000000"},
        {"t going back", R"({"left": [{"t": 1.5, "wrist": [0, 1, 0]}, {"t": 1}]})",
         "/left/1/t: expected a time of at least 1.5 (keyframes in time order)"},
        {"first keyframe without wrist", R"({"left": [{"t": 0}]})",
         "/left/0/wrist: expected 3 numbers (the first keyframe of a hand needs a wrist)"},
        {"wrist of two numbers", R"({"left": [{"t": 0, "wrist": [0, 1, 0]}, {"t": 1, "wrist": [0, 1]}]})",
         "/left/1/wrist: expected 3 numbers from -10000 to 10000"},
        {"wrist with text", R"({"left": [{"t": 0, "wrist": [0, "1", 0]}]})",
         "/left/0/wrist: expected 3 numbers from -10000 to 10000"},
        {"wrist far beyond float range", R"({"left": [{"t": 0, "wrist": [0, 1e300, 0]}]})",
         "/left/0/wrist: expected 3 numbers from -10000 to 10000"},
        {"rotation not a list", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "rotation": 90}]})",
         "/left/0/rotation: expected 3 numbers from -10000 to 10000"},
        {"curl above one", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "curl": 1.5}]})",
         "/left/0/curl: expected a number from 0 to 1"},
        {"curl as bool", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "curl": true}]})",
         "/left/0/curl: expected a number from 0 to 1"},
        {"bones not an object", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "bones": [1, 2, 3]}]})",
         "/left/0/bones: expected an object of bone names and positions"},
        {"unknown bone", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "bones": {"Hand_Foo": [0, 1, 0]}}]})",
         "/left/0/bones/Hand_Foo: expected a bone name (\"Hand_WristRoot\", \"Hand_ForearmStub\", \"Hand_Thumb0\", "
         "\"Hand_Thumb1\", \"Hand_Thumb2\", \"Hand_Thumb3\", \"Hand_Index1\", \"Hand_Index2\", \"Hand_Index3\", "
         "\"Hand_Middle1\", \"Hand_Middle2\", \"Hand_Middle3\", \"Hand_Ring1\", \"Hand_Ring2\", \"Hand_Ring3\", "
         "\"Hand_Pinky0\", \"Hand_Pinky1\", \"Hand_Pinky2\", \"Hand_Pinky3\", \"Hand_ThumbTip\", \"Hand_IndexTip\", "
         "\"Hand_MiddleTip\", \"Hand_RingTip\" or \"Hand_PinkyTip\"), spelt exactly (unknown bone)"},
        {"bone of the wrong case", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "bones": {"hand_indextip": [0, 1, 0]}}]})",
         "/left/0/bones/hand_indextip: expected a bone name (\"Hand_WristRoot\", \"Hand_ForearmStub\", \"Hand_Thumb0\", "
         "\"Hand_Thumb1\", \"Hand_Thumb2\", \"Hand_Thumb3\", \"Hand_Index1\", \"Hand_Index2\", \"Hand_Index3\", "
         "\"Hand_Middle1\", \"Hand_Middle2\", \"Hand_Middle3\", \"Hand_Ring1\", \"Hand_Ring2\", \"Hand_Ring3\", "
         "\"Hand_Pinky0\", \"Hand_Pinky1\", \"Hand_Pinky2\", \"Hand_Pinky3\", \"Hand_ThumbTip\", \"Hand_IndexTip\", "
         "\"Hand_MiddleTip\", \"Hand_RingTip\" or \"Hand_PinkyTip\"), spelt exactly (unknown bone)"},
        {"bone position short", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "bones": {"Hand_IndexTip": [0, 1]}}]})",
         "/left/0/bones/Hand_IndexTip: expected 3 numbers from -10000 to 10000"},
        {"confident as text", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "confident": "yes"}]})",
         "/left/0/confident: expected true or false"},
        {"initialised as number", R"({"right": [{"t": 0, "wrist": [0, 1, 0], "initialised": 0}]})",
         "/right/0/initialised: expected true or false"},
        {"pinch not a list", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "pinch": "index"}]})",
         "/left/0/pinch: expected a list of finger names"},
        {"unknown finger", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "pinch": ["index", "palm"]}]})",
         "/left/0/pinch/1: expected a finger name (\"thumb\", \"index\", \"middle\", \"ring\" or \"pinky\"), spelt exactly, "
         "not \"palm\""},
        {"events not a list", R"({"duration": 1, "events": {"t": 0}})", "/events: expected a list of events"},
        {"event not an object", R"({"duration": 1, "events": ["space"]})",
         "/events/0: expected an event object with \"t\" and \"key\""},
        {"event without key", R"({"duration": 1, "events": [{"t": 0.5}]})",
         "/events/0/key: expected a key name such as \"space\" (missing)"},
        {"event with empty key", R"({"duration": 1, "events": [{"t": 0.5, "key": ""}]})",
         "/events/0/key: expected " KEYS ", not \"\""},
        // "Space" would never match what the components ask for: the press would do nothing.
        {"event key of the wrong case", R"({"duration": 1, "events": [{"t": 0.5, "key": "Space"}]})",
         "/events/0/key: expected " KEYS ", not \"Space\""},
        {"event key unknown", R"({"duration": 1, "events": [{"t": 0.5, "key": "spacebar"}]})",
         "/events/0/key: expected " KEYS ", not \"spacebar\""},
        {"event key not a text", R"({"duration": 1, "events": [{"t": 0.5, "key": 32}]})", "/events/0/key: expected " KEYS},
        {"event without t", R"({"duration": 1, "events": [{"key": "space"}]})",
         "/events/0/t: expected a time in seconds (missing)"},
        {"unknown event key", R"({"duration": 1, "events": [{"t": 0, "key": "space", "hold": 1}]})",
         "/events/0/hold: expected one of t, key (unknown key)"},
        {"zero duration", R"({"duration": 0})", "/duration: expected a number of seconds above 0, at most 1000000"},
        {"duration as text", R"({"duration": "4"})", "/duration: expected a number of seconds above 0, at most 1000000"},
        {"nothing to take a duration from", R"({"left": [{"t": 0, "wrist": [0, 1, 0]}]})",
         "/duration: expected a number of seconds above 0 (no keyframe or event after 0 s to take it from)"},
        {"duplicate top key", R"({"duration": 1, "duration": 2})",
         "/duration: expected each key once in an object (duplicate key \"duration\")"},
        {"duplicate keyframe key", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "t": 1}]})",
         "/left/0/t: expected each key once in an object (duplicate key \"t\")"},
        {"duplicate bone", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "bones": {"Hand_IndexTip": [0, 1, 0], "Hand_IndexTip": [0, 2, 0]}}]})",
         "/left/0/bones/Hand_IndexTip: expected each key once in an object (duplicate key \"Hand_IndexTip\")"},
        {"duplicate key with a slash is escaped", R"({"left": [], "a/b": 1, "a/b": 2})",
         "/a~1b: expected each key once in an object (duplicate key \"a/b\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One file name serves all rows. This works because each load has finished before the next
        // row overwrites the file.
        const std::string path = WriteMotion("bad.json", c.json);
        // Compares the whole text with the path in front, so a second complaint or a changed
        // ending also fails.
        EXPECT_EQ(LoadError(path), path + ": " + c.message);
    }
}

// The confident flag of an uninitialised hand does not carry over like other fields. The left
// keyframe at 0 s says true, the one at 1 s leaves it out, and the hand is then not confident at
// 1.5 s.
TEST(LoadMotion, AnUninitialisedHandIsConfidentOnlyWhenTheFileSaysSo) {
    // The left keyframe at 1 s has no wrist; that is accepted because an earlier keyframe of the
    // same hand gave one.
    const MotionFile m = LoadMotion(WriteMotion("empty_bones.json", R"({"duration": 2,
        "left": [{"t": 0, "wrist": [0, 1, 0], "initialised": false, "confident": true}, {"t": 1, "initialised": false}],
        "right": [{"t": 0, "wrist": [0, 1, 0], "initialised": false, "confident": false}]})"));
    struct Case {
        const char* name;
        int side;
        double t;
        bool confident;
    };
    const Case cases[] = {
        {"confident given: a confident hand with an empty bone list", 0, 0.5, true},
        {"not given: no confidence, as before", 0, 1.5, false},
        {"given false", 1, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HandPose p = SampleHand(m, c.side, c.t);
        EXPECT_FALSE(p.initialised);
        EXPECT_EQ(p.confident, c.confident);
    }
}

// These errors arise before there is a document to point into, so they carry a line and column, or
// only the path, in place of a field pointer.
TEST(LoadMotion, SyntaxErrorsAndMissingFilesNameTheFile) {
    const std::string bad = WriteMotion("syntax.json", "{\"duration\": 4,\n \"left\": [}\n");
    // rfind with start 0 tests for a prefix. The line must be 2, where the stray bracket stands;
    // the column and the parser's own wording are left open.
    EXPECT_EQ(LoadError(bad).rfind(bad + ":2:", 0), 0u) << LoadError(bad);
    const std::string overflow = WriteMotion("overflow.json", R"({"duration": 1e400})");
    // Column 18 is the last character of 1e400, which starts at column 14. The number is valid
    // JSON but does not fit a double, so it must be an error and not become infinity.
    EXPECT_EQ(LoadError(overflow), overflow + ":1:18: number overflow parsing '1e400'");
    const std::string missing = (std::filesystem::path(::testing::TempDir()) / "no-such-motion.json").string();
    EXPECT_EQ(LoadError(missing), missing + ": cannot read file");
    // The folder is reported as a folder, with the path spelt just as it was passed in.
    EXPECT_EQ(LoadError(::testing::TempDir()), ::testing::TempDir() + ": is a directory, expected a motion file");
    // Where the scene named the motion is added to any error of it.
    try {
        LoadMotion(missing, "scenes/a.json: /motion");
        // Reached only when the load did not throw; without it a missing error would let the test
        // pass.
        ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), missing + ": cannot read file (the motion named by scenes/a.json: /motion)");
    }
}

// Left hand: moves from A to B between 1 s and 3 s, then a jump at 5 s with new flags.
class SampleHandTest : public ::testing::Test {
protected:
    // Builds four left keyframes, each copied from the one before and then changed, so unchanged
    // fields persist as they do in a loaded file. Keys 1 and 2 hold the same pose at 3 s and 5 s,
    // and keys 2 and 3 share the time 5 s, which makes the jump.
    SampleHandTest() {
        MotionKeyframe a;
        a.t = 1.0;
        a.wrist = {-0.3f, 1.0f, 0.0f};
        a.curl = 0.0f;
        MotionKeyframe b = a;
        b.t = 3.0;
        b.wrist = {-0.1f, 1.2f, 0.4f};
        b.rotation = {0, 30, 0};
        b.curl = 0.6f;
        // This override is copied on into both keyframes at 5 s. It is an absolute position, so
        // the index tip stays there even when the wrist jumps.
        b.bones[20] = {0.0f, 1.5f, 0.5f};
        b.confident = false;
        b.pinch[1] = true;
        MotionKeyframe jumpFrom = b;
        jumpFrom.t = 5.0;
        jumpFrom.confident = true;
        // Clears all pinch flags, so the pinch set at 3 s must end at 5 s.
        jumpFrom.pinch = {};
        MotionKeyframe jumpTo = jumpFrom;
        jumpTo.wrist = {0.5f, 0.5f, 0.5f};
        // The confident flag stays true in this keyframe, copied from the one before. The flag
        // test below relies on that.
        jumpTo.initialised = false;
        // The right hand, hands[1], is left without keyframes for the test of an untracked hand.
        motion.duration = 6.0;
        motion.hands[0] = {a, b, jumpFrom, jumpTo};
    }

    // Index in list order, not time: Key(2) and Key(3) are both at 5 s.
    const MotionKeyframe& Key(std::size_t i) const { return motion.hands[0][i]; }

    MotionFile motion;
};

// Expected poses come from KeyframeBones at the two ends, so the test checks the blend between
// keyframes separately from the hand model that places the bones.
TEST_F(SampleHandTest, BonesMoveLinearlyAndHoldOutsideTheKeyframes) {
    const auto a = KeyframeBones(Key(0), 0);
    const auto b = KeyframeBones(Key(1), 0);
    ExpectNearVec(b[20], {0.0f, 1.5f, 0.5f}); // the override replaces the model's tip
    struct Case {
        const char* name;
        double t;
        float u; // 0 = pose A, 1 = pose B
    };
    // Between 1 s and 3 s the fraction is (t - 1) / 2, so 1.5 s gives 0.25. At 4 s the hand lies
    // between two equal poses, so whatever the fraction there the result is pose B.
    const Case cases[] = {
        {"before the first holds it", 0.0, 0.0f},
        {"at the first", 1.0, 0.0f},
        {"quarter way", 1.5, 0.25f},
        {"midpoint", 2.0, 0.5f},
        {"at the second", 3.0, 1.0f},
        {"between equal poses", 4.0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HandPose p = SampleHand(motion, 0, c.t);
        for (std::size_t i = 0; i < kBoneCount; ++i) {
            SCOPED_TRACE(i);
            // Bone positions, not wrist and angles, are interpolated.
            ExpectNearVec(p.bones[i], glm::mix(a[i], b[i], c.u), 1e-4f);
        }
    }
    // After the last keyframe the hand holds still.
    const auto last = KeyframeBones(Key(3), 0);
    // Positive infinity is a valid time and means after the end, unlike NaN, which is rejected.
    // The keyframe in force is uninitialised, yet its bone positions are still filled in.
    for (double t : {5.0, 5.5, 100.0, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(t);
        const HandPose p = SampleHand(motion, 0, t);
        for (std::size_t i = 0; i < kBoneCount; ++i) ExpectNearVec(p.bones[i], last[i]);
    }
}

// Flags are steps: they come from the latest keyframe at or before the time, while bones glide. At
// 2.999 s the wrist is almost at B, but confident and pinch are still those of A.
TEST_F(SampleHandTest, FlagsSwitchAtTheirKeyframe) {
    struct Case {
        const char* name;
        double t;
        bool initialised;
        bool confident;
        bool indexPinch;
    };
    // The first keyframe at 5 s is confident, but no row sees it, since the later one takes over
    // at that very time. That one also has confident set, yet the sampled hand is expected not to
    // be confident, because it is uninitialised.
    const Case cases[] = {
        {"before the first takes the first", 0.5, true, true, false},
        {"just before the second", 2.999, true, true, false},
        {"at the second", 3.0, true, false, true},
        {"just before the jump", 4.999, true, false, true},
        // Two keyframes at 5 s: the later one wins at and after 5 s.
        {"at a repeated time the later wins", 5.0, false, false, false},
        {"after the last", 9.0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HandPose p = SampleHand(motion, 0, c.t);
        EXPECT_EQ(p.initialised, c.initialised);
        EXPECT_EQ(p.confident, c.confident);
        EXPECT_EQ(p.pinch[1], c.indexPinch);
    }
    // The jump is a step: just before it the pose is still the one at 3 s.
    ExpectNearVec(SampleHand(motion, 0, 4.999).bones[0], Key(2).wrist);
    // Bone 0 is the wrist, so the keyframe's wrist can be compared directly. Any smoothing of the
    // jump would show in one of these two lines.
    ExpectNearVec(SampleHand(motion, 0, 5.0).bones[0], Key(3).wrist);
}

// A side with no keyframes is a normal case and gives a hand that is neither initialised nor
// confident. A side other than 0 or 1, or a NaN time, is a caller's mistake and throws.
TEST_F(SampleHandTest, HandWithoutKeyframesIsUntrackedAndBadArgumentsThrow) {
    const HandPose right = SampleHand(motion, 1, 2.0);
    EXPECT_FALSE(right.initialised);
    EXPECT_FALSE(right.confident);
    EXPECT_THROW(SampleHand(motion, 2, 0.0), IndexError);
    EXPECT_THROW(SampleHand(motion, -1, 0.0), IndexError);
    EXPECT_THROW(SampleHand(motion, 0, std::nan("")), std::invalid_argument);
}

/// A hand held still between two keyframes of the same pose stays exactly where they put it:
/// not one unit in the last place of any bone moves, or traced distances flicker frame to frame.
TEST(SampleHand, AHeldPoseIsExactlyTheKeyframeAtEveryTimeBetween) {
    // The left hand repeats its pose in full, while the right repeats it by leaving out every
    // field but the time, so both ways of holding still are covered. The left keyframe at 4 s
    // moves the hand, which makes the hold end at 3 s.
    const MotionFile m = LoadMotion(WriteMotion("held.json", R"({"duration": 4,
        "left": [{"t": 0, "wrist": [-0.1234567, 1.0987654, 0.3123457], "rotation": [12.5, -33, 7], "curl": 0.37,
                  "bones": {"Hand_IndexTip": [-0.0456789, 1.1543219, 0.3876543]}},
                 {"t": 3, "wrist": [-0.1234567, 1.0987654, 0.3123457], "rotation": [12.5, -33, 7], "curl": 0.37,
                  "bones": {"Hand_IndexTip": [-0.0456789, 1.1543219, 0.3876543]}},
                 {"t": 4, "wrist": [0, 1, 0.2]}],
        "right": [{"t": 0, "wrist": [0.3, 1.1, 0.2]}, {"t": 0.5}, {"t": 2.75}]})"));
    const auto left = KeyframeBones(m.hands[0][0], 0);
    const auto right = KeyframeBones(m.hands[1][0], 1);
    // The last sample is 2990 / 997, about 2.999 s, just before the left hand starts to move. The
    // right hand's last keyframe is at 2.75 s, so its final samples also cover holding after the
    // end.
    for (int k = 0; k < 3 * 997; ++k) {
        const double t = k / 997.0; // times that fall nowhere near a frame's
        const HandPose l = SampleHand(m, 0, t);
        const HandPose r = SampleHand(m, 1, t);
        for (std::size_t i = 0; i < kBoneCount; ++i) {
            // Exact comparison on purpose: a tolerance would hide the last-place changes this test
            // is for. ASSERT stops at the first one instead of reporting thousands.
            ASSERT_EQ(l.bones[i], left[i]) << "left bone " << i << " at " << t << " s";
            ASSERT_EQ(r.bones[i], right[i]) << "right bone " << i << " at " << t << " s";
        }
    }
}

/// The interpolation itself: each end exact, equal ends exact, and never a step back as the
/// fraction grows (the a(1 − u) + bu form of glm::mix fails the last two).
TEST(LerpPosition, EndsAreExactAndEqualEndsHold) {
    struct Case {
        const char* name;
        glm::vec3 a, b;
    };
    // The rows mix held and moving axes, since the result must be exact for each axis on its own.
    // In the last row 0.3f and 0.30000001f round to the same float, so its y axis counts as held.
    const Case cases[] = {
        {"held", {-0.1234567f, 1.0987654f, 0.0123f}, {-0.1234567f, 1.0987654f, 0.0123f}},
        {"one axis held", {0.1f, 1.2f, 0.35f}, {0.1f, 1.15f, 0.4f}},
        {"across zero", {-0.05f, -1e-3f, 0.0f}, {0.07f, 2e-3f, -0.0f}},
        {"far apart", {-9999.0f, 0.3f, 1e-7f}, {9999.0f, 0.30000001f, 3.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ends are compared without tolerance, so a keyframe's own position comes back bit
        // for bit even across a span of 20 km, where a + (b - a) could round away small digits.
        EXPECT_EQ(LerpPosition(c.a, c.b, 0.0f), c.a);
        EXPECT_EQ(LerpPosition(c.a, c.b, 1.0f), c.b);
        for (int k = 0; k <= 1000; ++k) {
            const float u = static_cast<float>(k) / 1000.0f;
            const glm::vec3 p = LerpPosition(c.a, c.b, u);
            for (int axis = 0; axis < 3; ++axis) {
                // Zero and minus zero compare equal, so the z axis of the row across zero is
                // checked here too, and either sign of zero is accepted as the result.
                if (c.a[axis] == c.b[axis]) {
                    ASSERT_EQ(p[axis], c.a[axis]) << "axis " << axis << " at u " << u;
                }
            }
        }
    }
}

// At 10 frames a second, frame k takes the events after (k - 1) / 10 s up to and including k / 10
// s. Frame 2 covers 0.1 to 0.2 s: it gets c at 0.15 and space at 0.2, but not b at exactly 0.1,
// which went to frame 1.
TEST(KeysDown, EachEventFallsInTheFirstFrameAtOrAfterIt) {
    MotionFile m;
    m.duration = 1.0;
    // The two presses of space at 0.2 s fall in one frame and merge, because the result is a set
    // of names. The list is out of time order, so a search that stops at the first later event
    // would lose keys.
    m.events = {{0.2, "space"}, {0.1, "b"}, {0.0, "a"}, {0.2, "space"}, {0.15, "c"}}; // not in time order
    const std::unique_ptr<MotionSource> source = MotionSourceOf(m);
    struct Case {
        const char* name;
        int frame;
        std::set<std::string> keys;
    };
    const Case cases[] = {
        {"frame 0 takes time 0", 0, {"a"}},
        {"window end is included", 1, {"b"}},
        {"window start is not", 2, {"c", "space"}},
        {"nothing later", 3, {}},
        {"negative frame", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeysDown(m, c.frame, 10.0), c.keys);
        // The free function and the source's method must give the same answer for every frame,
        // negative ones included.
        EXPECT_EQ(source->KeysDown(c.frame, 10.0), c.keys) << "the motion source";
    }
    // The frame rate is checked even for frame 0, whose time would be 0 at any valid rate.
    EXPECT_THROW(KeysDown(m, 0, 0.0), std::invalid_argument);
    EXPECT_THROW(KeysDown(m, 0, std::nan("")), std::invalid_argument);
    EXPECT_THROW(source->KeysDown(1, 0.0), std::invalid_argument);
    EXPECT_THROW(source->KeysDown(2, std::nan("")), std::invalid_argument);
}

// Checks the windows of neighbouring frames for gaps and overlaps: a gap would lose a press and an
// overlap would give it twice.
TEST(KeysDown, EveryEventIsPressedInExactlyOneFrame) {
    MotionFile m;
    m.duration = 5.0;
    // Several times lie exactly on a frame in theory but not in binary: 1/3 s is frame 30 at 90
    // frames a second, and 2/90 s is frame 2. At 7 a second 1/3 s lies between frames 2 and 3, so
    // frame 3 gets it.
    const double times[] = {0.0, 1.0 / 3.0, 0.7, 1.0, 2.0 / 90.0, 4.999};
    for (double t : times) {
        // The list's size before the push numbers the key, giving key0, key1 and so on. Names must
        // differ, or two events could not be told apart in the returned sets.
        std::string key = std::to_string(m.events.size());
        key.insert(0, "key");
        m.events.push_back({t, key});
    }
    for (double fps : {90.0, 60.0, 30.0, 7.0}) {
        SCOPED_TRACE(fps);
        for (const KeyEvent& e : m.events) {
            int frames = 0;
            int at = -1;
            // Runs one frame past the end of the motion, so a second report of the event at 4.999
            // s would also be counted.
            for (int k = 0; k <= static_cast<int>(5.0 * fps) + 1; ++k) {
                if (KeysDown(m, k, fps).count(e.key) != 0) {
                    ++frames;
                    at = k;
                }
            }
            EXPECT_EQ(frames, 1) << e.key;
            // The margin allows for rounding in at / fps, which can fall a hair below the event's
            // time. If no frame had the key, at is still -1 and this fails too.
            EXPECT_GE(at / fps, e.t - 1e-12) << e.key; // never before the event
            EXPECT_LT((at - 1) / fps, e.t) << e.key;    // and in the first frame that reaches it
        }
    }
}

// The shipped motions against the demo scene's cube: x -0.1…0.1, y 1.0…1.2, z 0.3…0.5.
class ShippedMotionTest : public ::testing::Test {
protected:
    // The folder is fixed when the test is built, so the tests can run from any working directory.
    static std::string Path(const char* name) { return std::string(SONOTOUCH_SOURCE_DIR) + "/motions/" + name; }

    // Gap between a bone's capsule and the cube, metres; negative when they overlap.
    static float Clearance(const std::array<glm::vec3, kBoneCount>& bones, int bone) {
        // The cube's lower and upper corners, which must stay in step with the demo scene for the
        // clearances to mean anything.
        const glm::vec3 lo(-0.1f, 1.0f, 0.3f);
        const glm::vec3 hi(0.1f, 1.2f, 0.5f);
        const BoneSegment s = CapsuleSegment(bones, bone);
        float nearest = 1e9f;
        // Tries 201 points along the capsule's axis. Clamping a point to the box gives the nearest
        // point of the box: (0, 1.1, 0.25) becomes (0, 1.1, 0.3), a distance of 0.05. The true
        // nearest point may lie between two samples, so the gap can come out slightly too large.
        for (int i = 0; i <= 200; ++i) {
            const glm::vec3 p = glm::mix(s.start, s.end, static_cast<float>(i) / 200.0f);
            nearest = std::min(nearest, glm::length(p - glm::clamp(p, lo, hi)));
        }
        // A point inside the cube has distance 0, so the lowest possible result is minus the
        // radius. The sign tells of an overlap, but the size is not the depth.
        return nearest - BoneCapsuleRadius(bone);
    }

    // Counts the bones that overlap the cube. An uninitialised hand counts as none, since its
    // bones may still hold positions that happen to lie in the cube.
    static int BonesInside(const HandPose& p) {
        if (!p.initialised) return 0;
        int n = 0;
        for (int b = 0; b < kBoneCount; ++b) n += Clearance(p.bones, b) < 0.0f ? 1 : 0;
        return n;
    }

    // The smallest gap over all bones. Unlike BonesInside it does not look at initialised, so pass
    // it a tracked hand.
    static float HandClearance(const HandPose& p) {
        float c = 1e9f;
        for (int b = 0; b < kBoneCount; ++b) c = std::min(c, Clearance(p.bones, b));
        return c;
    }
};

TEST_F(ShippedMotionTest, EveryMotionLoads) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(SONOTOUCH_SOURCE_DIR) + "/motions")) {
        // Other files may lie in the folder; they are passed over and not counted.
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().string());
        EXPECT_NO_THROW(LoadMotion(entry.path().string()));
        ++files;
    }
    // With no motion found the loop would check nothing and still pass.
    EXPECT_GT(files, 0);
}

TEST_F(ShippedMotionTest, EachMotionDoesWhatItsNameSays) {
    struct Case {
        const char* file;
        double t;
        int side;
        bool initialised;
        bool confident;
        bool touching;
    };
    // Each motion is sampled at the moments that give it its purpose. In lost_confidence.json the
    // hand stays in the cube at 2 s while confident drops, so touch and confidence must be
    // independent. In confident_without_bones.json a hand is confident though uninitialised.
    const Case cases[] = {
        {"demo.json", 0.3, 0, true, true, false},
        {"demo.json", 1.8, 0, true, true, true},
        {"demo.json", 1.8, 1, true, true, false},
        {"demo.json", 3.2, 0, true, true, false},
        {"demo.json", 4.5, 1, true, true, true},
        {"demo.json", 4.5, 0, true, true, false},
        {"demo.json", 7.5, 0, true, true, false},
        {"demo.json", 7.5, 1, true, true, false},
        {"approach.json", 3.0, 0, true, true, false},
        {"touch.json", 0.2, 0, true, true, false},
        {"touch.json", 2.5, 0, true, true, true},
        {"leave.json", 0.5, 0, true, true, true},
        {"leave.json", 2.5, 0, true, true, false},
        {"lost_confidence.json", 1.2, 0, true, true, true},
        {"lost_confidence.json", 2.0, 0, true, false, true},
        {"lost_confidence.json", 2.6, 0, true, true, true},
        {"uninitialised.json", 0.5, 0, false, false, false},
        {"uninitialised.json", 0.5, 1, false, false, false},
        {"uninitialised.json", 1.5, 1, true, true, false},
        {"uninitialised.json", 2.8, 0, true, true, true},
        {"confident_without_bones.json", 0.5, 0, false, true, false},
        {"confident_without_bones.json", 0.5, 1, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.t) + " side " + std::to_string(c.side));
        const HandPose p = SampleHand(LoadMotion(Path(c.file)), c.side, c.t);
        EXPECT_EQ(p.initialised, c.initialised);
        EXPECT_EQ(p.confident, c.confident);
        // A touch means several bones in, not a graze.
        if (c.touching) {
            // Contact has a dead zone: three bones or more is a touch and none is no touch, so a
            // motion that leaves one or two bones in the cube fails either way.
            EXPECT_GE(BonesInside(p), 3);
        } else {
            EXPECT_EQ(BonesInside(p), 0);
        }
    }
    // The approach ends close to the cube without reaching it.
    const float gap = HandClearance(SampleHand(LoadMotion(Path("approach.json")), 0, 3.0));
    // The gap must be between 5 and 50 mm.
    EXPECT_GT(gap, 0.005f);
    EXPECT_LT(gap, 0.05f);
    const MotionFile keys = LoadMotion(Path("space_key.json"));
    // Frame 45 at 90 frames a second covers the time after 44/90 s up to and including 0.5 s, and
    // space must be the one key pressed in it.
    EXPECT_EQ(KeysDown(keys, 45, 90.0), std::set<std::string>{"space"});
}

TEST_F(ShippedMotionTest, DemoPointsAtDiagonalCornersWithoutTouchingTheCube) {
    const MotionFile m = LoadMotion(Path("demo.json"));
    // These are the same two corners as in Clearance: the lowest and the highest on every axis,
    // hence diagonal.
    const glm::vec3 corner0(-0.1f, 1.0f, 0.3f);
    const glm::vec3 corner4(0.1f, 1.2f, 0.5f);
    int presses = 0;
    // Steps through every frame at 90 a second, with the end of the motion included, because a
    // brief contact between two hand-picked times would go unnoticed.
    for (int k = 0; k <= static_cast<int>(m.duration * 90.0); ++k) {
        const double t = k / 90.0;
        SCOPED_TRACE(t);
        const HandPose left = SampleHand(m, 0, t);
        const HandPose right = SampleHand(m, 1, t);
        ASSERT_TRUE(left.confident && right.confident);
        // Never both hands at once, so each touch tone is heard alone.
        EXPECT_FALSE(BonesInside(left) > 0 && BonesInside(right) > 0);
        // The stretch in which both hands point. The left index tip is held to corner0 and the
        // right to corner4.
        if (t >= 6.9 && t <= 8.4) {
            for (const auto& [pose, corner] : {std::pair{left, corner0}, std::pair{right, corner4}}) {
                // Bone 20 is the index fingertip. Its centre must stay 10 to 15 mm from the
                // corner, while the check below keeps the surface of each capsule more than 4 mm
                // off the cube.
                const float tipToCorner = glm::length(pose.bones[20] - corner);
                EXPECT_GT(tipToCorner, 0.01f);
                EXPECT_LT(tipToCorner, 0.015f);
                EXPECT_GT(HandClearance(pose), 0.004f); // no capsule grazes the cube
            }
        }
        // Adds 0 or 1 for each frame, as a set holds a key at most once.
        presses += static_cast<int>(KeysDown(m, k, 90.0).count("space"));
    }
    EXPECT_GE(presses, 1);
}

} // namespace
} // namespace sonotouch

namespace sonotouch {
namespace {

// An override belongs to a placement of the hand. A keyframe without a wrist, rotation or curl
// keeps earlier overrides and may add more; one that gives a wrist drops them, even when it
// repeats the same position, as the one at 2 s does.
TEST(LoadMotion, OverridesLastUntilAKeyframeMovesTheHand) {
    // Overrides at 0 s; 1 s keeps the placement (and adds a bone); 2 s moves the wrist.
    const MotionFile m = LoadMotion(WriteMotion("hold.json", R"({"left": [
        {"t": 0, "wrist": [0, 1, 0], "bones": {"Hand_IndexTip": [0.1, 1.1, 0.3]}},
        {"t": 1, "bones": {"Hand_ThumbTip": [0.2, 1.2, 0.3]}},
        {"t": 2, "wrist": [0, 1, 0]}]})"));
    // The file gives no rotation and no curl, so the model's pose with both at zero is where bones
    // without an override must lie.
    const auto model = PlaceHand(0, {0, 1, 0}, {0, 0, 0}, 0.0f);
    // At 0.5 s the thumb tip is halfway from the model's place to its override at 1 s, while the
    // index tip stays put. At 1.5 s both are halfway back to the model.
    struct Case {
        double t;
        glm::vec3 indexTip, thumbTip;
    } cases[] = {
        {0.5, {0.1f, 1.1f, 0.3f}, glm::mix(model[19], glm::vec3(0.2f, 1.2f, 0.3f), 0.5f)}, // held, not gliding back
        {1.0, {0.1f, 1.1f, 0.3f}, {0.2f, 1.2f, 0.3f}},
        {1.5, glm::mix(glm::vec3(0.1f, 1.1f, 0.3f), model[20], 0.5f), glm::mix(glm::vec3(0.2f, 1.2f, 0.3f), model[19], 0.5f)},
        {2.0, model[20], model[19]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("t " + std::to_string(c.t));
        const HandPose p = SampleHand(m, 0, c.t);
        // Bone 20 is the index tip and bone 19 the thumb tip, matching the two names in the file.
        ExpectNearVec(p.bones[20], c.indexTip);
        ExpectNearVec(p.bones[19], c.thumbTip);
    }
}

// These numbers pass the plain range check of -10000 to 10000 but make no sense in metres, so a
// second check must refuse them.
TEST(LoadMotion, HandsFarFromTheUserAreAUnitMistake) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    } cases[] = {
        {"millimetres", R"({"left": [{"t": 0, "wrist": [-73, 137, -39]}], "duration": 1})",
         "/left/0/wrist: expected a position in metres within 10 m of the user at the origin; [-73, 137, -39] lies 160.1 m away: the "
         "numbers look like millimetres (motions are in metres; sonotouch import --units converts)"},
        {"centimetres by the hand's size", R"({"right": [{"t": 0, "wrist": [10, 120, 30], "bones": {"Hand_IndexTip": [12, 120, 48]}}], "duration": 1})",
         "/right/0/wrist: expected a position in metres within 10 m of the user at the origin; [10, 120, 30] lies 124.1 m away: the "
         "numbers look like centimetres (motions are in metres; sonotouch import --units converts)"},
        {"an override", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "bones": {"Hand_IndexTip": [0, 1, 20]}}], "duration": 1})",
         "/left/0/bones/Hand_IndexTip: expected a position in metres within 10 m of the user at the origin; [0, 1, 20] lies 20 m away: "
         "the numbers look like centimetres (motions are in metres; sonotouch import --units converts)"},
        {"near the user, finger bones ten times a hand's", R"({"left": [{"t": 0, "wrist": [0, 1, 0], "bones": {"Hand_Middle1": [0.04, 1.02, 0.96]}}], "duration": 1})",
         "/left/0/bones: expected a hand 0.08 to 0.4 m long from wrist to middle fingertip; its finger bones make it 1.98 m (motions are in "
         "metres; sonotouch import --units converts)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name becomes the file's name, so it must not contain a slash.
        const std::string path = WriteMotion(std::string(c.name) + ".json", c.text);
        EXPECT_EQ(LoadError(path), path + ": " + c.message);
    }
    // A wrist 9.9 m out is still within the limit of 10 m, which keeps the check from refusing
    // places that are merely unusual.
    EXPECT_EQ(LoadError(WriteMotion("near.json", R"({"left": [{"t": 0, "wrist": [0, 9.9, 0]}], "duration": 1})")), "(no error)");
}

} // namespace
} // namespace sonotouch
