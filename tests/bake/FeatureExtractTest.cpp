/*
 * Checks the extraction of sharp edges and corners from meshes, the text form they are written in,
 * and the committed asset files. Generated boxes and a pyramid supply known counts and positions;
 * their features are written to a string, split back into rows and unmirrored before being
 * compared. The committed texts pass through the same row parser and are measured against their
 * meshes by distance. The distance grids are parsed that way too, then checked for size, shared
 * frame and sign at chosen nodes.
 */
#include "bake/FeatureExtract.h"

#include "bake/BakeTestMeshes.h"
#include "bake/WindingTree.h"
#include "platform/assets/MeshImport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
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
            // Every separator ends a field, so "1 2,3" gives three values, while a doubled or
            // trailing separator gives an empty field, which the number check below reports.
            const std::string field = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
            float v = 0;
            // The whole field must be consumed, so a stray carriage return or unit fails the test.
            // The row still gets a value, which keeps the later columns in place.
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
    // Negating x and z twice restores the point, so the same change serves for writing and
    // reading. A row that is too short throws here instead of reading past its end.
    return {-row.at(at), row.at(at + 1), -row.at(at + 2)};
}

using Key = std::tuple<float, float, float>;
// Gives points an order so that sets can hold them. The comparison is exact, without a tolerance,
// but 0 and -0 count as equal, which matters because the mirror can turn one into the other.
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
    // A repeated corner would collapse in the set, so eight keys mean that no corner was written
    // twice.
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
        // Between two cube corners each component of d is 0 or 1, so a sum of 1 means a single
        // axis; a face diagonal would give 2.
        EXPECT_NEAR(d.x + d.y + d.z, 1.0f, 1e-6f);
        EXPECT_NEAR(BoxDistance(glm::dvec3(a + b) * 0.5, half), 0.0, 1e-6);
        // Ordering the ends makes an edge and its reverse the same key, so a duplicate written
        // backwards is caught by the count. The references minmax returns point to temporaries
        // that live until the end of this statement, by which time insert has made its copy.
        edgeSet.insert(std::minmax(KeyOf(a), KeyOf(b)));
    }
    EXPECT_EQ(edgeSet.size(), 12u);
}

