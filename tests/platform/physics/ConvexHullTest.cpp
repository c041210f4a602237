#include "platform/physics/ConvexHull.h"

#include "platform/assets/Mesh.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sonotouch {
namespace {

// Qhull splits flat faces into triangles that share the face's plane; the hull keeps it once,
// so the tests that run over every plane do no work twice.
TEST(ConvexHullTest, KeepsEachFacePlaneOnce) {
    struct Case {
        const char* name;
        PrimitiveType type;
        std::size_t planes;
    };
    const Case cases[] = {
        {"cube", PrimitiveType::Cube, 6},
        {"cylinder: 24 sides and two caps", PrimitiveType::Cylinder, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvexHull hull = BuildConvexHull(Mesh::Primitive(c.type)->vertices);
        ASSERT_EQ(hull.planes.size(), c.planes);
        for (std::size_t i = 0; i < hull.planes.size(); ++i) {
            EXPECT_NEAR(glm::length(glm::vec3(hull.planes[i])), 1.0f, 1e-5f);
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_NE(std::memcmp(&hull.planes[i], &hull.planes[j], sizeof(glm::vec4)), 0) << i << " repeats " << j;
            }
        }
        // Every corner lies on or inside every plane.
        for (glm::vec3 v : hull.vertices) {
            for (glm::vec4 p : hull.planes) EXPECT_LE(glm::dot(glm::vec3(p), v) - p.w, 1e-5f);
        }
    }
}

} // namespace
} // namespace sonotouch
