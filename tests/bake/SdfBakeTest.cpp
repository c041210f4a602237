/*
 * Checks the distance-field bake from mesh to text and back, and the errors raised on the way. The
 * main test takes half-extents from HalfExtentsFor, bakes with BakeSdf, prints with WriteGrid and
 * reads the text with a small parser of its own, so the text layout is tested together with the
 * distances, which are compared with closed formulas. The sign tests ask WindingTree directly at
 * chosen points. One grid unit is a hundredth of a model unit, for node spacing, half-extents and
 * stored distances alike.
 */
#include "bake/SdfBake.h"

#include "bake/BakeTestMeshes.h"
#include "bake/WindingTree.h"
#include "platform/assets/MeshImport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

namespace sonotouch {
namespace {

using testing::Box;
using testing::BoxDistance;
using testing::Pyramid;
using testing::PyramidDistance;

// The reader side as the scenes see it: numbers one per line, half-extents last.
struct ReadGrid {
    std::vector<float> values;
    // Counted in steps from the centre node, so an axis with half-extent h has 2 * h + 1 nodes.
    int hx = 0, hy = 0, hz = 0;
    float At(int i, int j, int k) const {
        const int ny = 2 * hy + 1, nz = 2 * hz + 1;
        // x varies slowest and z fastest. With half-extents 1, 1, 1 the centre node (1, 1, 1) is
        // number 1 * 9 + 1 * 3 + 1 = 13 of 0 to 26. A number past the list throws.
        return values.at(static_cast<std::size_t>(i * ny * nz + j * nz + k));
    }
};

ReadGrid ParseGrid(const std::string& text) {
    ReadGrid g;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        float v = 0;
        // from_chars stops at the first character it cannot use and still reports success, so the
        // end pointer is checked too: "1.5 " fails for its trailing space.
        const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
        EXPECT_TRUE(ec == std::errc() && end == line.data() + line.size()) << "bad line '" << line << "'";
        g.values.push_back(v);
    }
    EXPECT_GE(g.values.size(), 3u);
    // The last three lines are x, y, z, so taking them from the back yields z first. After the
    // third pop only node distances are left.
    g.hz = static_cast<int>(g.values.back());
    g.values.pop_back();
    g.hy = static_cast<int>(g.values.back());
    g.values.pop_back();
    g.hx = static_cast<int>(g.values.back());
    g.values.pop_back();
    return g;
}

TEST(SdfBake, WrittenGridMatchesExactDistanceAtEveryNode) {
    struct Case {
        const char* name;
        Mesh mesh;
        std::function<double(glm::dvec3)> exact;
        double margin;
    };
    // The cube looks the same from every side and cannot show swapped or mirrored axes. The
    // off-centre box can: its sides differ and its z range, 0.005 to 0.065, lies wholly on one
    // side of the origin.
    const Case cases[] = {
        {"Cube", Box(glm::vec3(0.1f)), [](glm::dvec3 p) { return BoxDistance(p, glm::dvec3(0.1)); }, 0.05},
        {"OffCentreBox", Box({0.05f, 0.08f, 0.03f}, {0.02f, -0.013f, 0.035f}),
         [](glm::dvec3 p) { return BoxDistance(p - glm::dvec3(0.02, -0.013, 0.035), glm::dvec3(0.05, 0.08, 0.03)); },
         0.02},
        {"Pyramid", Pyramid(0.3f, 0.24f), [](glm::dvec3 p) { return PyramidDistance(p, 0.3, 0.24); }, 0.03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GridHalfExtents half = HalfExtentsFor(c.mesh, c.margin);
        std::ostringstream text;
        // The bake is split over three threads, so a value stored at the wrong node by one of them
        // shows in the comparison below.
        WriteGrid(text, BakeSdf(c.mesh, half, {.threads = 3, .progress = {}}));
        const ReadGrid g = ParseGrid(text.str());
        // These are ASSERTs because the loops index by the parsed sizes; with wrong ones, each
        // later comparison would be about the wrong node.
        ASSERT_EQ(g.hx, half.x);
        ASSERT_EQ(g.hy, half.y);
        ASSERT_EQ(g.hz, half.z);
        ASSERT_EQ(g.values.size(), static_cast<std::size_t>((2 * g.hx + 1) * (2 * g.hy + 1) * (2 * g.hz + 1)));
        int failures = 0;
        // The limit is tested once per x slice, so the slice that reaches five failures is still
        // finished and may report more.
        for (int i = 0; i <= 2 * g.hx && failures < 5; ++i) {
            for (int j = 0; j <= 2 * g.hy; ++j) {
                for (int k = 0; k <= 2 * g.hz; ++k) {
                    // Node positions as the sampler places them: z runs against the model's z.
                    const glm::dvec3 p((i - g.hx) / 100.0, (j - g.hy) / 100.0, (g.hz - k) / 100.0);
                    const double want = c.exact(p);
                    // Stored distances are in grid units; dividing by 100 brings them to the model
                    // units of the exact formula. The tolerance of 1e-4 is then a hundredth of a
                    // grid step.
                    const double got = g.At(i, j, k) / 100.0;
                    if (std::abs(got - want) > 1e-4) {
                        ADD_FAILURE() << "node (" << i << ", " << j << ", " << k << ") at (" << p.x << ", " << p.y
                                      << ", " << p.z << "): " << got << " != " << want;
                        ++failures;
                    }
                }
            }
        }
    }
}

TEST(SdfBake, HalfExtentsHoldTheBoundsAboutTheOriginPlusMargin) {
    struct Case {
        const char* name;
        Mesh mesh;
        double margin;
        GridHalfExtents want;
    };
    // Each axis takes the farthest reach from the origin, not half the mesh's size. In OneSided, x
    // runs from 0.1 to 0.3 and gives 30, and z from -0.4 to -0.2 gives 40. Tiny reaches a tenth of
    // a step and still gets 1, the least half-extent BakeSdf accepts.
    const Case cases[] = {
        {"UnitCube", Box(glm::vec3(0.5f)), 0.05, {55, 55, 55}},
        {"OneSided", Box({0.1f, 0.1f, 0.1f}, {0.2f, 0.0f, -0.3f}), 0.0, {30, 10, 40}},
        {"Tiny", Box(glm::vec3(0.001f)), 0.0, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HalfExtentsFor(c.mesh, c.margin), c.want);
    }
}

// Half-extents come from a double converted to int: beyond the int range the conversion has
// no value, so a far vertex or margin must be refused before it.
TEST(SdfBake, HalfExtentsBeyondTheGridReachAreRefused) {
    Mesh far = Box(glm::vec3(0.1f));
    far.vertices[3].y = 1e30f;
    Mesh infinite = Box(glm::vec3(0.1f));
    infinite.vertices[5].z = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        const Mesh* mesh;
        double margin;
        const char* message;
    };
    const Mesh cube = Box(glm::vec3(0.5f));
    // FarMargin is too far on all axes and the message names x, the first; FarVertex is too far on
    // y alone. Vertices are counted from 1 in messages, so vertices[5] is "vertex 6".
    const Case cases[] = {
        {"FarMargin", &cube, 1e30,
         "the grid would reach 1e+30 model units from the origin along x; at most 10000 (1000000 grid units)"},
        {"FarVertex", &far, 0.05,
         "the grid would reach 1e+30 model units from the origin along y; at most 10000 (1000000 grid units)"},
        {"InfiniteVertex", &infinite, 0.05, "vertex 6 is not finite"},
        {"InfiniteMargin", &cube, std::numeric_limits<double>::infinity(), "the margin inf is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            HalfExtentsFor(*c.mesh, c.margin);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The cube reaches 0.5, so this margin brings the sum to exactly the limit, which is still
    // allowed.
    EXPECT_EQ(HalfExtentsFor(cube, kMaxGridReach - 0.5),
              (GridHalfExtents{kMaxBakeHalfExtent, kMaxBakeHalfExtent, kMaxBakeHalfExtent}));
}

// Ray parity fails on open or overlapping surfaces; the winding number keeps the sign.
TEST(SdfBake, SignSurvivesHolesAndOverlaps) {
    Mesh holed = Box(glm::vec3(0.1f));
    holed.triangles.resize(holed.triangles.size() - 3); // the upper-left half of the +z face gone
    Mesh overlapping = Box(glm::vec3(0.1f));
    const Mesh second = Box(glm::vec3(0.1f), {0.1f, 0.0f, 0.0f});
    // The second box's indices must skip the eight vertices of the first, since both share one
    // vertex list after the insert below.
    for (std::uint32_t t : second.triangles) overlapping.triangles.push_back(t + 8);
    overlapping.vertices.insert(overlapping.vertices.end(), second.vertices.begin(), second.vertices.end());
    struct Case {
        const char* name;
        const Mesh* mesh;
        glm::dvec3 p;
        bool inside;
    };
    // The two boxes span x from -0.1 to 0.1 and from 0 to 0.2, so 0.05 lies in both, 0.15 in the
    // second only and 0.25 in neither.
    const Case cases[] = {
        {"HoledCentre", &holed, {0, 0, 0}, true},
        {"HoledBehindTheHole", &holed, {-0.03, 0.03, 0.05}, true},
        {"HoledInFrontOfTheHole", &holed, {-0.03, 0.03, 0.15}, false},
        {"HoledSide", &holed, {0.2, 0, 0}, false},
        {"InOverlap", &overlapping, {0.05, 0, 0}, true},
        {"InSecondOnly", &overlapping, {0.15, 0.05, 0}, true},
        {"BesideBoth", &overlapping, {0.25, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindingTree bvh(*c.mesh);
        // A closed surface gives 1 inside and 0 outside, two overlapping ones give 2 where they
        // meet, and a hole takes away its share. At the centre of the holed cube one of twelve
        // equal triangles is missing, which leaves about 0.92, so 0.5 still parts inside from
        // outside.
        EXPECT_EQ(bvh.WindingNumber(c.p) > 0.5, c.inside) << bvh.WindingNumber(c.p);
    }
}

TEST(SdfBake, BunnySignAtKnownPoints) {
    const auto bunny = LoadMeshFile(std::string(SONOTOUCH_SOURCE_DIR) + "/assets/bunny/bunny.obj");
    const WindingTree bvh(*bunny);
    struct Case {
        const char* name;
        glm::dvec3 p;
        bool inside;
    };
    // The point between the ears is inside the model's overall bounds yet outside its surface, so
    // a test against bounds alone would get it wrong.
    const Case cases[] = {
        {"Body", {0.01, -0.03, 0.0}, true},
        {"Head", {-0.045, 0.03, 0.01}, true},
        {"AboveTheBack", {0.03, 0.07, 0.0}, false},
        {"BelowTheFeet", {0.0, -0.1, 0.0}, false},
        {"BetweenTheEars", {-0.03, 0.085, 0.0}, false},
        {"FarAway", {1.0, 1.0, 1.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bvh.WindingNumber(c.p) > 0.5, c.inside) << bvh.WindingNumber(c.p);
    }
}

TEST(SdfBake, RejectsBadGrids) {
    struct Case {
        const char* name;
        Mesh mesh;
        GridHalfExtents half;
        const char* message;
    };
    // The limit per axis and the limit on the node count are separate: 5000 passes the first, but
    // 10001 cubed is about 1e12 nodes. 1000001 is one step past the axis limit.
    const Case cases[] = {
        {"NoTriangles", Mesh{}, {1, 1, 1}, "the mesh has no triangles"},
        {"ZeroHalfExtent", Box(glm::vec3(0.1f)), {1, 0, 1}, "half-extents must be whole numbers from 1 to 1000000"},
        {"BeyondTheReader", Box(glm::vec3(0.1f)), {1, 1000001, 1}, "half-extents must be whole numbers from 1 to 1000000"},
        {"TooLarge", Box(glm::vec3(0.1f)), {5000, 5000, 5000},
         "a grid of 10001 x 10001 x 10001 nodes is too large; at most 268435456 nodes"},
        {"InfiniteVertex", [] {
             Mesh m = Box(glm::vec3(0.1f));
             m.vertices[2].x = -std::numeric_limits<float>::infinity();
             return m;
         }(), {2, 2, 2}, "vertex 3 is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            BakeSdf(c.mesh, c.half);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(SdfBake, ProgressEndsAtTheNodeCount) {
    std::size_t lastDone = 0, lastTotal = 0;
    // The callback changes plain locals without a lock, so it relies on calls coming one at a
    // time, with a count that never falls, even with two threads.
    BakeSdf(Box(glm::vec3(0.05f)), {8, 8, 8}, {.threads = 2, .progress = [&](std::size_t done, std::size_t total) {
                                                   EXPECT_GE(done, lastDone);
                                                   lastDone = done;
                                                   lastTotal = total;
                                               }});
    // Half-extent 8 gives 17 nodes per axis, 4913 in all. If the callback were never called,
    // lastTotal would still be 0 and fail here.
    EXPECT_EQ(lastTotal, 17u * 17u * 17u);
    EXPECT_EQ(lastDone, lastTotal);
}

} // namespace
} // namespace sonotouch
