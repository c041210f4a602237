// The made-up bones and the one-euro filter, as pure maths.
#include "import/HandSynthesis.h"
#include "import/OneEuroFilter.h"

#include "TestSupport.h"

#include "platform/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace sonotouch {
namespace {

constexpr int kMissing[] = {0, 1, 2, 15}; // wrist, forearm stub, thumb and pinky metacarpal bases, as Leap lacks them

TEST(HandSynthesis, BonesMadeUpFromTheModelsOwnJointsAreTheModels) {
    struct Case {
        const char* name;
        int side;
        glm::vec3 rotation;
        float scale;
    } cases[] = {
        {"left at rest", 0, {0, 0, 0}, 1.0f},
        {"right at rest", 1, {0, 0, 0}, 1.0f},
        {"left turned", 0, {-35, 45, 10}, 1.0f},
        {"right turned", 1, {65, -30, 0}, 1.0f},
        {"a larger left hand", 0, {20, 100, -40}, 1.2f},
        {"a smaller right hand", 1, {0, 180, 0}, 0.8f},
    };
    const glm::vec3 wrist(0.1f, 1.1f, 0.3f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BonePositions bones = PlaceHand(c.side, wrist, c.rotation, 0.0f);
        for (glm::vec3& b : bones) b = wrist + c.scale * (b - wrist);
        // The model's frame, turned: fingers along z, the back of the hand along y.
        const glm::mat3 turn = glm::mat3_cast(EulerDegrees(c.rotation));
        const glm::vec3 z = turn * glm::vec3(0, 0, 1);
        const glm::vec3 y = turn * glm::vec3(0, 1, 0);
        std::array<bool, kBoneCount> given;
        given.fill(true);
        for (int m : kMissing) given[static_cast<std::size_t>(m)] = false;
        EXPECT_NEAR(HandScale(c.side, bones, given), c.scale, 1e-5f);
        const auto axes = AxesFromPalm(z, -y);
        ASSERT_TRUE(axes.has_value());
        BonePositions input = bones;
        for (int m : kMissing) input[static_cast<std::size_t>(m)] = glm::vec3(99.0f);
        const BonePositions made = SynthesiseBones(c.side, input, given, *axes, HandScale(c.side, input, given));
        for (int b = 0; b < kBoneCount; ++b) {
            SCOPED_TRACE(BoneNames()[static_cast<std::size_t>(b)]);
            test::ExpectVecNear(made[static_cast<std::size_t>(b)], bones[static_cast<std::size_t>(b)], 1e-5f);
        }
    }
    EXPECT_FALSE(AxesFromPalm({0, 0, 1}, {0, 0, -1}).has_value()) << "a normal along the direction gives no frame";
    EXPECT_FALSE(AxesFromPalm({0, 0, 0}, {0, -1, 0}).has_value());
}

TEST(OneEuroFilter, PassesTheFirstValueHoldsAConstantAndLagsAStep) {
    OneEuroFilter::Settings s;
    s.minCutoff = 1.0;
    s.beta = 0.0;
    OneEuroFilter f(s);
    EXPECT_EQ(f.Filter(0.0, 2.0), 2.0);
    EXPECT_NEAR(f.Filter(0.01, 2.0), 2.0, 1e-12);
    // A step with beta 0 is a first-order low-pass: alpha = 1 / (1 + tau / dt).
    const double tau = 1.0 / (2.0 * std::numbers::pi);
    const double alpha = 1.0 / (1.0 + tau / 0.01);
    EXPECT_NEAR(f.Filter(0.02, 3.0), 2.0 + alpha, 1e-12);
    f.Reset();
    EXPECT_EQ(f.Filter(0.03, 7.0), 7.0) << "after a gap the hand comes back where it is";
    // With a large beta, a fast move is followed closely.
    s.beta = 100.0;
    OneEuroFilter fast(s);
    fast.Filter(0.0, 0.0);
    double v = 0.0;
    for (int k = 1; k <= 10; ++k) v = fast.Filter(k * 0.01, k * 0.01);
    EXPECT_NEAR(v, 0.1, 0.01);
}

} // namespace
} // namespace sonotouch
