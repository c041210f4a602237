// A hand's own size tells a unit mistake that its place does not: the length from wrist to
// middle fingertip against adult hands, from whichever finger bones a source gives.
#include "runtime/motion/PlausibleUnits.h"

#include "platform/hands/HandModel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace sonotouch {
namespace {

// Which bones a source delivers. The measurement has to work with the segments that are left.
enum class Given { All, LeapJoints, WristAndTips };

GivenBones Mask(Given g) {
    // Starts with every bone marked as missing; each case then switches on its own.
    GivenBones m{};
    switch (g) {
    case Given::All: m.fill(true); break;
    case Given::LeapJoints:
        // Four joints a finger, no wrist, no metacarpal bases: what a Leap frame holds.
        for (int b : {3, 4, 5, 19, 6, 7, 8, 20, 9, 10, 11, 21, 12, 13, 14, 22, 16, 17, 18, 23}) m[static_cast<std::size_t>(b)] = true;
        break;
    case Given::WristAndTips:
        // The wrist and the five fingertips, with none of the joints between them.
        for (int b : {0, 19, 20, 21, 22, 23}) m[static_cast<std::size_t>(b)] = true;
        break;
    }
    return m;
}

/// The model hand (0.198 m from wrist to middle tip, docs/hand-model.md) scaled about the origin.
BonePositions ModelHand(float scale, float curl) {
    // Turned about all three axes, so a length taken along a single axis would come out wrong.
    BonePositions b = PlaceHand(0, {0.0f, 1.0f, 0.2f}, {20.0f, -30.0f, 10.0f}, curl);
    // Scaling about the origin moves the hand too, but it multiplies every bone length by the same
    // factor, and the size check depends on those lengths.
    for (glm::vec3& p : b) p *= scale;
    return b;
}

// A fist must measure the same 0.198 m as an open hand, so the length cannot be the straight
// distance from wrist to tip, which shrinks as the fingers curl.
TEST(HandSize, MeasuresWristToMiddleTipWhateverTheCurl) {
    struct Case {
        const char* name;
        float curl;
        Given given;
    } cases[] = {
        {"open, every bone", 0.0f, Given::All},
        {"a fist, every bone", 1.0f, Given::All},
        {"half curled, Leap's joints", 0.5f, Given::LeapJoints},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto length = MeasuredHandLength(ModelHand(1.0f, c.curl), Mask(c.given));
        ASSERT_TRUE(length.has_value());
        EXPECT_NEAR(*length, 0.198f, 1e-3f);
    }
    // Here the answer is no value, not zero, so callers can tell "cannot be measured" from "far
    // too small".
    EXPECT_FALSE(MeasuredHandLength(ModelHand(1.0f, 0.0f), Mask(Given::WristAndTips)).has_value())
        << "no segment has both its ends given";
}

TEST(HandSize, AHandOutsideAdultSizesSaysTheUnitItsNumbersLookLike) {
    const std::string expected = "a hand 0.08 to 0.4 m long from wrist to middle fingertip; its finger bones make it ";
    struct Case {
        const char* name;
        float scale; // of the bones in metres, after the file's unit
        Given given;
        // The factor already applied to the file's numbers; the hint has to undo it. Millimetres
        // read as centimetres give 1.98 m, and dividing by 0.01 brings back 198, which is a hand's
        // length in millimetres.
        double metresPerUnit;
        std::string message; // empty: plausible
    } cases[] = {
        {"an adult hand in metres", 1.0f, Given::All, 1.0, ""},
        {"a child's hand", 0.5f, Given::All, 1.0, ""},
        {"a large hand", 1.5f, Given::All, 1.0, ""},
        {"metres read as millimetres", 0.001f, Given::All, 0.001, expected + "0.000198 m: the numbers look like metres"},
        {"millimetres read as centimetres (Leap)", 10.0f, Given::LeapJoints, 0.01, expected + "1.98 m: the numbers look like millimetres"},
        {"centimetres read as metres", 100.0f, Given::All, 1.0, expected + "19.8 m: the numbers look like centimetres"},
        {"millimetres read as metres", 1000.0f, Given::All, 1.0, expected + "198 m: the numbers look like millimetres"},
        {"three times a hand fits no unit", 3.0f, Given::All, 1.0, expected + "0.594 m"},
        {"fingertips alone measure nothing", 100.0f, Given::WristAndTips, 1.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limits leave room for real hands: half size is 0.099 m and one and a half times is
        // 0.297 m. At three times, 0.594 m, no unit gives a plausible hand, so the message ends
        // without a hint.
        const auto wrong = ImplausibleHandSize(ModelHand(c.scale, 0.3f), Mask(c.given), c.metresPerUnit);
        EXPECT_EQ(wrong.value_or(""), c.message);
    }
}

// This overload knows just the wrist and the overridden bones. A lone fingertip has no
// neighbouring joint to form a segment with, so even 2 m away it raises no complaint, whereas the
// knuckle is measured against the wrist.
TEST(HandSize, AKeyframeIsMeasuredByItsWristAndOverriddenBones) {
    const BonePositions rest = PlaceHand(0, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f);
    const glm::vec3 wrist = rest[0];
    struct Case {
        const char* name;
        // Keyed by bone index: 9 is the first middle finger bone and 20 the index fingertip.
        std::map<int, glm::vec3> bones;
        std::string message;
    } cases[] = {
        {"a fingertip far out is a scripted pose", {{20, wrist + glm::vec3(0.0f, 0.0f, 2.0f)}}, ""},
        {"the middle knuckle where the model has it", {{9, rest[9]}}, ""},
        {"the middle knuckle ten times as far",
         {{9, wrist + 10.0f * (rest[9] - wrist)}},
         "a hand 0.08 to 0.4 m long from wrist to middle fingertip; its finger bones make it 1.98 m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImplausibleHandSize(wrist, c.bones).value_or(""), c.message);
    }
}

} // namespace
} // namespace sonotouch
