// The experiment's support scenes as a user runs them.
#include "ShippedRun.h"

#include <gtest/gtest.h>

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
    // The three sphere copies run their own explorers and are traced like any object; the field
    // reads each sphere's distance of the frame before.
    ASSERT_TRUE(a.Has("Sphere(Clone)#3.Guidance_Sphere.min_dis"));
    bool nearSphere = false;
    for (std::size_t r = 1; r < a.rows.size(); ++r) {
        const char* copies[3] = {"Sphere(Clone)", "Sphere(Clone)#2", "Sphere(Clone)#3"};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(a.Cell(r, "Field.RandomShapes.dis[" + std::to_string(k + 2) + "]"),
                      a.Cell(r - 1, std::string(copies[k]) + ".Guidance_Sphere.min_dis"));
        }
        nearSphere = nearSphere || a.Cell(r, "Sphere(Clone).Guidance_Sphere.min_dis") == 0.0f;
    }
    EXPECT_TRUE(nearSphere) << "the motion touches the first sphere";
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
