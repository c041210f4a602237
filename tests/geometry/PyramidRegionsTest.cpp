/*
 * Checks distances in metres from fingertip bones to a pyramid's apex, nearest base corner and
 * base face, and the helpers that supply the bones. Each measurement returns a one-entry map: the
 * key names the nearer hand, or NO when nothing was measured, and the value is the distance. The
 * form that also takes a table writes every measured distance there in centimetres and can log the
 * table. Cases edit the fixture's bones, bone list, apex or corners first, then call Inputs() to
 * bundle them for the measurement.
 */
#include "geometry/PyramidRegions.h"

#include "platform/assets/Text.h"
#include "platform/base/Errors.h"
#include "platform/hands/HandPose.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/scene/DebugLog.h"
#include "platform/scene/Scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

constexpr int kThumbTip = 19;
constexpr int kIndexTip = 20;
constexpr int kPinkyTip = 23;

// Two hands of 24 bones parked far from the pyramid; a case moves the bones it needs.
class PyramidRegions : public ::testing::Test {
protected:
    // Indexed by hand first, 0 for left and 1 for right, then by bone id.
    std::array<std::vector<glm::vec3>, 2> bones;
    // The position in this list, not the bone id, picks the table column: bone 19 fills column 0,
    // bone 20 column 1 and bone 23 column 4.
    std::vector<int> bones_exploring{19, 20, 21, 22, 23};
    // Apex above a square base at y = 0.95: b2 has the smallest x and z, b1 the largest x,
    // b3 the largest z.
    glm::vec3 top_point{0.0f, 1.2f, 0.4f};
    std::vector<glm::vec3> bottle_points{{0.1f, 0.95f, 0.5f}, {0.1f, 0.95f, 0.3f}, {-0.1f, 0.95f, 0.3f}, {-0.1f, 0.95f, 0.5f}};
    DebugLog log;
    std::vector<std::string> lines;

    // Table-driven tests also call this by hand between cases. It restores only the bones and the
    // sink; the bone list, apex, corners and captured lines keep whatever an earlier case left in
    // them.
    void SetUp() override {
        for (auto& hand : bones) hand.assign(24, glm::vec3(5.0f, 5.0f, 5.0f));
        // The view is copied into a string at once, because the text it points to need not outlive
        // the call.
        log.SetSink([this](std::string_view line) { lines.emplace_back(line); });
    }

    // The reader looks the bone up in the fixture when it is called, so it sees the bones as they
    // are then. Both lookups go through At, whose label and index form the error text that the
    // index tests look for.
    PyramidInputs Inputs() {
        return {[this](int hand, int boneId) { return At(At(bones, hand, "hands"), boneId, "skeleton bones"); },
                bones_exploring, top_point, bottle_points};
    }
};

