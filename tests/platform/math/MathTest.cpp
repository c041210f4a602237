/*
 * Checks the rotation helpers by what they do to vectors, so a quaternion's sign doesn't matter.
 * Each table row is one rotation with its expected effect, and the Euler test also goes from
 * angles to a rotation and back.
 */
#include "platform/math/Math.h"

#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

namespace sonotouch {
namespace {

void ExpectNear(glm::vec3 got, glm::vec3 expected, float tolerance) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

TEST(MathTest, AngleAxisTurnsByTheRightHandRule) {
    struct Case {
        const char* name;
        float angle;
        glm::vec3 axis, from, to;
    };
    // Angles are in radians here, while the Euler helpers take degrees.
    const float quarter = glm::half_pi<float>();
    const Case cases[] = {
        {"quarter about +z takes +x to +y", quarter, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"quarter about +x takes +y to +z", quarter, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"quarter about +y takes +z to +x", quarter, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {"minus a quarter about +z takes +y to +x", -quarter, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        {"a half turn about +y takes +x to -x", glm::pi<float>(), {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}},
        {"no turn", 0.0f, {0, 1, 0}, {0.3f, 0.4f, 0.5f}, {0.3f, 0.4f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(AngleAxis(c.angle, c.axis) * c.from, c.to, 1e-6f);
    }
}

TEST(MathTest, RotationBetweenTakesFromOntoTo) {
    struct Case {
        const char* name;
        glm::vec3 from, to;
    };
    // The last three rows are the degenerate ones: the cross product of the two directions is
    // zero, so it gives no axis to turn about.
    const Case cases[] = {
        {"a quarter turn", {0, 1, 0}, {1, 0, 0}},
        {"an oblique pair", {0, 1, 0}, glm::normalize(glm::vec3(0.3f, -0.2f, 0.9f))},
        {"the same direction", {0, 1, 0}, {0, 1, 0}},
        {"opposite, about an axis normal to +y", {0, 1, 0}, {0, -1, 0}},
        {"opposite along z, where +z x from is zero", {0, 0, 1}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::quat r = RotationBetween(c.from, c.to);
        // Checked apart from the direction, since a result that isn't of unit length would no
        // longer be a pure rotation.
        EXPECT_NEAR(glm::length(r), 1.0f, 1e-6f);
        ExpectNear(r * c.from, c.to, 1e-6f);
    }
}

TEST(MathTest, EulerDegreesRoundTrip) {
    struct Case {
        const char* name;
        glm::vec3 degrees;
    };
    // Angles come back unchanged only while x stays inside a quarter turn; y may go beyond it, as
    // 120 does.
    const Case cases[] = {
        {"zero", {0, 0, 0}},
        {"each axis", {10, 35, -20}},
        {"beyond a quarter in y", {-30, 120, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(ToEulerDegrees(EulerDegrees(c.degrees)), c.degrees, 1e-4f);
    }
    // Straight up (x = -90): z folds into y; the rotation itself is kept.
    const glm::quat locked = EulerDegrees({-90, 30, 20});
    const glm::vec3 e = ToEulerDegrees(locked);
    EXPECT_NEAR(e.x, -90.0f, 1e-3f);
    EXPECT_NEAR(e.z, 0.0f, 1e-6f);
    // The angles differ from those put in, so the two rotations are compared by turning a vector
    // that lies on no axis.
    ExpectNear(EulerDegrees(e) * glm::vec3(0.2f, 0.5f, 0.7f), locked * glm::vec3(0.2f, 0.5f, 0.7f), 1e-5f);
}

} // namespace
} // namespace sonotouch
