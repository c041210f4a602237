/*
 * Checks a distance grid from its text form to the distance returned for a world point. A grid is
 * one flat list, the node values followed by three half-extents, with 100 grid steps to a local
 * unit and values in hundredths of that unit. The tests go from parsing, through the cell rule and
 * the eight-corner blend, to sampling in local space and finally to queries through a shape's
 * pose. MakeGrid supplies most grids: Linear ones have a known value at every point through
 * LinearAt, Scrambled ones show which node was read. StepByStep serves as the reference that the
 * production queries must match bit for bit.
 */
#include "geometry/DistanceGrid.h"

#include "TestSupport.h"

#include "platform/assets/Text.h"
#include "platform/base/Errors.h"
#include "platform/math/Math.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace sonotouch {
namespace {

// Allows for float rounding where a result is blended or transformed; results that must be exact
// are compared with EXPECT_EQ instead.
constexpr float kTol = 1e-5f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using test::MessageOf;

using NodeValue = std::function<float(int i, int j, int k)>;

// A cube grid of half-extent h with node (i, j, k) holding value(i, j, k), in file order.
DistanceGrid MakeGrid(int h, const NodeValue& value) {
    // The last index runs fastest, so node (i, j, k) sits at i * n * n + j * n + k. For h = 1
    // there are 27 nodes and 30 entries, and the middle node (1, 1, 1) is entry 9 + 3 + 1 = 13.
    DistanceGrid grid;
    const int n = 2 * h + 1;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k) grid.push_back(value(i, j, k));
        }
    }
    for (int a = 0; a < 3; ++a) grid.push_back(static_cast<float>(h));
    return grid;
}

// Linear in the indices, so any trilinear sample equals the formula at its grid position;
// a wrong axis, order or direction shows at once.
float Linear(int i, int j, int k) { return 100.0f * static_cast<float>(i) + 10.0f * static_cast<float>(j) + static_cast<float>(k); }

// Distinct, far from linear: a sample at a node matches only that node.
float Scrambled(int i, int j, int k) { return static_cast<float>((i * 37 + j * 11 + k * 5) % 23) - 11.0f; }

// The linear grid's value, in local units, at local point p of a grid of half-extent h.
float LinearAt(int h, glm::vec3 p) {
    // Adding h moves the local origin to the middle node, and z is negated because k runs against
    // local z. The final division turns grid units into local units. For h = 3 the origin gives
    // (300 + 30 + 3) / 100 = 3.33.
    const float i = 100.0f * p.x + static_cast<float>(h);
    const float j = 100.0f * p.y + static_cast<float>(h);
    const float k = -100.0f * p.z + static_cast<float>(h);
    return (100.0f * i + 10.0f * j + k) / 100.0f;
}

// Every value gets a line end, the last one too; the case without a final break has to remove it
// again.
std::string GridText(const DistanceGrid& grid, const char* lineEnd) {
    std::string text;
    for (float v : grid) text += FormatExact(v) + lineEnd;
    return text;
}

