// The guidance members as a user runs them: each shipped scene on its own motion, its sound
// and colours read from the trace.
#include "ShippedRun.h"

#include "core/Colors.h"
#include "platform/assets/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace sonotouch {
namespace {

using test::ShippedRun;

// Both tables share one index, 0 for the left hand and 1 for the right, so a loop over h pairs
// each guide source with the touch source of the same hand.
const char* const kGuide[2] = {"Audio/Audio_distance_left_0529", "Audio/Audio_distance_right_0529"};
const char* const kTouch[2] = {"Audio/Audio_touch_left_0529", "Audio/Audio_touch_right_0529"};
constexpr const char* kCheck = "Audio/Audio_diagcheck";

// Gathers the four channel columns of one trace row into a vector that ColorEquals can compare
// with the named colours.
glm::vec4 Colour(const ShippedRun& run, std::size_t row, const std::string& object) {
    return {run.Cell(row, object + ".r"), run.Cell(row, object + ".g"), run.Cell(row, object + ".b"),
            run.Cell(row, object + ".a")};
}

TEST(GuidanceCubeScene, FarLawAloneNearLawWhileTouchingAndTouchingHandsSilent) {
    ShippedRun run("Guidance_Cube");
    ASSERT_EQ(run.result.exitCode, 0);
    ASSERT_EQ(run.result.failures, 0);
    // The bounds below would also hold for a run that stays silent or never reaches the cube, so
    // these counters prove at the end that each situation did occur.
    int aboveNearLaw = 0;
    int touching[2] = {};
    for (std::size_t r = 0; r < run.rows.size(); ++r) {
        SCOPED_TRACE("frame " + std::to_string(r));
        // Worked out before the loop over hands, since the limit for one hand depends on whether
        // the other one touches.
        const bool anyTouch = run.Cell(r, std::string(kTouch[0]) + ".playing") == 1.0f ||
                              run.Cell(r, std::string(kTouch[1]) + ".playing") == 1.0f;
        for (int h : {0, 1}) {
            const float volume = run.Cell(r, std::string(kGuide[h]) + ".volume");
            // The small tolerance absorbs rounding in the traced float when a hand is right at the
            // peak.
            EXPECT_LE(volume, 0.8f + 1e-6f);
            if (run.Cell(r, std::string(kTouch[h]) + ".playing") == 1.0f) {
                ++touching[h];
                EXPECT_EQ(run.Cell(r, std::string(kGuide[h]) + ".playing"), 0.0f) << "a touching hand hears no guidance";
            } else if (anyTouch) {
                EXPECT_LE(volume, 0.5f + 1e-6f) << "near law while the other hand touches";
            }
            // Only the far law can exceed 0.5. At 0.1 m, for example, it gives 0.6 where the near
            // law gives 0.4.
            if (volume > 0.5f) ++aboveNearLaw;
        }
    }
    EXPECT_GT(aboveNearLaw, 0) << "the far law is heard while nobody touches";
    EXPECT_GT(touching[0], 0);
    EXPECT_GT(touching[1], 0);
}

// Here touch is told by volume, as the sources never stop. The playing columns must therefore stay
// at 1 in each frame, and silence shows only as volume 0.
TEST(GuidanceSphereScene, VolumesOnlyPerHandColoursAndTrackingLoss) {
    ShippedRun run("Guidance_Sphere");
    ASSERT_EQ(run.result.exitCode, 0);
    ASSERT_EQ(run.result.failures, 0);
    // Each flag records that a situation was seen at least once. A run without both hand colours
    // or without the tracking gap fails at the end.
    bool cyan = false, magenta = false, untracked = false;
    for (std::size_t r = 0; r < run.rows.size(); ++r) {
        SCOPED_TRACE("frame " + std::to_string(r));
        for (int h : {0, 1}) {
            EXPECT_EQ(run.Cell(r, std::string(kGuide[h]) + ".playing"), 1.0f) << "the scene keeps all four playing";
            EXPECT_EQ(run.Cell(r, std::string(kTouch[h]) + ".playing"), 1.0f);
            const float touch = run.Cell(r, std::string(kTouch[h]) + ".volume");
            // An exact comparison works because touch volume has two fixed levels and nothing
            // between them.
            EXPECT_TRUE(touch == 0.0f || touch == 0.75f) << touch;
            const float d = run.Cell(r, "Sphere.Guidance_Sphere.disToShape[" + std::to_string(h) + "]");
            // Contact is a distance of exactly 0. The guide volume must then be 0 too, although
            // the distance law alone would be loudest there.
            if (d == 0.0f) {
                EXPECT_EQ(run.Cell(r, std::string(kGuide[h]) + ".volume"), 0.0f) << "silent on contact";
            }
        }
        const glm::vec4 c = Colour(run, r, "Sphere");
        cyan = cyan || ColorEquals(c, colors::kCyan);
        magenta = magenta || ColorEquals(c, colors::kMagenta);
        // The motion's left hand is not confident from 4.5 s to 5.5 s.
        const float t = run.Time(r);
        if (t >= 4.5f && t < 5.5f) {
            // Noted so that a trace with no frame inside the gap cannot pass unchecked.
            untracked = true;
            EXPECT_EQ(run.Cell(r, std::string(kGuide[0]) + ".volume"), 0.0f);
            EXPECT_EQ(run.Cell(r, std::string(kTouch[0]) + ".volume"), 0.0f);
        }
    }
    EXPECT_TRUE(cyan && magenta && untracked);
}

TEST(MultiGuidanceCubeScene, PublishesTheRightHandsDistanceAndPlaysNoGuidance) {
    ShippedRun run("Multi_Guidance_Cube");
    ASSERT_EQ(run.result.exitCode, 0);
    bool reachedCube = false;
    for (std::size_t r = 0; r < run.rows.size(); ++r) {
        for (int h : {0, 1}) EXPECT_EQ(run.Cell(r, std::string(kGuide[h]) + ".playing"), 0.0f);
        const float d = run.Cell(r, "Cube.Multi_Guidance_Cube.min_dis");
        EXPECT_GE(d, 0.0f);
        // The right hand rests inside the cube from 4.5 s to 5.5 s.
        if (run.Time(r) > 4.6f && run.Time(r) < 5.4f) {
            // The checked frames start and end 0.1 s inside the rest period, so one at the edge of
            // the movement cannot fail the exact comparison with 0.
            EXPECT_EQ(d, 0.0f) << "frame " << r;
            reachedCube = true;
        }
    }
    EXPECT_TRUE(reachedCube);
}

TEST(MultiGuidanceSphereScene, BothHandsOnTheSurfacePlayTheCheckAndSilenceTouch) {
    ShippedRun run("Multi_Guidance_Sphere");
    ASSERT_EQ(run.result.exitCode, 0);
    int held = 0;
    for (std::size_t r = 0; r < run.rows.size(); ++r) {
        SCOPED_TRACE("frame " + std::to_string(r));
        // Frames without the check sound carry no claim here; the count of the remaining ones is
        // tested after the loop.
        if (run.Cell(r, std::string(kCheck) + ".playing") != 1.0f) continue;
        ++held;
        EXPECT_EQ(run.Cell(r, std::string(kCheck) + ".starts"), 1.0f) << "started in every frame it holds";
        EXPECT_TRUE(ColorEquals(Colour(run, r, "Sphere"), colors::kYellow));
        for (int h : {0, 1}) EXPECT_EQ(run.Cell(r, std::string(kTouch[h]) + ".playing"), 0.0f);
    }
    // The motion holds every probe on the surface from 3.5 s to 5 s.
    EXPECT_GT(held, 90);
}

// One short shipped run's trace and audio, byte for byte: a change of either between commits
// shows here, not only a change between two runs of one build.
TEST(PinnedRun, MultiGuidanceSphereGivesTheSameTraceAndAudioAsWhenPinned) {
    // Pairs an output file of the run with the digest its bytes must have.
    struct Pin {
        const char* file;
        const char* sha256;
    };
    // Multi_Guidance_Sphere on its 4 s motion (motions/pinch.json), seed 0, at the local time
    // 2026-01-02T03:04:05.678.
    const Pin pins[] = {
        {"trace.csv", "047127fc3d01f53d37df78e00690a634e9a74d6f44f9d75348e2f80883b93553"},
        {"audio.wav", "68de5296b530450d24bb8bb110c1b702a68bdb06919a0360ed1f86bc471793bd"},
    };
    // The time passed here has to equal the one the digests were taken at, which is also the one
    // in the failure message's command.
    ShippedRun run("Multi_Guidance_Sphere", "2026-01-02T03:04:05.678", "pinned");
    // Stops before any digest is compared if the run failed, so a broken run is not reported as
    // changed output.
    ASSERT_EQ(run.result.exitCode, 0);
    for (const Pin& p : pins) {
        SCOPED_TRACE(p.file);
        EXPECT_EQ(Sha256Hex(run.File(p.file)), p.sha256)
            << "the shipped run's " << p.file << " changed. If the change is on purpose, run "
            << "`build/sonotouch run Multi_Guidance_Sphere --now 2026-01-02T03:04:05.678 --out /tmp/pin`, "
            << "put `sha256sum /tmp/pin/" << p.file << "` here and say in the commit why the output changed; "
            << "if it is not, find what changed it.";
    }
}

} // namespace
} // namespace sonotouch
