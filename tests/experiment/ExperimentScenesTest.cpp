// The experiment's support scenes as a user runs them.
#include "ShippedRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace sonotouch {
namespace {

using test::ShippedRun;

TEST(RandomShapesScene, TheSameLocalTimeRunsTheSameAndTheManifestKeepsIt) {
    ShippedRun a("RandomShapes", "2026-03-04T05:06:07.250", "a");
    ShippedRun b("RandomShapes", "2026-03-04T05:06:07.250", "b");
    ASSERT_EQ(a.result.exitCode, 0);
    ASSERT_EQ(a.result.failures, 0);
    EXPECT_EQ(a.File("trace.csv"), b.File("trace.csv"));
    EXPECT_EQ(a.File("scene.json"), b.File("scene.json"));
    EXPECT_NE(a.File("run.json").find("\"now\": \"2026-03-04T05:06:07.250\""), std::string::npos) << a.File("run.json");
    EXPECT_NE(a.File("scene.json").find("\"scriptOrder\": {\n    \"first\": [],\n    \"last\": [\n      \"RandomShapes\"\n    ]"),
              std::string::npos)
        << "scene.json shows the order the scene set";
}

// The right guidance heard in each frame, from the law of whoever writes it last, with x the
// spheres' distances of that frame (the traced min_dis of the three copies).
TEST(RandomShapesScene, TheScriptOrderDecidesWhoseLawTheRightGuidanceFollows) {
    const char* copies[3] = {"Sphere(Clone)", "Sphere(Clone)#2", "Sphere(Clone)#3"};
    struct Case {
        const char* scene;
        std::size_t lag; // frames by which Field.RandomShapes.dis[k] trails the copies' min_dis
        float (*heard)(const float (&minDis)[3]);
    };
    const Case cases[] = {
        // RandomShapes last: the field's law on the nearest sphere, 2 (0.4 - x) for 0.0001 < x < 0.4.
        {"RandomShapes", 0,
         [](const float (&d)[3]) {
             const float x = std::min({d[0], d[1], d[2]});
             return x > 0.0001f && x < 0.4f ? 2.0f * (0.4f - x) : 0.0f;
         }},
        // Scene order: the last copy's Guidance_Sphere, 0.5 - m of its own right-hand distance m.
        {"examples/RandomShapes_CopiesLast", 1,
         [](const float (&d)[3]) { return d[2] > 0.0f && d[2] < 0.5f ? 0.5f - d[2] : 0.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        ShippedRun run(c.scene);
        ASSERT_EQ(run.result.exitCode, 0);
        ASSERT_EQ(run.result.failures, 0);
        int audible = 0;
        bool onASphere = false;
        for (std::size_t r = c.lag; r < run.rows.size(); ++r) {
            float minDis[3];
            for (int k = 0; k < 3; ++k) {
                minDis[k] = run.Cell(r, std::string(copies[k]) + ".Guidance_Sphere.min_dis");
                EXPECT_EQ(run.Cell(r, "Field.RandomShapes.dis[" + std::to_string(k + 2) + "]"),
                          run.Cell(r - c.lag, std::string(copies[k]) + ".Guidance_Sphere.min_dis"));
                onASphere = onASphere || minDis[k] == 0.0f;
            }
            const float volume = run.Cell(r, "Audio/Audio_distance_right_0529.volume");
            EXPECT_NEAR(volume, c.heard(minDis), 1e-6f) << "t = " << run.Time(r);
            audible += volume > 0.0f ? 1 : 0;
        }
        EXPECT_GT(audible, 90) << "the motion passes near the spheres for more than a second";
        EXPECT_TRUE(onASphere) << "and touches one";
    }
}

TEST(HandAudioScene, OneStartInEachFrameOfAMiddleFingerPinch) {
    ShippedRun run("handaudio");
    ASSERT_EQ(run.result.exitCode, 0);
    // motions/pinch.json: right middle 0.5-1.0 s, index 1.2-1.4 s; left middle 1.5-2.0 s; both 2.8-3.4 s.
    auto pinching = [](float t) { return (t >= 0.5f && t < 1.0f) || (t >= 1.5f && t < 2.0f) || (t >= 2.8f && t < 3.4f); };
    for (std::size_t r = 0; r < run.rows.size(); ++r) {
        const float t = run.Time(r);
        EXPECT_EQ(run.Cell(r, "PinchSound.starts"), pinching(t) ? 1.0f : 0.0f) << "t = " << t;
    }
}

} // namespace
} // namespace sonotouch
