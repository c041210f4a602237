/*
 * Checks the path of sharp edges and corners from text to distance queries. Rows of numbers are
 * read from a file or a text asset, then mirrored and moved by an object's transform into a
 * SharpFeatureSet: corners are appended as points, while edges are rewritten inside their own
 * rows. Distance queries then answer either whether a point is within a threshold or how far it
 * is, up to a cap. A pruned search over several points is compared with the plain one. Several
 * tests pin what a failure halfway leaves behind, so the order of loading and placing is part of
 * the contract.
 */
#include "geometry/SharpFeatures.h"

#include "TestSupport.h"

#include "platform/assets/Text.h"
#include "platform/base/Errors.h"
#include "platform/math/Math.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace sonotouch {
namespace {

using test::ExpectVecNear;
using test::MessageOf;
using test::WriteTempFile;

constexpr float kTol = 1e-5f;

// Rows may differ in length, CR LF ends a line like LF, and the final break adds no empty row. A
// comma inside a number is a digit group, so 8,000 reads as 8000.
TEST(LoadData, ReadsEveryLineOfTheFile) {
    const std::string path = WriteTempFile("features_ok.txt", "1 2 3\r\n-4.5 5e-1 6 7\n8,000 9 10\n");
    EXPECT_EQ(LoadData(path), (FloatRows{{1, 2, 3}, {-4.5f, 0.5f, 6, 7}, {8000, 9, 10}}));
}

TEST(LoadData, FailuresNameThePathLineAndField) {
    struct Case {
        const char* name;
        const char* text;
        const char* where;
    };
    // Fields are split at each single space, so a doubled or trailing space produces an empty
    // field that fails to parse. Commas do not split here: 1,2,x is one field, and the error names
    // field 1. The closing colon in each expected text keeps field 1 from matching field 10.
    const Case cases[] = {
        {"empty line", "1 2 3\n\n4 5 6\n", ":2: field 1:"},
        {"double space", "1 2 3\n4  5 6\n", ":2: field 2:"},
        {"trailing space", "1 2 3 \n", ":1: field 4:"},
        {"comma separated", "1,2,x\n", ":1: field 1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteTempFile("features_bad.txt", c.text);
        const std::string message = MessageOf<FormatError>([&] { LoadData(path); });
        EXPECT_NE(message.find(path + c.where), std::string::npos) << message;
    }
    const std::string missing = ::testing::TempDir() + "hammer2_sharp_edges.txt.missing";
    EXPECT_NE(MessageOf<FileError>([&] { LoadData(missing); }).find(missing), std::string::npos);
}

TEST(LoadDataAsset, PlainAndExtendedForms) {
    // The rows after the x line must never be parsed; the notes line would raise a format error if
    // they were.
    const std::string withStop = "1 2 3\n4,5,6\n7 8,9\nx\n10 11 12\nnotes: anything\n";
    struct Case {
        const char* name;
        std::string text;
        AssetForm form;
        FloatRows rows;
    };
    // The same commas mean different things in the two forms. Extended splits 1,2,3 into three
    // fields, while plain drops the commas without checking group sizes and reads 123.
    const Case cases[] = {
        {"plain skips blank lines and the final break", "\r\n1 2 3\r\n\r\n4 5 6 7\r\n", AssetForm::Plain,
         {{1, 2, 3}, {4, 5, 6, 7}}},
        {"extended splits at commas too", "1,2,3\n4 5 6\n\n", AssetForm::Extended, {{1, 2, 3}, {4, 5, 6}}},
        {"extended stops at a line x", withStop, AssetForm::Extended, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
        {"extended stops at x as first field", "1 2 3\nx,1\n", AssetForm::Extended, {{1, 2, 3}}},
        {"plain reads commas as digit groups", "1,2,3 4\n", AssetForm::Plain, {{123, 4}}},
        {"empty text", "", AssetForm::Extended, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextAsset asset{"edges.txt", c.text};
        EXPECT_EQ(LoadData_asset(&asset, c.form), c.rows);
    }
}

TEST(LoadDataAsset, FailuresNameTheAssetLineAndField) {
    struct Case {
        const char* name;
        const char* text;
        AssetForm form;
        const char* where;
    };
    const Case cases[] = {
        {"comma and space make an empty field", "1, 2, 3\n", AssetForm::Extended, "edges.txt:1: field 2:"},
        {"leading comma", "\n,1,2\n", AssetForm::Extended, "edges.txt:2: field 1:"},
        {"stop line read in the plain form", "1 2 3\n4 5 6\n7 8 9\nx\n", AssetForm::Plain, "edges.txt:4: field 1:"},
        {"upper-case X is no stop", "1 2 3\nX\n", AssetForm::Extended, "edges.txt:2: field 1:"},
        {"blank line is not empty", "1 2 3\n \n", AssetForm::Plain, "edges.txt:2: field 1:"},
        {"line numbers count CR LF once", "1\r\n2\r\nq\r\n", AssetForm::Plain, "edges.txt:3: field 1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextAsset asset{"edges.txt", c.text};
        const std::string message = MessageOf<FormatError>([&] { LoadData_asset(&asset, c.form); });
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
    }
    EXPECT_NE(MessageOf<NullReferenceError>([] { LoadData_asset(nullptr, AssetForm::Plain); }).find("LoadData_asset"),
              std::string::npos);
}

class PlacedFeatures : public ::testing::Test {
protected:
    Scene m_scene;
    // Bound to an object owned by m_scene, so the scene has to be declared before it.
    GameObject& m_shape = m_scene.CreateObject("Shape");
    SharpFeatureSet m_set;

    // The pose is a plain shift by (0, 1, 0.4): the quaternion takes w first, so this one is the
    // identity, and the scale is one.
    void SetUp() override { m_shape.transform().SetLocal({0.0f, 1.0f, 0.4f}, glm::quat(1, 0, 0, 0), glm::vec3(1.0f)); }
    // Computed afresh at each call, so a test can change the transform and then ask for the
    // matching matrix.
    glm::mat4 Placement(FeatureScale scale = FeatureScale::LocalScale) const {
        return PlacementMatrix(m_shape.transform(), scale);
    }
};

// The mirror negates axes before the pose is applied. For 1 2 3 the x mirror gives (-1, 2, 3), and
// the shift makes it (-1, 3, 3.4); negating z as well gives -3 + 0.4 = -2.6. The fourth number,
// 99, is ignored.
TEST_F(PlacedFeatures, MirrorThenPose) {
    struct Case {
        const char* name;
        Mirror mirror;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {"x mirror", Mirror::X, {-1.0f, 3.0f, 3.4f}},
        {"x and z mirror", Mirror::XZ, {-1.0f, 3.0f, -2.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // PlaceCorners appends to its output, so each case needs an empty list.
        std::vector<glm::vec3> corners;
        PlaceCorners({{1, 2, 3, 99}}, Placement(), c.mirror, corners);
        ASSERT_EQ(corners.size(), 1u);
        ExpectVecNear(corners[0], c.expected);
    }
}

TEST_F(PlacedFeatures, RotationAndLocalScaleUnlessUnit) {
    // A quarter turn about y takes x onto -z; scale 2 doubles text units.
    m_shape.transform().SetLocal({0.0f, 1.0f, 0.4f}, EulerDegrees({0.0f, 90.0f, 0.0f}), glm::vec3(2.0f));
    std::vector<glm::vec3> scaled;
    // The mirror turns (-1, 0, 0) into (1, 0, 0), the turn takes that to -z and the scale makes it
    // 2 long, so z ends at 0.4 - 2.0.
    PlaceCorners({{-1, 0, 0}}, Placement(), Mirror::X, scaled);
    ExpectVecNear(scaled.at(0), {0.0f, 1.0f, 0.4f - 2.0f});
    std::vector<glm::vec3> unit;
    // Unit drops the scale but keeps the rotation and the position, leaving z at 0.4 - 1.0.
    PlaceCorners({{-1, 0, 0}}, Placement(FeatureScale::Unit), Mirror::X, unit);
    ExpectVecNear(unit.at(0), {0.0f, 1.0f, 0.4f - 1.0f});
}

// Elements 0 to 2 and 3 to 5 are the two end points and are transformed separately; whatever
// follows them stays as it was.
TEST_F(PlacedFeatures, EdgesAreOverwrittenInPlaceKeepingExtraElements) {
    m_set.sharp_edge = {{1, 2, 3, 4, 5, 6, 70, 80}};
    PlaceEdges(m_set.sharp_edge, Placement(), Mirror::XZ);
    const std::vector<float>& row = m_set.sharp_edge.at(0);
    ASSERT_EQ(row.size(), 8u);
    const float expected[] = {-1, 3, -2.6f, -4, 6, -5.6f, 70, 80};
    for (std::size_t e = 0; e < 8; ++e) EXPECT_NEAR(row[e], expected[e], kTol) << "element " << e;
}

// Rows are handled in order and nothing is rolled back on an error, so the rows before a short one
// stay placed. Messages count rows from 1.
TEST_F(PlacedFeatures, ShortRowsFailAfterTheRowsBeforeThem) {
    m_set.sharp_corner = {{9, 9, 9}};
    const std::string cornerMessage =
        MessageOf<IndexError>([&] { PlaceCorners({{1, 0, 0}, {1, 2}, {3, 0, 0}}, Placement(), Mirror::X, m_set.sharp_corner); });
    EXPECT_NE(cornerMessage.find("corner row 2 holds 2 numbers"), std::string::npos) << cornerMessage;
    // One preset point plus the first row: the short second row stopped the call before the third
    // was reached.
    ASSERT_EQ(m_set.sharp_corner.size(), 2u);
    ExpectVecNear(m_set.sharp_corner[0], {9, 9, 9}); // preset points stay in front
    ExpectVecNear(m_set.sharp_corner[1], {-1.0f, 1.0f, 0.4f});

    m_set.sharp_edge = {{1, 0, 0, 2, 0, 0}, {1, 2, 3, 4, 5}, {1, 0, 0, 2, 0, 0}};
    // Only row 1 may change. The length of row 2 is checked before anything is written to it, and
    // row 3 is never reached, so both keep their unplaced numbers.
    const std::string edgeMessage = MessageOf<IndexError>([&] { PlaceEdges(m_set.sharp_edge, Placement(), Mirror::X); });
    EXPECT_NE(edgeMessage.find("edge row 2 holds 5 numbers"), std::string::npos) << edgeMessage;
    EXPECT_NEAR(m_set.sharp_edge[0][0], -1.0f, kTol);
    EXPECT_EQ(m_set.sharp_edge[1], (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(m_set.sharp_edge[2], (std::vector<float>{1, 0, 0, 2, 0, 0}));
}

TEST_F(PlacedFeatures, PlaceFeaturesLoadsCornersBeforeEdges) {
    const TextAsset corners{"corners.txt", "1 2 3\n"};
    const TextAsset badEdges{"edges.txt", "1 2 3 4 5 six\n"};
    // The corners are already placed when the bad edge text is parsed, so the set is left with one
    // corner and no edges.
    EXPECT_THROW(PlaceFeatures(m_set, m_shape.transform(), FeatureScale::LocalScale, Mirror::X, &corners, &badEdges,
                               AssetForm::Plain),
                 FormatError);
    ASSERT_EQ(m_set.sharp_corner.size(), 1u);
    EXPECT_TRUE(m_set.sharp_edge.empty());

    SharpFeatureSet fresh;
    // The missing corner asset is reported although the edge asset is bad too, because the corners
    // are read first.
    EXPECT_THROW(PlaceFeatures(fresh, m_shape.transform(), FeatureScale::LocalScale, Mirror::X, nullptr, &badEdges,
                               AssetForm::Plain),
                 NullReferenceError);
    EXPECT_TRUE(fresh.sharp_corner.empty());

    const TextAsset edges{"edges.txt", "1,2,3,4,5,6\nx\n"};
    // The failed call above left this set empty, so it can be used again and ends up with exactly
    // one corner and one edge.
    PlaceFeatures(fresh, m_shape.transform(), FeatureScale::LocalScale, Mirror::XZ, &corners, &edges,
                  AssetForm::Extended);
    ASSERT_EQ(fresh.sharp_edge.size(), 1u);
    const std::vector<float>& row = fresh.sharp_edge[0];
    ExpectVecNear({row[0], row[1], row[2]}, {-1.0f, 3.0f, -2.6f});
    ExpectVecNear(fresh.sharp_corner.at(0), {-1.0f, 3.0f, -2.6f});
}

// The file form works in the opposite order to the asset form: a missing edge file is reported
// before any corner is placed.
TEST_F(PlacedFeatures, FilePlacementReadsTheEdgeFileFirst) {
    const std::string corners = WriteTempFile("hammer2_sharp_vertices.txt", "1 2 3\n");
    const std::string missingEdges = ::testing::TempDir() + "no_edges.txt";
    EXPECT_THROW(PlaceFeaturesFromFiles(m_set, m_shape.transform(), FeatureScale::Unit, Mirror::X, corners, missingEdges),
                 FileError);
    EXPECT_TRUE(m_set.sharp_corner.empty());

    const std::string edges = WriteTempFile("hammer2_sharp_edges.txt", "0 0 0 1 0 0\n");
    PlaceFeaturesFromFiles(m_set, m_shape.transform(), FeatureScale::Unit, Mirror::X, corners, edges);
    ExpectVecNear(m_set.sharp_corner.at(0), {-1.0f, 3.0f, 3.4f});
    // Element 3 is the x of the edge's second end, 1 in the file and negated by the mirror.
    EXPECT_NEAR(m_set.sharp_edge.at(0).at(3), -1.0f, kTol);
}

TEST(SegmentDistance, MeasuresToTheSegmentNotTheLine) {
    const glm::vec3 a(0, 0, 0);
    const glm::vec3 b(2, 0, 0);
    struct Case {
        const char* name;
        glm::vec3 start, end, p;
        float distance;
    };
    // The closest point is clamped to the two ends. For (5, 4, 0) the nearest point is the end (2,
    // 0, 0), with offsets 3 and 4 and so a distance of 5; the endless line would give 4. An edge
    // of zero length is measured as a single point.
    const Case cases[] = {
        {"beside the middle", a, b, {1, 3, 4}, 5.0f},
        {"beyond the end on the extension", a, b, {5, 0, 0}, 3.0f},
        {"beyond the end off the line", a, b, {5, 4, 0}, 5.0f},
        {"before the start", a, b, {-3, 0, 4}, 5.0f},
        {"level with the end", a, b, {2, 0, 1.5f}, 1.5f},
        {"level with the start", a, b, {0, 2, 0}, 2.0f},
        {"on the segment", a, b, {0.5f, 0, 0}, 0.0f},
        {"zero-length edge measures to its point", {1, 1, 1}, {1, 1, 1}, {1, 4, 5}, 5.0f},
        {"zero-length edge at the point", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(SegmentDistance(c.start, c.end, c.p), c.distance, kTol);
        EXPECT_NEAR(NearLineSegment(c.start, c.end, c.p), c.distance, kTol);
    }
    // The point is 4998 from the near end, so the overload without a threshold returns the cap
    // itself.
    EXPECT_EQ(NearLineSegment(a, b, {5000, 0, 0}), kEdgeDistanceCap);
    // Before the mend, 0 / 0 made every point near a zero-length edge.
    EXPECT_FALSE(NearLineSegment({1, 1, 1}, {1, 1, 1}, {1, 4, 5}, 0.02f));
}

// A distance equal to the threshold counts as near, for edges and corners alike. The offsets lie
// along one axis, so the distance is the threshold value itself.
TEST(NearLineSegment, ThresholdIsInclusive) {
    const float t = 0.02f;
    EXPECT_TRUE(NearLineSegment({0, 0, 0}, {1, 0, 0}, {0.5f, t, 0}, t));
    EXPECT_FALSE(NearLineSegment({0, 0, 0}, {1, 0, 0}, {0.5f, 0.0201f, 0}, t));
    EXPECT_TRUE(NearCorner({{0, 0, 0}}, {0, 0, t}, t));
    EXPECT_FALSE(NearCorner({{0, 0, 0}}, {0, 0, 0.0201f}, t));
}

TEST(NearSharpEdges, WalksEveryRow) {
    const FloatRows edges = {
        {0, 0, 0, 1, 0, 0},
        {0, 1, 0, 1, 1, 0, 1e9f}, // extra element never read
        {3, 3, 3, 3, 3, 3},       // zero length
    };
    // With no edges the threshold form says no and the distance form returns its cap, never zero.
    EXPECT_FALSE(NearSharpEdges({}, {0, 0, 0}, 0.02f));
    EXPECT_EQ(NearSharpEdges({}, {0, 0, 0}), kEdgeDistanceCap);
    EXPECT_TRUE(NearSharpEdges(edges, {0.5f, 0.99f, 0}, 0.02f));
    EXPECT_TRUE(NearSharpEdges(edges, {3, 3, 3.01f}, 0.02f));
    EXPECT_FALSE(NearSharpEdges(edges, {0.5f, 0.5f, 0}, 0.02f));
    // The point is 0.7 from the first row and 0.3 from the second, so the smallest distance must
    // win, not the first or the last one.
    EXPECT_NEAR(NearSharpEdges(edges, {0.5f, 0.7f, 0}), 0.3f, kTol);
    EXPECT_NEAR(NearSharpEdges(edges, {3, 3, 5}), 2.0f, kTol);
    EXPECT_EQ(NearSharpEdges(edges, {5000, 0, 0}), kEdgeDistanceCap);

    const FloatRows shortRow = {{0, 0, 0, 1, 0, 0}, {1, 2, 3}};
    // The threshold form returns at the first hit, here on row 1, and so never looks at the length
    // of row 2.
    EXPECT_TRUE(NearSharpEdges(shortRow, {0, 0, 0}, 0.02f)); // stops before the short row
    EXPECT_NE(MessageOf<IndexError>([&] { NearSharpEdges(shortRow, {5, 5, 5}); }).find("edge row 2"),
              std::string::npos);
    // With no hit on row 1 the threshold form goes on to the short row and throws, as the distance
    // form does.
    EXPECT_THROW(NearSharpEdges(shortRow, {5, 5, 5}, 0.02f), IndexError);
}

TEST(NearCorner, NearestPointCappedAtOneHundred) {
    const std::vector<glm::vec3> corners = {{0, 0, 0}, {1, 0, 0}};
    EXPECT_FALSE(NearCorner({}, {0, 0, 0}, 0.02f));
    EXPECT_EQ(NearCorner({}, {0, 0, 0}), kCornerDistanceCap);
    EXPECT_TRUE(NearCorner(corners, {1, 0.01f, 0}, 0.02f));
    // The point lies midway, 0.5 from both corners.
    EXPECT_FALSE(NearCorner(corners, {0.5f, 0, 0}, 0.02f));
    EXPECT_NEAR(NearCorner(corners, {0.8f, 0, 0}), 0.2f, kTol);
    EXPECT_EQ(NearCorner(corners, {500, 0, 0}), kCornerDistanceCap);
}

/// Hands of five points scattered about edges and corners at about the limit: wherever the
/// full search finds a distance under the limit, the pruned one gives the same bits; elsewhere
/// it stays at or above the limit.
TEST(NearestFeaturesWithin, AgreesWithTheFullSearchUnderTheLimit) {
    // The fixed seed makes the hands the same on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto vec = [&](float scale) { return glm::vec3(unit(random), unit(random), unit(random)) * scale; };
    SharpFeatureSet set;
    for (int i = 0; i < 20; ++i) {
        const glm::vec3 a = vec(0.3f);
        // zero-length and subnormally short edges among them
        const glm::vec3 b = i % 5 == 0 ? a : i % 7 == 0 ? a + glm::vec3(1e-12f, 0.0f, 0.0f) : a + vec(0.1f);
        set.sharp_edge.push_back({a.x, a.y, a.z, b.x, b.y, b.z});
        set.sharp_corner.push_back(vec(0.3f));
    }
    // Counts the hands whose full-search distance is below the limit, for edges first and then for
    // corners.
    int under[2] = {0, 0};
    for (const float limit : {0.02f, 0.001f, 0.5f}) {
        for (int hand = 0; hand < 1000; ++hand) {
            std::array<glm::vec3, 5> points;
            for (std::size_t k = 0; k < points.size(); ++k) {
                // Edges and corners were added in pairs, so one index is valid for both lists.
                const std::size_t f = static_cast<std::size_t>(random()) % set.sharp_edge.size();
                const std::vector<float>& row = set.sharp_edge[f];
                // The random value from -1 to 1 is mapped to 0 to 1, which keeps the point between
                // the edge's two ends.
                const glm::vec3 onEdge = glm::mix(glm::vec3(row[0], row[1], row[2]), glm::vec3(row[3], row[4], row[5]),
                                                  0.5f * (unit(random) + 1.0f));
                const glm::vec3 near = k % 2 == 0 ? onEdge : set.sharp_corner[f];
                // Puts the point between 0.8 and 1.2 limits from the chosen place, so that hands
                // fall on both sides of the limit.
                points[k] = near + glm::normalize(vec(1.0f)) * limit * (1.0f + 0.2f * unit(random));
            }
            // The reference result: start at the caps and take the smallest plain distance over
            // the five points.
            float edge = kEdgeDistanceCap, corner = kCornerDistanceCap;
            for (const glm::vec3& p : points) {
                edge = std::min(edge, NearSharpEdges(set.sharp_edge, p));
                corner = std::min(corner, NearCorner(set.sharp_corner, p));
            }
            const PointsToFeatures within = NearestFeaturesWithin(set, points, limit, limit);
            // Edges and corners go through the same checks; the pointer lets the loop raise the
            // matching counter.
            for (const auto& [full, pruned, count] : {std::tuple{edge, within.edge, &under[0]},
                                                      std::tuple{corner, within.corner, &under[1]}}) {
                if (full < limit) {
                    ++*count;
                    // Pruning may skip candidates but must not change the arithmetic, so the
                    // results are compared bit for bit and not with a tolerance.
                    EXPECT_TRUE(SameBits(full, pruned)) << "limit " << limit << " hand " << hand;
                } else {
                    EXPECT_GE(pruned, limit) << "limit " << limit << " hand " << hand;
                }
            }
        }
    }
    // Guards the test itself: if few of the 3000 hands came under the limit, the comparison of
    // bits would hardly ever run.
    EXPECT_GT(under[0], 500) << "the hands should straddle the limit";
    EXPECT_GT(under[1], 500) << "the hands should straddle the limit";
}

TEST(NearestFeaturesWithin, KeepsTheCapsAndAsksForWholeRows) {
    SharpFeatureSet set;
    EXPECT_EQ(NearestFeaturesWithin(set, std::vector<glm::vec3>{{0, 0, 0}}, 0.02f, 0.02f).edge, kEdgeDistanceCap);
    set.sharp_corner = {{0, 0, 0}};
    set.sharp_edge = {{0, 0, 0, 1, 0, 0}};
    // The point is 0.5 from the edge and about 0.71 from the corner, both beyond the limit, so the
    // caps come back in place of the real distances.
    const PointsToFeatures far = NearestFeaturesWithin(set, std::vector<glm::vec3>{{0.5f, 0.5f, 0}}, 0.02f, 0.02f);
    EXPECT_EQ(far.corner, kCornerDistanceCap);
    EXPECT_EQ(far.edge, kEdgeDistanceCap);
    // A limit that is not a number leaves nothing out; nor does a point that is not one.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with a NaN are false, so no candidate is ruled out and the full distances
    // appear: 3 to the edge, and sqrt(0.25 + 9) to the corner.
    const PointsToFeatures all = NearestFeaturesWithin(set, std::vector<glm::vec3>{{0.5f, 3, 0}}, nan, nan);
    EXPECT_EQ(all.edge, 3.0f);
    EXPECT_NEAR(all.corner, std::sqrt(9.25f), kTol);
    // The NaN point must not spoil the smallest distance, which the first point sets at 0.01.
    const PointsToFeatures withNan =
        NearestFeaturesWithin(set, std::vector<glm::vec3>{{0.5f, 0.01f, 0}, {nan, 0, 0}}, 0.02f, 0.02f);
    EXPECT_NEAR(withNan.edge, 0.01f, kTol);

    set.sharp_edge.push_back({1, 2, 3});
    EXPECT_NE(MessageOf<IndexError>([&] { CheckEdgeRows(set.sharp_edge); }).find("edge row 2"), std::string::npos);
    // The point lies on the first edge, yet the call still throws: an early hit does not excuse a
    // short row here, unlike in the threshold form of NearSharpEdges.
    EXPECT_THROW(NearestFeaturesWithin(set, std::vector<glm::vec3>{{0, 0, 0}}, 0.02f, 0.02f), std::logic_error);
}

} // namespace
} // namespace sonotouch