// On a tie the left hand keeps the result, because it is measured first and the right one has to
// be strictly nearer to replace it.
TEST_F(PyramidRegions, NearestHandWinsLeftOnTies) {
    using Operation = std::map<std::string, float> (*)(const PyramidInputs&);
    struct Case {
        const char* name;
        Operation operation;
        int hand;
        int bone;
        glm::vec3 at;
        int secondHand; // -1: none
        int secondBone;
        glm::vec3 secondAt;
        std::string key;
        float value;
    };
    const glm::vec3 apex{0.0f, 1.2f, 0.4f};
    // The face cases add up only the overshoot on each axis. At {0.2, 1.05, 0.4} the point is 0.1
    // past the largest x and 0.1 above the plane, giving sqrt(0.02). At {-0.15, 0.9, 0.2} it is
    // 0.05 out in x, 0.05 below and 0.1 out in z. Inside the footprint only the height counts, and
    // it counts the same below the plane as above.
    const Case cases[] = {
        // The right thumb comes first in the list, but the whole left hand is measured first.
        {"TopTieGoesLeft", pyramid_distance_top, 1, kThumbTip, apex + glm::vec3(-0.05f, 0, 0), 0, kIndexTip,
         apex + glm::vec3(0.05f, 0, 0), "Distance to Top Corner: Left", 0.05f},
        {"TopRightNearer", pyramid_distance_top, 0, kIndexTip, apex + glm::vec3(0, 0.05f, 0), 1, kPinkyTip,
         apex + glm::vec3(0, 0, 0.03f), "Distance to Top Corner: Right", 0.03f},
        {"CornerNearestOfFour", pyramid_distance_bottom_corner, 1, kIndexTip, {-0.1f, 1.01f, 0.5f}, 0, kThumbTip,
         {0.1f, 0.95f, 0.25f}, "Distance to Any Bottom Corner: Left", 0.05f},
        {"FaceAboveCentre", pyramid_distance_bottom_face, 0, kIndexTip, {0, 1.15f, 0.4f}, -1, 0, {},
         "Distance to Bottom Face: Left", 0.2f},
        {"FaceOutsideInXAndAbove", pyramid_distance_bottom_face, 1, kIndexTip, {0.2f, 1.05f, 0.4f}, -1, 0, {},
         "Distance to Bottom Face: Right", std::sqrt(0.02f)},
        {"FaceBelowThePlane", pyramid_distance_bottom_face, 0, kPinkyTip, {0.05f, 0.92f, 0.35f}, -1, 0, {},
         "Distance to Bottom Face: Left", 0.03f},
        {"FaceBeyondSmallestZAndBelow", pyramid_distance_bottom_face, 1, kThumbTip, {-0.15f, 0.9f, 0.2f}, -1, 0, {},
         "Distance to Bottom Face: Right", std::sqrt(0.0025f + 0.0025f + 0.01f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework runs SetUp once per test, not per case, so without this call the bones
        // moved by one case would still be near the pyramid in the next.
        SetUp();
        bones[static_cast<std::size_t>(c.hand)][static_cast<std::size_t>(c.bone)] = c.at;
        if (c.secondHand >= 0) bones[static_cast<std::size_t>(c.secondHand)][static_cast<std::size_t>(c.secondBone)] = c.secondAt;
        const auto result = c.operation(Inputs());
        // This has to stop the test on failure, since the lines below dereference begin().
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result.begin()->first, c.key);
        EXPECT_NEAR(result.begin()->second, c.value, 1e-5f);
    }
}

// With no bone to measure, the starting value of 10000 is never beaten and the key ends in NO.
TEST_F(PyramidRegions, EmptyExploringListMeasuresNothing) {
    bones_exploring.clear();
    bottle_points.clear(); // not read when no bone is measured
    EXPECT_THAT(pyramid_distance_top(Inputs()), ElementsAre(Pair("Distance to Top Corner: NO", 10000.0f)));
    EXPECT_THAT(pyramid_distance_bottom_corner(Inputs()), ElementsAre(Pair("Distance to Any Bottom Corner: NO", 10000.0f)));
    EXPECT_THAT(pyramid_distance_bottom_face(Inputs()), ElementsAre(Pair("Distance to Bottom Face: NO", 10000.0f)));
}

TEST_F(PyramidRegions, AHandLeftOutTakesNoPartAndKeepsItsRow) {
    struct Case {
        const char* name;
        std::array<bool, 2> hands;
        const char* key;
        float value;
        // A row that was skipped still shows the 1000 it was filled with; a measured one shows
        // metres times 100, so 0.1 m reads 10.
        float leftRow, rightRow; // the index tip's table entry afterwards, centimetres
    };
    // Left index 0.1 m from the apex, right index 0.05 m.
    const Case cases[] = {
        {"both", {true, true}, "Distance to Top Corner: Right", 0.05f, 10.0f, 5.0f},
        {"right hand without bones", {true, false}, "Distance to Top Corner: Left", 0.1f, 10.0f, 1000.0f},
        {"left hand without bones", {false, true}, "Distance to Top Corner: Right", 0.05f, 1000.0f, 5.0f},
        {"neither", {false, false}, "Distance to Top Corner: NO", 10000.0f, 1000.0f, 1000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refills the lists that the previous case cleared; the two index tip assignments below
        // would otherwise write into an empty vector.
        SetUp();
        bones[0][kIndexTip] = top_point + glm::vec3(0, 0.1f, 0);
        bones[1][kIndexTip] = top_point + glm::vec3(0.05f, 0, 0);
        // A left-out hand's bones are never read: an empty list would be an index error.
        for (int h = 0; h < 2; ++h) {
            if (!c.hands[static_cast<std::size_t>(h)]) bones[static_cast<std::size_t>(h)].clear();
        }
        // The hands flags are set on the bundle after Inputs(), which leaves them at their default
        // of both hands taking part.
        PyramidInputs in = Inputs();
        in.hands = c.hands;
        PyramidTipTable table{};
        for (auto& row : table) row.fill(1000.0f);
        EXPECT_THAT(pyramid_distance_top(in, table, false, log),
                    ElementsAre(Pair(c.key, ::testing::FloatNear(c.value, 1e-6f))));
        EXPECT_NEAR(table[0][1], c.leftRow, 1e-3f);
        EXPECT_NEAR(table[1][1], c.rightRow, 1e-3f);
        // The forms without a table must honour the flags too, or they would read the cleared list
        // and throw.
        EXPECT_NO_THROW(pyramid_distance_bottom_corner(in));
        EXPECT_NO_THROW(pyramid_distance_bottom_face(in));
    }
}

TEST(HandsWithBones, ASkeletonWithoutBonesIsLeftOutAMissingOneIsNot) {
    Scene scene;
    auto& initialised = scene.CreateObject("Left").AddComponent<HandSkeleton>();
    auto& uninitialised = scene.CreateObject("Right").AddComponent<HandSkeleton>();
    HandPose pose;
    initialised.ApplyPose(pose);
    pose.initialised = false;
    uninitialised.ApplyPose(pose);
    // Fixes what the expectations rest on: a pose that is not initialised leaves the skeleton
    // present but with zero bones.
    ASSERT_EQ(initialised.boneCount(), 24);
    ASSERT_EQ(uninitialised.boneCount(), 0);
    EXPECT_EQ(HandsWithBones(&initialised, &uninitialised), (std::array<bool, 2>{true, false}));
    EXPECT_EQ(HandsWithBones(&uninitialised, &initialised), (std::array<bool, 2>{false, true}));
    // A missing skeleton stays in, so reading it reports the null reference.
    EXPECT_EQ(HandsWithBones(nullptr, &uninitialised), (std::array<bool, 2>{true, false}));
}

TEST_F(PyramidRegions, BadListsAreIndexErrors) {
    using Operation = std::map<std::string, float> (*)(const PyramidInputs&);
    struct Case {
        const char* name;
        Operation operation;
        std::vector<int> exploring;
        std::size_t corners;
        const char* message;
    };
    // Order matters here. resize() only trims the corners, from four to three, so a four-corner
    // case placed after a three-corner one would run with a filled-in corner instead of the real
    // one.
    const Case cases[] = {
        {"BoneBeyondTheList", pyramid_distance_top, {19, 24}, 4, "skeleton bones: index 24 outside a list of 24"},
        {"NegativeBone", pyramid_distance_bottom_face, {-1}, 4, "skeleton bones: index -1 outside a list of 24"},
        {"ThreeCornersForCorners", pyramid_distance_bottom_corner, {19}, 3, "bottle_points: index 3 outside a list of 3"},
        {"ThreeCornersForFace", pyramid_distance_bottom_face, {19}, 3, "bottle_points: index 3 outside a list of 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bones_exploring = c.exploring;
        bottle_points.resize(c.corners);
        try {
            c.operation(Inputs());
            // Reached only when nothing was thrown. An exception of another type passes the
            // handler and fails the test by itself.
            ADD_FAILURE() << "no error";
        } catch (const IndexError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    // The apex alone needs no base.
    bones_exploring = {19};
    // bottle_points still holds three corners from the last case, which would make the corner and
    // face measurements throw.
    EXPECT_NO_THROW(pyramid_distance_top(Inputs()));
}

TEST_F(PyramidRegions, MemberFormFillsTablesInCentimetres) {
    // Dyadic distances, so centimetres print exactly: left index 12.5 cm from the apex.
    bones[0][kIndexTip] = top_point + glm::vec3(0, 0.125f, 0);
    // The pinky tip is fifth in the exploring list, so its 0.25 m lands in column 4 as 25.
    bones[1][kPinkyTip] = top_point + glm::vec3(0, 0, 0.25f);
    PyramidTipTable table{};
    for (auto& row : table) row.fill(1000.0f);
    const auto result = pyramid_distance_top(Inputs(), table, false, log);
    // The exact comparison holds because 0.125 can be added to 1.2f and taken off again without
    // rounding.
    EXPECT_THAT(result, ElementsAre(Pair("Distance to Top Corner: Left", 0.125f)));
    EXPECT_NEAR(table[0][1], 12.5f, 1e-4f);
    EXPECT_NEAR(table[1][4], 25.0f, 1e-4f);
    // The thumb stayed at its far place, yet its cell is filled: the table receives each measured
    // bone, not just the nearest.
    EXPECT_NEAR(table[0][0], 100.0f * glm::distance(bones[0][kThumbTip], top_point), 1e-3f);
    EXPECT_TRUE(lines.empty());
}

// The table has five columns per hand, so the sixth listed bone asks for index 5 and throws while
// the left hand is being measured.
TEST_F(PyramidRegions, MemberFormRejectsASixthBone) {
    bones_exploring = {19, 20, 21, 22, 23, 0};
    PyramidTipTable table{};
    try {
        // Logging is switched on so that the empty lines at the end show the error came before any
        // output.
        pyramid_distance_bottom_face(Inputs(), table, true, log);
        ADD_FAILURE() << "no error";
    } catch (const IndexError& e) {
        EXPECT_THAT(e.what(), HasSubstr("index 5 outside a list of 5"));
    }
    // The five columns before it were written, nothing was logged.
    EXPECT_NEAR(table[0][4], 100.0f * BottomFaceDistance(bones[0][kPinkyTip], bottle_points), 1e-3f);
    EXPECT_TRUE(lines.empty());
}

// Tries one conversion and reports whether it works. Only a logic_error counts as not built; any
// other exception reaches the calling test.
bool GeneralFormBuilt() {
    try {
        FormatGeneral(1.0f);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

TEST_F(PyramidRegions, MemberFormLogsEachTableAsOneLine) {
    if (!GeneralFormBuilt()) GTEST_SKIP() << "the general float form is not built in this tree yet";
    top_point = {0, 1, 0};
    bottle_points = {{1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {-1, 0, 1}};
    // Dyadic offsets, so every centimetre value prints exactly.
    const float x[5] = {0.0f, 0.125f, 0.25f, 0.5f, 0.0625f};
    // Puts the five listed bones of each hand at a start point plus x[j] times a step. With the
    // left start at the apex and a step along x, the distances are 0, 12.5, 25, 50 and 6.25 cm; a
    // start one metre further off adds 100 to each.
    auto place = [&](glm::vec3 left, glm::vec3 right, glm::vec3 leftStep, glm::vec3 rightStep) {
        for (std::size_t j = 0; j < 5; ++j) {
            bones[0][19 + j] = left + x[j] * leftStep;
            bones[1][19 + j] = right + x[j] * rightStep;
        }
    };
    PyramidTipTable top{}, corner{}, face{};
    place({0, 1, 0}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_THAT(pyramid_distance_top(Inputs(), top, true, log), ElementsAre(Pair("Distance to Top Corner: Left", 0.0f)));
    // The left hand climbs from one base corner, the right from one metre above the opposite
    // corner, so each bone's nearest corner is the one it started over.
    place({1, 0, -1}, {-1, 1, 1}, {0, 1, 0}, {0, 1, 0});
    EXPECT_THAT(pyramid_distance_bottom_corner(Inputs(), corner, true, log),
                ElementsAre(Pair("Distance to Any Bottom Corner: Left", 0.0f)));
    place({0, 1, 0}, {0.5f, 0, 0.5f}, {0, 1, 0}, {0, -1, 0}); // right hand under the base
    EXPECT_THAT(pyramid_distance_bottom_face(Inputs(), face, true, log),
                ElementsAre(Pair("Distance to Bottom Face: Right", 0.0f)));
    // Lines appear in call order. The values follow the bone list and are not sorted, which the
    // 6.25 after 50 shows.
    EXPECT_THAT(lines, ElementsAre("[Top] Left: 0 12.5 25 50 6.25 Right: 100 112.5 125 150 106.25",
                                   "[Bottom Corner] Left: 0 12.5 25 50 6.25 Right: 100 112.5 125 150 106.25",
                                   "[Bottom Face] Left: 100 112.5 125 150 106.25 Right: 0 12.5 25 50 6.25"));
}

TEST(SkeletonBoneReader, MissingSkeletonIsANullReference) {
    // Building the reader from null skeletons is allowed; the error appears only when a bone is
    // read.
    const BoneReader read = SkeletonBoneReader(nullptr, nullptr);
    try {
        read(1, 20);
        ADD_FAILURE() << "no error";
    } catch (const NullReferenceError& e) {
        EXPECT_THAT(e.what(), HasSubstr("m_skeletons[Right] is not set"));
    }
    // Hand 2 is outside the pair, and that is reported as an index error even though both
    // skeletons are null.
    EXPECT_THROW(read(2, 20), IndexError);
}

} // namespace
} // namespace sonotouch
