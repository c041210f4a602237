// The readout labels, character for character, and the readouts' own trial timer.
#include "experiment/DistanceReadouts.h"

#include "platform/engine/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace sonotouch {
namespace {

/// A scene with one label object carrying a readout.
struct ReadoutScene {
    // Each call makes a new object and points `label` at that object's TextLabel, so a scene that
    // reads `label` should hold one readout. The label is added before the readout.
    template <class T>
    T& Readout() {
        GameObject& o = scene.CreateObject("Label");
        label = &o.AddComponent<TextLabel>();
        return o.AddComponent<T>();
    }
    FloatVariable* Var(const char* name, float value) { return &scene.AddVariable(name, value); }
    // The key set is replaced on each call, so space counts as held just for the frame that passes
    // true. The frame number is raised first, so numbering starts at 1, and the step stays 0.02
    // even when `time` jumps.
    void Frame(float time, bool space = false) {
        scene.input().SetFrameKeys(space ? std::set<std::string>{"space"} : std::set<std::string>{});
        engine.Frame(++frame, time, 0.02f);
    }

    Scene scene;
    // Built from `scene`, so it must be declared after it: members are constructed in this order
    // and destroyed in reverse.
    Engine engine{scene};
    TextLabel* label = nullptr;
    int frame = 0;
};

// ReadoutScene is kept apart from the gtest fixture so that the table test can make a fresh one
// for each case, while these tests inherit one per test.
class DistanceReadoutsTest : public ::testing::Test, public ReadoutScene {};

TEST(DistanceReadouts, LabelsInTheirFormats) {
    struct Case {
        const char* name;
        std::function<void(ReadoutScene&)> make;
        const char* text;
    };
    // The hand readouts turn metres into centimetres with three decimals: 0.0125 gives 1.250, and
    // -0.0012345 gives -0.12345, printed as -0.123.
    const Case cases[] = {
        {"right hand", [](ReadoutScene& t) { t.Readout<GetTime>().distance = t.Var("d", 0.0125f); },
         "Right: 1.250cm\n"},
        {"left hand", [](ReadoutScene& t) { t.Readout<GetTime_left>().distance = t.Var("d", -0.0012345f); },
         "Left: -0.123cm\n"},
        {"tie rounds away from zero", [](ReadoutScene& t) { t.Readout<GetTime>().distance = t.Var("d", 0.00625f); },
         "Right: 0.625cm\n"},
        {"pyramid",
         [](ReadoutScene& t) {
             auto& r = t.Readout<GetDistancePyramid>();
             r.distance_top = t.Var("a", 0.1f);
             r.distance_bCorner = t.Var("b", 0.05f);
             r.distance_bFace = t.Var("c", 0.2f);
         },
         "Top: 10.00cm\nBottom corner: 5.00cm\nBottom face: 20.00cm\n"},
        {"animal, already centimetres",
         [](ReadoutScene& t) {
             // These values are printed without scaling, to two decimals. 0.125 is exact in binary
             // and so a true tie: 0.13 is expected, where rounding half to even would give 0.12.
             auto& r = t.Readout<GetDistanceDog>();
             r.distance_cat_feet = t.Var("a", 3.456f);
             r.distance_cat_tail = t.Var("b", 0.125f);
             r.distance_cat_ear = t.Var("c", 51.0f);
         },
         "Paw: 3.46cm\nTail: 0.13cm\nEar: 51.00cm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadoutScene t;
        c.make(t);
        t.engine.StartScene();
        t.Frame(0.0f);
        // The message is built just when the assertion fails, so failures()[0] is read only from a
        // list that has an entry.
        ASSERT_TRUE(t.engine.failures().empty()) << t.engine.failures()[0].cause;
        EXPECT_EQ(t.label->text, c.text);
    }
}

// Space at 10.0 starts the timer and space at 12.5 stops it. The stopping frame adds nothing, so
// the result is 12.48 - 10.0 = 2.48 and not 2.5.
TEST_F(DistanceReadoutsTest, TimerFollowsTheClockAndKeepsTheFrameBeforeTheStop) {
    auto& r = Readout<GetTime>();
    r.distance = Var("d", 0.0f);
    r.record_time = true; // scene start clears it
    engine.StartScene();
    EXPECT_FALSE(r.record_time);
    Frame(9.98f);
    Frame(10.0f, true);
    EXPECT_TRUE(r.record_time);
    EXPECT_EQ(r.deltatime, 0.0f);
    // Adding 0.02 in float drifts a little, so the explicit frame at 12.48 after the loop fixes
    // the last time the timer sees before the stop.
    for (float t = 10.02f; t < 12.49f; t += 0.02f) Frame(t);
    Frame(12.48f);
    Frame(12.5f, true);
    EXPECT_FALSE(r.record_time);
    EXPECT_NEAR(r.deltatime, 2.48f, 1e-4);
}

// `distance` is left unset. The space key must still start the timer in the failing frame, and the
// old text must survive, which pins the order: timer, read, label.
TEST_F(DistanceReadoutsTest, UnassignedVariableFailsTheFrameAfterTheTimerAndKeepsTheLabel) {
    auto& r = Readout<GetTime_left>();
    label->text = "before";
    engine.StartScene();
    Frame(1.0f, true);
    EXPECT_TRUE(r.record_time) << "the timer runs before the read";
    EXPECT_EQ(label->text, "before");
    ASSERT_EQ(engine.failures().size(), 1u);
    EXPECT_NE(engine.failures()[0].cause.find("distance is not set"), std::string::npos) << engine.failures()[0].cause;
}

} // namespace
} // namespace sonotouch