TEST(FeatureExtract, TextPointsAreMirroredInXAndZ) {
    SharpFeatures f;
    // These fractions are exact in binary, so the expected text has no rounding in it.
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
    // Every index gets a vertex of its own, so no two triangles share one. The extractor has to
    // join faces by position, or each side would look like an open border.
    for (std::uint32_t v : split.triangles) {
        perFace.triangles.push_back(static_cast<std::uint32_t>(perFace.vertices.size()));
        perFace.vertices.push_back(split.vertices[v]);
    }
    // A small box half sunk into a big one: only its outer part keeps features.
    Mesh merged = Box(glm::vec3(0.5f));
    // The knob spans y from 0.45 to 0.65 while the big box ends at 0.5, so its bottom square is
    // buried and its top stands clear.
    const Mesh knob = Box(glm::vec3(0.1f), {0.0f, 0.55f, 0.0f});
    // The big box has 8 vertices, so the knob's indices move up by 8 to match where its vertices
    // are appended.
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
    // Neighbouring cube faces meet at 90 degrees, so limits of 89 and 91 fall on either side of
    // it. Border edges count whatever the limit: at 91 the open box keeps just the 4 around its
    // missing face, and no corners.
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

namespace sonotouch {
namespace {

std::string ReadText(const std::string& path) {
    // Binary mode keeps line endings as they are on disk, so the parser sees any carriage return.
    // A file that cannot be opened is reported and yields an empty string, hence no rows.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The committed texts, read as the scenes read them, lie on their meshes.
TEST(CommittedAssets, FeatureTextsLieOnTheirMeshes) {
    struct Case {
        const char* mesh;
        const char* corners;
        const char* edges;
        std::size_t cornerCount, edgeCount; // 0: not a designed count (organic shapes)
    };
    const Case cases[] = {
        {"cube/cube.obj", "cube/cube_corners.txt", "cube/cube_edges.txt", 8, 12},
        {"pyramid/pyramid.obj", "pyramid/pyramid_corners.txt", "pyramid/pyramid_edges.txt", 5, 8},
        {"hammer/hammer.obj", "hammer/hammer_corners.txt", "hammer/hammer_edges.txt", 16, 24},
        {"animal/animal.obj", "animal/animal_corners.txt", "animal/animal_edges.txt", 0, 0},
        {"bunny/bunny.obj", "bunny/bunny_corners.txt", "bunny/bunny_edges.txt", 0, 0},
    };
    const std::string dir = std::string(SONOTOUCH_SOURCE_DIR) + "/assets/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mesh);
        const WindingTree bvh(*LoadMeshFile(dir + c.mesh));
        const auto corners = ParseRows(ReadText(dir + c.corners));
        const auto edges = ParseRows(ReadText(dir + c.edges));
        if (c.cornerCount) {
            EXPECT_EQ(corners.size(), c.cornerCount);
        }
        if (c.edgeCount) {
            EXPECT_EQ(edges.size(), c.edgeCount);
        }
        // Even the shapes without a designed count must have some edges, otherwise the loops below
        // could pass without checking anything.
        EXPECT_FALSE(edges.empty());
        for (const auto& row : corners) {
            ASSERT_EQ(row.size(), 3u);
            EXPECT_NEAR(bvh.Distance(glm::dvec3(Unmirror(row, 0))), 0.0, 1e-5);
        }
        for (const auto& row : edges) {
            ASSERT_EQ(row.size(), 6u);
            const glm::vec3 a = Unmirror(row, 0), b = Unmirror(row, 3);
            // The middle is tested because both ends can lie on the mesh while the segment between
            // them cuts through the solid or spans a gap.
            EXPECT_NEAR(bvh.Distance(glm::dvec3(a + b) * 0.5), 0.0, 1e-5);
        }
    }
}

// The pyramid's region distances take the apex from the first corner and rely on the base
// layout of the next four, once the loader has undone the mirror.
TEST(CommittedAssets, PyramidCornersListApexThenBaseInLayout) {
    const std::string dir = std::string(SONOTOUCH_SOURCE_DIR) + "/assets/pyramid/";
    const auto rows = ParseRows(ReadText(dir + "pyramid_corners.txt"));
    ASSERT_EQ(rows.size(), 5u);
    std::vector<glm::vec3> p;
    for (const auto& row : rows) p.push_back(Unmirror(row, 0));
    const glm::vec3 apex = p[0], b0 = p[1], b1 = p[2], b2 = p[3], b3 = p[4];
    for (glm::vec3 b : {b1, b2, b3}) EXPECT_NEAR(b.y, b0.y, 1e-6f);
    EXPECT_GT(apex.y, b0.y);
    for (glm::vec3 b : {b0, b1, b3}) {
        EXPECT_LT(b2.x, b.x + 1e-6f);
        EXPECT_LT(b2.z, b.z + 1e-6f);
        EXPECT_LE(b.x, b1.x + 1e-6f);
    }
    // The comparisons above allow ties within the tolerance; these two strict ones rule out a base
    // collapsed to a single x or z.
    EXPECT_LT(b2.x, b1.x);
    EXPECT_LT(b2.z, b3.z);
    for (glm::vec3 b : {b0, b1, b2}) EXPECT_LE(b.z, b3.z + 1e-6f);
    // The same points as the extracted corners.
    const SharpFeatures f = ExtractSharpFeatures(*LoadMeshFile(dir + "pyramid.obj"));
    // Sets drop the order, which was checked above, and compare the points exactly, so the text
    // must carry enough digits to give back the same floats.
    std::set<Key> extracted, listed;
    for (glm::vec3 c : f.corners) extracted.insert(KeyOf(c));
    for (glm::vec3 c : p) listed.insert(KeyOf(c));
    EXPECT_EQ(extracted, listed);
}

TEST(CommittedAssets, GridsHoldTheirNodesAndCentreTheShape) {
    struct Case {
        const char* grid;
        bool solidAtOrigin;
    };
    const Case cases[] = {
        {"cube/cube_sdf.txt", true},          {"pyramid/pyramid_sdf.txt", true},
        {"hammer/hammer_sdf.txt", true},      {"animal/animal_sdf.txt", true},
        {"animal/animal_feet_sdf.txt", false}, {"animal/animal_tail_sdf.txt", false},
        {"animal/animal_ears_sdf.txt", false}, {"bunny/bunny_sdf.txt", true},
    };
    const std::string dir = std::string(SONOTOUCH_SOURCE_DIR) + "/assets/";
    std::vector<float> animalHalf;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        const auto rows = ParseRows(ReadText(dir + c.grid));
        ASSERT_GT(rows.size(), 3u);
        // The last three rows hold the half extents, and the rows before them are the nodes.
        const std::size_t n = rows.size() - 3;
        const int hx = static_cast<int>(rows[n][0]), hy = static_cast<int>(rows[n + 1][0]),
                  hz = static_cast<int>(rows[n + 2][0]);
        // Each axis has 2 * h + 1 nodes: half extents of 22, 19 and 10 need 45 * 39 * 21 = 36855.
        // The test stops on a mismatch, because the index of the origin below relies on this size.
        ASSERT_EQ(n, static_cast<std::size_t>((2 * hx + 1) * (2 * hy + 1) * (2 * hz + 1)));
        if (std::string(c.grid).rfind("animal/", 0) == 0) {
            const std::vector<float> half{rows[n][0], rows[n + 1][0], rows[n + 2][0]};
            // The first animal grid in the table sets the frame for the others, so the body grid
            // has to stay ahead of the region grids.
            if (animalHalf.empty()) animalHalf = half;
            EXPECT_EQ(half, animalHalf) << "the region grids share the body grid's frame";
        }
        // z varies fastest, then y, then x, so this is the middle node. For 22, 19 and 10 it is 22
        // * 819 + 19 * 21 + 10 = 18427, with as many nodes before it as after.
        const float origin = rows[static_cast<std::size_t>(hx * (2 * hy + 1) * (2 * hz + 1) + hy * (2 * hz + 1) + hz)][0];
        // The feet, tail and ears grids each cover a part away from the centre, so the origin must
        // read as outside there.
        EXPECT_EQ(origin < 0.0f, c.solidAtOrigin);
        EXPECT_GT(rows.front()[0], 0.0f); // a corner of the box lies outside
        EXPECT_GT(rows[n - 1][0], 0.0f);
    }
}

} // namespace
} // namespace sonotouch