TEST(LoadSDFAsset, AnyLineEndsAndBlankLinesLoadTheSameList) {
    const DistanceGrid grid = MakeGrid(1, Scrambled);
    struct Case {
        const char* name;
        std::string text;
    };
    std::string mixed;
    const char* ends[] = {"\r\n", "\n", "\r"};
    // Changes the line end from value to value, so a loader that settled on one style after the
    // first line would fail.
    for (std::size_t n = 0; n < grid.size(); ++n) mixed += FormatExact(grid[n]) + ends[n % 3];
    std::string noFinalBreak = GridText(grid, "\n");
    // Removing one character is enough because the line end used here is a single LF.
    noFinalBreak.pop_back();
    const Case cases[] = {
        {"LF", GridText(grid, "\n")},
        {"CR LF", GridText(grid, "\r\n")},
        {"CR", GridText(grid, "\r")},
        {"mixed", mixed},
        {"no final break", noFinalBreak},
        {"empty lines anywhere", "\n\n" + GridText(grid, "\n\r\n") + "\r\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextAsset asset{"grid.txt", c.text};
        // The lists are compared exactly: the node values are small whole numbers, which a float
        // holds without rounding.
        EXPECT_EQ(LoadSDF_asset(&asset), grid);
    }
}

TEST(LoadSDFAsset, PlainDecimalsReadAsTheGeneralParserReadsThem) {
    // The loader reads "[-]digits[.digits]" lines itself, a long text in pieces on several
    // threads; every value must be the float that ParseFloat gives, to the bit, in order, long
    // mantissas, odd forms and every line end included.
    std::mt19937 random(7);
    std::string text;
    // Hand-picked forms: negative zeros, a point without digits after it, leading zeros, and more
    // digits than a float can hold. 16777217 is 2^24 + 1, the first whole number that a float has
    // to round.
    std::vector<std::string> lines = {"0", "-0", "-0.000", "1234567", "12345678", "0.1", "-99.995", "16777217",
                                      "3.4028235", "1.", "007.50", "0.0000001", "123456.7", "-1234.5678"};
    // The fixed seed makes the lines repeat from run to run. They have up to five digits before
    // the point and up to four after it, and every second one is negative.
    for (int n = 0; n < 200000; ++n) {
        const int whole = std::uniform_int_distribution<int>(0, 99999)(random);
        const int decimals = std::uniform_int_distribution<int>(0, 4)(random);
        std::string line(n % 2 ? "-" : "");
        line.append(std::to_string(whole));
        if (decimals > 0) {
            line += ".";
            for (int d = 0; d < decimals; ++d) line += static_cast<char>('0' + random() % 10);
        }
        lines.push_back(line);
    }
    // The fourth ending adds an empty line after the number. Empty lines must not yield values,
    // which the comparison of the two sizes below confirms.
    const char* ends[] = {"\n", "\r\n", "\r", "\n\n"};
    for (std::size_t n = 0; n < lines.size(); ++n) text += lines[n] + ends[n % 4];
    // Guards the purpose of the test: if the text were made shorter, the values could still match
    // without the parsing in pieces being exercised.
    ASSERT_GT(text.size(), std::size_t{1} << 20) << "long enough to be parsed in pieces";
    const TextAsset asset{"grid.txt", text};
    const DistanceGrid grid = LoadSDF_asset(&asset);
    ASSERT_EQ(grid.size(), lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Comparing bits tells -0 from 0, which == on floats does not. ASSERT stops at the first
        // mismatch instead of printing up to 200000 of them.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(grid[n]), std::bit_cast<std::uint32_t>(ParseFloat(lines[n]))) << lines[n];
    }
}

TEST(LoadSDFAsset, ALongTextNamesTheLineOfItsFirstBadNumber) {
    // Lines 1..300000 with CR LF and CR ends mixed in; two bad lines far apart, so they fall in
    // different pieces: the first one is named.
    std::string text;
    for (int n = 1; n <= 300000; ++n) {
        text += n == 250001 ? "x1" : (n == 290000 ? "2..5" : std::to_string(n % 1000) + ".5");
        text += n % 5 == 0 ? "\r\n" : (n % 7 == 0 ? "\r" : "\n");
    }
    const TextAsset asset{"big_sdf.txt", text};
    try {
        LoadSDF_asset(&asset);
        FAIL() << "expected a FormatError";
    } catch (const FormatError& e) {
        // The colons on both sides make sure that the whole line number matches and not part of a
        // longer one.
        EXPECT_NE(std::string(e.what()).find(":250001: "), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("\"x1\""), std::string::npos) << e.what();
    }
}

TEST(LoadSDFAsset, AcceptsTheNumberSyntaxAroundEachValue) {
    // Covers spaces around a number, a plus sign with an exponent, a comma between digit groups,
    // and a leading tab before a number without a whole part.
    const TextAsset asset{"grid.txt", " -1.5 \n+2e1\n1,000\n\t.25\n"};
    EXPECT_EQ(LoadSDF_asset(&asset), (DistanceGrid{-1.5f, 20.0f, 1000.0f, 0.25f}));
}

TEST(LoadSDFAsset, FailuresNameTheAssetAndLine) {
    // A null asset must raise an error that names the function, since there is no asset name to
    // report.
    EXPECT_NE(MessageOf<NullReferenceError>([] { LoadSDF_asset(nullptr); }).find("LoadSDF_asset"),
              std::string::npos);
    struct Case {
        const char* name;
        const char* text;
        const char* where;
        const char* quoted;
    };
    const Case cases[] = {
        {"word", "1\n2\nabc\n", "grid.txt:3:", "\"abc\""},
        {"blank line counts empty lines before it", "1\n\n   \n", "grid.txt:3:", "\"   \""},
        {"comma after the point", "1\r\n2.5,0\r\n", "grid.txt:2:", "\"2.5,0\""},
        {"two numbers on a line", "1 2", "grid.txt:1:", "\"1 2\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextAsset asset{"grid.txt", c.text};
        const std::string message = MessageOf<FormatError>([&] { LoadSDF_asset(&asset); });
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
        EXPECT_NE(message.find(c.quoted), std::string::npos) << message;
    }
}

TEST(GridCell, IntAndDeltaFollowTheCellRule) {
    struct Case {
        float v;
        int cell;
        float delta;
    };
    // The cell is v cut toward zero, less one when v is negative, and the delta is v minus the
    // cell. So -1 lies in cell -2 with delta 1, not in cell -1 with delta 0; both describe the
    // same position. Negative zero counts as zero.
    const Case cases[] = {
        {0.0f, 0, 0.0f},  {-0.0f, 0, 0.0f},     {0.25f, 0, 0.25f},  {2.0f, 2, 0.0f},   {2.75f, 2, 0.75f},
        {-0.5f, -1, 0.5f}, {-1.0f, -2, 1.0f},   {-2.0f, -3, 1.0f},  {-2.25f, -3, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(INT_(c.v), c.cell);
        EXPECT_EQ(Get_Delta(c.v), c.delta);
    }
    EXPECT_EQ(Get_Delta(glm::vec3(-1.0f, 0.5f, 3.0f)), glm::vec3(1.0f, 0.5f, 0.0f));
    // None of these fits an int: 3e9 is above 2147483647, and NaN and infinity have no whole
    // value. Converting them directly would be undefined behaviour, so the function must throw.
    for (float v : {kNaN, 3e9f, -3e9f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(v);
        EXPECT_NE(MessageOf<std::logic_error>([&] { INT_(v); }).find("INT_()"), std::string::npos);
    }
}

TEST(BoxLerp, CornerBitsSelectTheirCornerAndTheCentreIsTheMean) {
    // Powers of two make each sum of corners distinct, so a wrong or extra corner can be read off
    // the result.
    const std::array<float, 8> corners = {1, 2, 4, 8, 16, 32, 64, 128};
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        // Bit 0 of the corner number selects x, bit 1 y and bit 2 z. Corner 5 is therefore delta
        // (1, 0, 1).
        const glm::vec3 delta(static_cast<float>(c & 1), static_cast<float>((c >> 1) & 1),
                              static_cast<float>((c >> 2) & 1));
        EXPECT_EQ(box_lerp(corners, delta), corners[static_cast<std::size_t>(c)]);
    }
    // The centre gives all eight corners equal weight: 255 / 8 = 31.875. A quarter of the way
    // along x lies between corners 0 and 1: 1 + 0.25 * (2 - 1) = 1.25.
    EXPECT_NEAR(box_lerp(corners, glm::vec3(0.5f)), 255.0f / 8.0f, kTol);
    EXPECT_NEAR(box_lerp(corners, glm::vec3(0.25f, 0.0f, 0.0f)), 1.25f, kTol);
}

TEST(SampleGridLocal, NodesReadExactlyWithTheGridZAgainstTheModelZ) {
    // 5x5x5 so that a whole coordinate of -1 still lies inside the box.
    const DistanceGrid grid = MakeGrid(2, Scrambled);
    // The cases below need 0.01 to land on a whole grid coordinate after rounding. Were the
    // product slightly off -1, they would test another cell than they claim.
    ASSERT_EQ(100.0f * -0.01f, -1.0f);
    struct Case {
        const char* name;
        glm::vec3 local;
        int i, j, k;
    };
    // With half-extent 2 the node index is 2 plus the grid coordinate. Local z = 0.01 becomes grid
    // coordinate -1 and so k = 1. For x = -0.01 the cell starts at index 0 and the offset 1 leads
    // to node 1.
    const Case cases[] = {
        {"origin", {0, 0, 0}, 2, 2, 2},
        {"x of -1 uses the cell below with offset 1", {-0.01f, 0, 0}, 1, 2, 2},
        {"y of +1", {0, 0.01f, 0}, 2, 3, 2},
        {"local z of +1 is index k below the middle", {0, 0, 0.01f}, 2, 2, 1},
        {"local z of -1", {0, 0, -0.01f}, 2, 2, 3},
        {"all three", {0.01f, -0.01f, 0.01f}, 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<float> r = SampleGridLocal(grid, c.local);
        ASSERT_TRUE(r.has_value());
        // Exact equality holds because at a node one corner has weight 1 and the other seven have
        // weight 0.
        EXPECT_EQ(*r, Scrambled(c.i, c.j, c.k) / 100.0f);
    }
}

TEST(SampleGridLocal, OriginOfThreeCubedGridReadsLineFourteen) {
    DistanceGrid grid = MakeGrid(1, [](int, int, int) { return 7.0f; });
    // Entry 13 is the middle of the 27 nodes, and file lines count from 1. The stored -42 comes
    // back as -42 / 100 = -0.42.
    grid[13] = -42.0f; // line 14
    EXPECT_EQ(SampleGridLocal(grid, glm::vec3(0.0f)), -0.42f);
}

TEST(SampleGridLocal, InterpolatesBetweenNodes) {
    // Trilinear blending reproduces a linear function apart from rounding, so points between nodes
    // can be checked against the formula. The points at 0.0299 lie just inside the face at 0.03.
    const DistanceGrid grid = MakeGrid(3, Linear);
    const glm::vec3 points[] = {
        {0.005f, 0.0f, 0.0f},   {0.0f, 0.0f, 0.005f},   {-0.0123f, 0.0271f, -0.0199f},
        {0.0299f, -0.0299f, 0.0299f}, {-0.02999f, 0.001f, 0.0f},
    };
    for (glm::vec3 p : points) {
        SCOPED_TRACE(::testing::Message() << p.x << ", " << p.y << ", " << p.z);
        const std::optional<float> r = SampleGridLocal(grid, p);
        ASSERT_TRUE(r.has_value());
        EXPECT_NEAR(*r, LinearAt(3, p), 1e-4f);
    }
    // Halfway between nodes (hx, hy, hz - 1) and (hx, hy, hz).
    EXPECT_NEAR(*SampleGridLocal(grid, {0.0f, 0.0f, 0.005f}), (Linear(3, 3, 2) + Linear(3, 3, 3)) / 200.0f, kTol);
}

TEST(SampleGridLocal, BoxFaceAndBeyondAreOutside) {
    // With half-extent 1 the faces lie at 0.01, which becomes grid coordinate 1. The inside test
    // is a strict "less than", so a point on a face is already outside, and one failing axis is
    // enough.
    const DistanceGrid grid = MakeGrid(1, Linear);
    struct Case {
        const char* name;
        glm::vec3 local;
    };
    const Case cases[] = {
        {"x on the face", {0.01f, 0, 0}},       {"x on the negative face", {-0.01f, 0, 0}},
        {"y on the face", {0, 0.01f, 0}},       {"z on the face", {0, 0, -0.01f}},
        {"far beyond on x only", {5.0f, 0, 0}}, {"beyond on z only", {0, 0, 0.02f}},
        {"NaN coordinate", {0, kNaN, 0}},       {"infinite coordinate", {0, 0, std::numeric_limits<float>::infinity()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SampleGridLocal(grid, c.local).has_value());
        // Outside the box the finish has no effect: each one returns exactly 0.51.
        for (GridFinish f : {GridFinish::Local, GridFinish::ClampInside, GridFinish::TimesLocalScaleX}) {
            EXPECT_EQ(GridDistanceAtPose({}, glm::quat(1, 0, 0, 0), glm::vec3(1.0f), grid, c.local, f), 0.51f);
        }
    }
    // Zero half-extents make a box with no inside at all.
    DistanceGrid flat = {3.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(SampleGridLocal(flat, glm::vec3(0.0f)).has_value());
}

TEST(SampleGridLocal, MalformedListsFailWithIndexOrFormatErrors) {
    // Two entries cannot even hold the three half-extents, so the list must be refused before a
    // node is looked up.
    EXPECT_NE(MessageOf<IndexError>([] { SampleGridLocal({1.0f, 1.0f}, glm::vec3(0.0f)); })
                  .find("at least the three half-extents"),
              std::string::npos);
    EXPECT_THROW(SampleGridLocal({}, glm::vec3(0.0f)), IndexError);

    struct Case {
        const char* name;
        float value;
        int axis;
    };
    const Case cases[] = {
        {"negative hx", -1.0f, 0},  {"negative fraction hy", -0.5f, 1}, {"NaN hz", kNaN, 2},
        {"huge hx", 1e7f, 0},       {"infinite hy", std::numeric_limits<float>::infinity(), 1},
    };
    const char* names[] = {"hx", "hy", "hz"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DistanceGrid grid = MakeGrid(1, Linear);
        // The last three entries are hx, hy and hz, so axis 1 replaces the second to last. The
        // other entries stay valid, and the message must name the one that was changed.
        grid[grid.size() - 3 + static_cast<std::size_t>(c.axis)] = c.value;
        const std::string message = MessageOf<FormatError>([&] { SampleGridLocal(grid, glm::vec3(0.0f)); });
        EXPECT_NE(message.find(std::string("half-extent ") + names[c.axis]), std::string::npos) << message;
    }
}

TEST(SampleGridLocal, ShortListFailsOnlyWhereNodesAreMissing) {
    DistanceGrid full = MakeGrid(1, Linear);
    // Keep the first 20 of 27 nodes, then the half-extents.
    DistanceGrid shortGrid(full.begin(), full.begin() + 20);
    // The half-extents still promise 27 nodes while 20 are present. A list is judged by the nodes
    // a query needs, not by its total length.
    shortGrid.insert(shortGrid.end(), {1.0f, 1.0f, 1.0f});
    const glm::vec3 lowCorner(-0.005f, -0.005f, 0.005f); // cell (0, 0, 0): nodes up to 13
    // Grid coordinate -0.5 lies in cell -1, which is index 0 for half-extent 1. The farthest
    // corner is then node 9 + 3 + 1 = 13, which the short list still has.
    EXPECT_NEAR(*SampleGridLocal(shortGrid, lowCorner), *SampleGridLocal(full, lowCorner), kTol);
    // The origin lies in the cell that starts at node 13, so its farthest corner is node 13 + 13 =
    // 26. That takes 27 nodes.
    const std::string message = MessageOf<IndexError>([&] { SampleGridLocal(shortGrid, glm::vec3(0.0f)); });
    EXPECT_NE(message.find("need 27"), std::string::npos) << message;

    // The half-extents at the end are never read as node values.
    DistanceGrid oneShort(full.begin(), full.begin() + 26);
    // With 26 nodes, hx takes the list position of the missing node 26. A check against the length
    // of the whole list would read it as a distance of 1 instead of failing.
    oneShort.insert(oneShort.end(), {1.0f, 1.0f, 1.0f});
    EXPECT_THROW(SampleGridLocal(oneShort, glm::vec3(0.004f, 0.004f, -0.004f)), IndexError);
}

TEST(GridDistanceAtPose, FinishesApplyOnlyInsideTheBox) {
    // One value everywhere: -250 grid units, i.e. 2.5 local units inside.
    const DistanceGrid inside = MakeGrid(2, [](int, int, int) { return -250.0f; });
    const DistanceGrid outside = MakeGrid(2, [](int, int, int) { return 30.0f; });
    // The query point below is this same position, so it maps to the local origin whatever the
    // rotation and scale are, and only the finish changes the result.
    const glm::vec3 position(1.0f, 2.0f, 3.0f);
    const glm::quat rotation = EulerDegrees({10.0f, 20.0f, 30.0f});
    const glm::vec3 scale(2.0f, 3.0f, 4.0f);
    struct Case {
        GridFinish finish;
        const DistanceGrid* grid;
        float expected;
    };
    // The inside grid samples to -250 / 100 = -2.5. ClampInside raises that to 0, and
    // TimesLocalScaleX multiplies it by the x scale of 2, giving -5. The positive 0.3 passes the
    // clamp unchanged and is scaled to 0.6.
    const Case cases[] = {
        {GridFinish::Local, &inside, -2.5f},         {GridFinish::Local, &outside, 0.3f},
        {GridFinish::ClampInside, &inside, 0.0f},    {GridFinish::ClampInside, &outside, 0.3f},
        {GridFinish::TimesLocalScaleX, &inside, -5.0f}, {GridFinish::TimesLocalScaleX, &outside, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.finish));
        EXPECT_NEAR(GridDistanceAtPose(position, rotation, scale, *c.grid, position, c.finish), c.expected, kTol);
    }
}

TEST(GridDistanceAtPose, WorldPointIsMappedIntoTheModelFrame) {
    const DistanceGrid grid = MakeGrid(3, Linear);
    const glm::vec3 position(0.3f, 1.1f, -0.4f);
    const glm::quat rotation = EulerDegrees({35.0f, -60.0f, 120.0f});
    const glm::vec3 scale(0.5f, 2.0f, 1.5f);
    // Local points are carried out to world space here, so the query has to undo scale, rotation
    // and translation to find them again.
    const glm::mat4 toWorld = Trs(position, rotation, scale);
    for (glm::vec3 local : {glm::vec3(0.0f), glm::vec3(0.011f, -0.023f, 0.007f), glm::vec3(-0.02f, 0.02f, -0.025f)}) {
        const glm::vec3 world = TransformPoint(toWorld, local);
        // The tolerance is wider than kTol because the grid value changes by 100 for each local
        // unit of x, which magnifies rounding in the world point.
        EXPECT_NEAR(GridDistanceAtPose(position, rotation, scale, grid, world, GridFinish::Local), LinearAt(3, local),
                    1e-3f);
        EXPECT_NEAR(GridDistanceAtPose(position, rotation, scale, grid, world, GridFinish::TimesLocalScaleX),
                    0.5f * LinearAt(3, local), 1e-3f);
    }
}

// The pose is read at every call: moving, turning or scaling the shape shows at once.
class ShapeGrid : public ::testing::Test {
protected:
    // Must be declared before m_shape, which is created from it while the members are initialised
    // in order.
    Scene m_scene;
    GameObject& m_shape = m_scene.CreateObject("Shape");
    DistanceGrid m_grid = MakeGrid(3, Linear);

    // The default finish multiplies by the local x scale, so it equals Local as long as the shape
    // has scale 1.
    float Query(glm::vec3 world, GridFinish finish = GridFinish::TimesLocalScaleX) {
        return SDF_distance_vertex(m_shape.transform(), m_grid, world, finish);
    }
};

TEST_F(ShapeGrid, FollowsTheShapesCurrentPose) {
    const glm::vec3 p(0.01f, 0.0f, 0.0f);
    EXPECT_NEAR(Query(p), LinearAt(3, p), kTol);

    // The shape now sits on the query point, which becomes its local origin.
    m_shape.transform().SetLocalPosition({0.01f, 0.0f, 0.0f});
    EXPECT_NEAR(Query(p), LinearAt(3, glm::vec3(0.0f)), kTol);

    // Passing an empty position also undoes the previous move, so that the turn is tested alone.
    m_shape.transform().SetLocal({}, EulerDegrees({0.0f, 90.0f, 0.0f}), glm::vec3(1.0f));
    // A quarter turn about y carries local +z onto world +x.
    EXPECT_NEAR(Query(p), LinearAt(3, {0.0f, 0.0f, 0.01f}), kTol);

    m_shape.transform().SetLocal({}, glm::quat(1, 0, 0, 0), glm::vec3(2.0f));
    // At scale 2 the world offset 0.01 is 0.005 in local space, and the finish then doubles the
    // sampled value. The Local finish below leaves out the doubling.
    EXPECT_NEAR(Query(p), 2.0f * LinearAt(3, {0.005f, 0.0f, 0.0f}), kTol);
    EXPECT_NEAR(Query(p, GridFinish::Local), LinearAt(3, {0.005f, 0.0f, 0.0f}), kTol);

    // About 5 units away, p is far outside a box that reaches 0.03 in local space.
    m_shape.transform().SetLocalPosition({5.0f, 0.0f, 0.0f});
    EXPECT_EQ(Query(p), 0.51f);
}

TEST_F(ShapeGrid, UsesWorldPoseOfAChildShape) {
    GameObject& parent = m_scene.CreateObject("Holder");
    GameObject& child = m_scene.CreateObject("Child", &parent);
    parent.transform().SetLocal({1.0f, 0.0f, 0.0f}, EulerDegrees({0.0f, 90.0f, 0.0f}), glm::vec3(1.0f));
    child.transform().SetLocalPosition({0.0f, 0.0f, 0.01f});
    // The point is built from the child's world transform, so a query that used just the child's
    // local pose would miss the holder's move and turn.
    const glm::vec3 world = child.transform().TransformPoint({0.01f, 0.0f, 0.0f});
    EXPECT_NEAR(SDF_distance_vertex(child.transform(), m_grid, world, GridFinish::Local),
                LinearAt(3, {0.01f, 0.0f, 0.0f}), kTol);
}

// The query written step by step from the public pieces, with checked reads: the fast path
// must give the same bits on every input.
float StepByStep(glm::vec3 position, glm::quat rotation, glm::vec3 scale, const DistanceGrid& grid, glm::vec3 point,
                 GridFinish finish) {
    const glm::vec3 local = InverseTrsPoint(position, rotation, scale, point);
    const GridExtents e = ReadGridExtents(grid);
    // Converts to grid coordinates, 100 steps to a unit, with z reversed because k runs against
    // local z.
    const glm::vec3 g(100.0f * local.x, 100.0f * local.y, -100.0f * local.z);
    // Written as "not less than" so that NaN, for which every comparison is false, also counts as
    // outside.
    if (!(std::fabs(g.x) < static_cast<float>(e.hx)) || !(std::fabs(g.y) < static_cast<float>(e.hy)) ||
        !(std::fabs(g.z) < static_cast<float>(e.hz))) {
        return 0.51f;
    }
    // Step sizes in the flat list: 1 for k, nz for j and ny * nz for i. With half-extents of 3
    // they are 1, 7 and 49.
    const long long nz = e.nz();
    const long long nynz = e.ny() * nz;
    // Index of the cell's lowest corner, the half-extents shifting coordinates so that they start
    // at 0. For the origin of a grid with half-extents 3 it is 3 * 49 + 3 * 7 + 3 = 171.
    const long long i0 = (e.hx + INT_(g.x)) * nynz + (e.hy + INT_(g.y)) * nz + (e.hz + INT_(g.z));
    auto node = [&](long long offset) { return At(grid, i0 + offset, "grid nodes"); };
    // The order must follow the corner bits of box_lerp: x toggles fastest, then y, then z. The
    // first four nodes share the lower k and the last four the upper one.
    const std::array<float, 8> corners = {node(0),        node(nynz),     node(nz),     node(nynz + nz),
                                          node(1),        node(nynz + 1), node(nz + 1), node(nynz + nz + 1)};
    const float r = box_lerp(corners, Get_Delta(g)) / 100.0f;
    switch (finish) {
    case GridFinish::Local:
        return r;
    case GridFinish::ClampInside:
        return std::max(r, 0.0f);
    case GridFinish::TimesLocalScaleX:
        // Only the x scale is applied, even when the scale is not uniform.
        return r * scale.x;
    }
    // Reached just for a value outside the listed finishes; NaN then shows up as a wrong result in
    // the comparison.
    return kNaN;
}

// Comparing bits instead of floats treats -0 and 0 as different and lets a NaN equal an identical
// NaN.
std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Exact equality of every result bit against the step-by-step query, over poses that
// exercise the rotation, a zero and a negative scale, non-cubic grids and a child shape
// whose parent moves between queries (a stale cached pose shows as a mismatch).
TEST_F(ShapeGrid, FastQueryMatchesTheStepByStepQueryBitForBit) {
    // The parent fields matter for cases with `child` set; the other cases query m_shape, which
    // does not hang under the holder.
    struct Case {
        const char* name;
        bool child;
        glm::vec3 parentPosition;
        glm::vec3 parentDegrees;
        glm::vec3 parentScale;
        glm::vec3 position;
        glm::vec3 degrees;
        glm::vec3 scale;
        int hx, hy, hz;
    };
    // The unequal half-extents expose swapped axes or steps, which a cube would hide. The flat
    // grid has hx = 0 and therefore no inside, so its queries take the outside path.
    const Case cases[] = {
        {"identity", false, {}, {}, glm::vec3(1.0f), {}, {}, glm::vec3(1.0f), 3, 3, 3},
        {"turned, scaled, moved", false, {}, {}, glm::vec3(1.0f), {0.2f, 1.1f, 0.45f}, {15, -40, 70}, glm::vec3(0.8f), 4, 2, 5},
        {"non-uniform and negative scale", false, {}, {}, glm::vec3(1.0f), {-0.3f, 0, 2}, {80, 10, -5}, {0.5f, -2.0f, 1.5f}, 2, 5,
         3},
        {"zero scale on one axis", false, {}, {}, glm::vec3(1.0f), {0.01f, 0, 0}, {0, 30, 0}, {1.0f, 0.0f, 2.0f}, 3, 3, 1},
        {"child of a turned parent", true, {1, -0.5f, 0.25f}, {0, 90, 10}, {2, 2, 2}, {0.01f, 0.02f, 0}, {5, 5, 5}, glm::vec3(0.5f),
         3, 4, 3},
        {"flat grid", false, {}, {}, glm::vec3(1.0f), {}, {}, glm::vec3(1.0f), 0, 2, 2},
    };
    GameObject& holder = m_scene.CreateObject("Holder");
    GameObject& child = m_scene.CreateObject("Child", &holder);
    // One generator serves all cases in turn, so adding or reordering cases changes the random
    // data of those that follow.
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DistanceGrid grid;
        // Each axis has 2h + 1 nodes; half-extents 4, 2 and 5 give 9 * 5 * 11 = 495.
        const int count = (2 * c.hx + 1) * (2 * c.hy + 1) * (2 * c.hz + 1);
        std::uniform_real_distribution<float> value(-300.0f, 300.0f);
        for (int n = 0; n < count; ++n) grid.push_back(value(rng));
        grid.insert(grid.end(), {static_cast<float>(c.hx), static_cast<float>(c.hy), static_cast<float>(c.hz)});
        const bool isChild = c.child;
        Transform& shape = isChild ? child.transform() : m_shape.transform();
        // Pose first seen by a query, then changed: the query must see the change.
        shape.SetLocal({9, 9, 9}, glm::quat(1, 0, 0, 0), glm::vec3(1.0f));
        holder.transform().SetLocal({}, glm::quat(1, 0, 0, 0), glm::vec3(1.0f));
        SDF_distance_vertex(shape, grid, {}, GridFinish::Local);
        shape.SetLocal(c.position, EulerDegrees(c.degrees), c.scale);
        // The holder is changed after its child, so the child's world pose must follow although
        // the child itself is not touched again.
        holder.transform().SetLocal(c.parentPosition, EulerDegrees(c.parentDegrees), c.parentScale);

        // The world pose composed by hand, the way the scene graph defines it.
        const glm::mat4 world = isChild ? Trs(c.parentPosition, holder.transform().localRotation(), c.parentScale) *
                                              Trs(c.position, shape.localRotation(), c.scale)
                                        : Trs(c.position, shape.localRotation(), c.scale);
        // The parent's rotation goes on the left, so the child's turn is applied first. The order
        // and the normalising matter because the results are compared to the last bit.
        const glm::quat rotation = isChild ? glm::normalize(holder.transform().localRotation() * shape.localRotation())
                                           : shape.localRotation();
        const glm::vec3 position(world[3]);
        // The expected pose joins the world position and rotation with the shape's own local
        // scale. The holder's scale of 2 affects the position but not the size of the grid.
        const glm::mat4 toWorld = Trs(position, rotation, c.scale);
        const glm::vec3 box(0.01f * static_cast<float>(c.hx), 0.01f * static_cast<float>(c.hy),
                            0.01f * static_cast<float>(c.hz));
        // Going 1.2 times as far as the box puts about one coordinate in six beyond a face, so
        // both the inside and the outside paths are taken.
        std::uniform_real_distribution<float> unit(-1.2f, 1.2f);
        // The range goes one step past the largest half-extent of 5, so points fall on faces,
        // inside and beyond.
        std::uniform_int_distribution<int> whole(-6, 6);
        int mismatches = 0;
        for (int n = 0; n < 4000; ++n) {
            // Half the points at whole grid coordinates, where the cell rule and the face test bite.
            const glm::vec3 local = n % 2 == 0 ? box * glm::vec3(unit(rng), unit(rng), unit(rng))
                                               : 0.01f * glm::vec3(whole(rng), whole(rng), whole(rng));
            const glm::vec3 p = TransformPoint(toWorld, local);
            for (GridFinish f : {GridFinish::Local, GridFinish::ClampInside, GridFinish::TimesLocalScaleX}) {
                const float fast = SDF_distance_vertex(shape, grid, p, f);
                const float slow = StepByStep(position, rotation, c.scale, grid, p, f);
                // The counter goes up just for mismatches, because && skips it when the bits
                // agree. The first five are printed in full and the rest are only counted.
                if (Bits(fast) != Bits(slow) && mismatches++ < 5) {
                    ADD_FAILURE() << "point " << p.x << ", " << p.y << ", " << p.z << ": " << FormatExact(fast)
                                  << " instead of " << FormatExact(slow);
                }
                EXPECT_EQ(Bits(GridDistanceAtPose(position, rotation, c.scale, grid, p, f)), Bits(slow));
            }
            if (n % 3 == 0) {
                const std::optional<float> sample = SampleGridLocal(grid, local);
                // With an identity pose, world and local space coincide, so the reference can
                // check the local sampler. An empty sample stands for the outside value 0.51.
                const float slow = StepByStep({}, glm::quat(1, 0, 0, 0), glm::vec3(1.0f), grid, local, GridFinish::Local);
                EXPECT_EQ(Bits(sample.value_or(0.51f)), Bits(slow));
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

} // namespace
} // namespace sonotouch
