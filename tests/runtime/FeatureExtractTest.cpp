#include "runtime/FeatureExtract.h"

#include "runtime/BakeTestMeshes.h"

#include <gtest/gtest.h>

#include <charconv>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

namespace sonotouch {
namespace {

using testing::Box;
using testing::BoxDistance;
using testing::Pyramid;

// Rows as the extended reader splits them: fields at every " " and ",".
std::vector<std::vector<float>> ParseRows(const std::string& text) {
    std::vector<std::vector<float>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<float> row;
        std::size_t start = 0;
        while (true) {
            const std::size_t end = line.find_first_of(" ,", start);
            const std::string field = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
            float v = 0;
            const auto [p, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
            EXPECT_TRUE(ec == std::errc() && p == field.data() + field.size()) << "bad field '" << field << "'";
            row.push_back(v);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

// What the loader does with a text point.
glm::vec3 Unmirror(const std::vector<float>& row, std::size_t at) {
    return {-row.at(at), row.at(at + 1), -row.at(at + 2)};
}

using Key = std::tuple<float, float, float>;
Key KeyOf(glm::vec3 p) { return {p.x, p.y, p.z}; }

TEST(FeatureExtract, CubeTextsHoldItsTwelveEdgesAndEightCornersOnTheMesh) {
    const glm::dvec3 half(0.5);
    const SharpFeatures f = ExtractSharpFeatures(Box(glm::vec3(0.5f)));
    std::ostringstream corners, edges;
    WriteCorners(corners, f.corners);
    WriteEdges(edges, f.edges);

    const auto cornerRows = ParseRows(corners.str());
    ASSERT_EQ(cornerRows.size(), 8u);
    std::set<Key> cornerSet;
    for (const auto& row : cornerRows) {
        ASSERT_EQ(row.size(), 3u);
        const glm::vec3 p = Unmirror(row, 0);
        EXPECT_NEAR(std::abs(p.x), 0.5f, 1e-6f);
        EXPECT_NEAR(std::abs(p.y), 0.5f, 1e-6f);
        EXPECT_NEAR(std::abs(p.z), 0.5f, 1e-6f);
        cornerSet.insert(KeyOf(p));
    }
    EXPECT_EQ(cornerSet.size(), 8u);

    const auto edgeRows = ParseRows(edges.str());
    ASSERT_EQ(edgeRows.size(), 12u);
    std::set<std::pair<Key, Key>> edgeSet;
    for (const auto& row : edgeRows) {
        ASSERT_EQ(row.size(), 6u);
        const glm::vec3 a = Unmirror(row, 0), b = Unmirror(row, 3);
        // Both ends are corners and the edge runs along one axis; its middle lies on the surface.
        EXPECT_TRUE(cornerSet.count(KeyOf(a)) && cornerSet.count(KeyOf(b)));
        const glm::vec3 d = glm::abs(b - a);
        EXPECT_NEAR(d.x + d.y + d.z, 1.0f, 1e-6f);
        EXPECT_NEAR(BoxDistance(glm::dvec3(a + b) * 0.5, half), 0.0, 1e-6);
        edgeSet.insert(std::minmax(KeyOf(a), KeyOf(b)));
    }
    EXPECT_EQ(edgeSet.size(), 12u);
}

TEST(FeatureExtract, TextPointsAreMirroredInXAndZ) {
    SharpFeatures f;
    f.corners = {{0.25f, -0.125f, 1.5f}};
    f.edges = {{{1, 2, 3}, {-4, 0.5f, -0.0625f}}};
    std::ostringstream corners, edges;
    WriteCorners(corners, f.corners);
    WriteEdges(edges, f.edges);
    EXPECT_EQ(corners.str(), "-0.25 -0.125 -1.5\n");
    EXPECT_EQ(edges.str(), "-1 2 -3 4 0.5 0.0625\n");
}

TEST(FeatureExtract, CountsFollowAngleBordersAndBuriedParts) {
    Mesh open = Box(glm::vec3(0.5f));
    open.triangles.resize(open.triangles.size() - 6); // the +z face removed: its border stays sharp
    Mesh split = Box(glm::vec3(0.5f));
    // The same cube with its vertices repeated per face, as STL files store it.
    Mesh perFace;
    for (std::uint32_t v : split.triangles) {
        perFace.triangles.push_back(static_cast<std::uint32_t>(perFace.vertices.size()));
        perFace.vertices.push_back(split.vertices[v]);
    }
    // A small box half sunk into a big one: only its outer part keeps features.
    Mesh merged = Box(glm::vec3(0.5f));
    const Mesh knob = Box(glm::vec3(0.1f), {0.0f, 0.55f, 0.0f});
    for (std::uint32_t t : knob.triangles) merged.triangles.push_back(t + 8);
    merged.vertices.insert(merged.vertices.end(), knob.vertices.begin(), knob.vertices.end());

    struct Case {
        const char* name;
        const Mesh* mesh;
        float angle;
        std::size_t edges, corners;
    };
    const Mesh cube = Box(glm::vec3(0.5f));
    const Mesh pyramid = Pyramid(0.3f, 0.3f);
    const Case cases[] = {
        {"CubeBelowRightAngle", &cube, 89.0f, 12, 8},
        {"CubeAboveRightAngle", &cube, 91.0f, 0, 0},
        {"CubeFacesApart", &perFace, 30.0f, 12, 8},
        {"OpenBox", &open, 30.0f, 12, 8},
        {"OpenBoxBorderOnly", &open, 91.0f, 4, 0},
        {"Pyramid", &pyramid, 30.0f, 8, 5},
        // The knob's top face edges (4) and its side edges' outer halves are above the cube;
        // its bottom square lies inside, so those 4 edges and 4 corners go.
        {"SunkKnob", &merged, 30.0f, 12 + 4 + 4, 8 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SharpFeatures f = ExtractSharpFeatures(*c.mesh, c.angle);
        EXPECT_EQ(f.edges.size(), c.edges);
        EXPECT_EQ(f.corners.size(), c.corners);
    }
}

} // namespace
} // namespace sonotouch
