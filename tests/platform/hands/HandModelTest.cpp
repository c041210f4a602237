/*
 * Checks the geometry of the hand model: the bone tree, the positions PlaceHand gives for a hand,
 * wrist, rotation and curl, and the capsules laid along the bones. Most expectations are relations
 * rather than stored coordinates, such as kept bone lengths, mirror symmetry and which tip lies
 * further out, so sizes can be tuned within the stated limits. Bone numbers index both the name
 * table and BonePositions: 0 is the wrist, and 19 to 23 are the tips from thumb to pinky. Hand 0
 * is the left and 1 the right. At rest the fingers point along +z and the palm faces -y.
 */
#include "platform/hands/HandModel.h"

#include "platform/base/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace sonotouch {
namespace {

constexpr float kTol = 1e-5f;
constexpr int kTips[] = {19, 20, 21, 22, 23};

// Compares axis by axis, so tol bounds each coordinate rather than the distance. A NaN fails too,
// since it is within no tolerance.
void ExpectNearVec(glm::vec3 a, glm::vec3 b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Reflects a point in the plane x = 0, which swaps left and right.
glm::vec3 MirrorX(glm::vec3 v) { return {-v.x, v.y, v.z}; }

TEST(BoneTable, NamesAndParentsFormOneTreeRootedAtTheWrist) {
    const auto& names = BoneNames();
    EXPECT_STREQ(names[0], "Hand_WristRoot");
    EXPECT_STREQ(names[8], "Hand_Index3");
    EXPECT_STREQ(names[15], "Hand_Pinky0");
    EXPECT_STREQ(names[19], "Hand_ThumbTip");
    EXPECT_STREQ(names[20], "Hand_IndexTip");
    EXPECT_STREQ(names[23], "Hand_PinkyTip");
    EXPECT_EQ(BoneParent(0), -1);
    // Starts at 1 because the wrist has no parent and returns -1.
    for (int b = 1; b < kBoneCount; ++b) {
        SCOPED_TRACE(names[static_cast<std::size_t>(b)]);
        // Walking up must reach the wrist without a cycle.
        int at = b;
        int steps = 0;
        // The step limit ends the walk if the parents form a loop; `at` is then not 0 and the
        // check after the loop fails.
        while (at != 0 && steps < kBoneCount) {
            at = BoneParent(at);
            // Has to stop the test here: going on with -1 would make the next BoneParent call
            // throw.
            ASSERT_GE(at, 0);
            ++steps;
        }
        EXPECT_EQ(at, 0);
    }
    // Each tip ends its own finger's chain.
    EXPECT_EQ(BoneParent(19), 5);
    // Checks single links, because the walk above would also accept a tip hung on the wrong
    // finger.
    EXPECT_EQ(BoneParent(20), 8);
    EXPECT_EQ(BoneParent(23), 18);
    // The first number past each end of the table.
    EXPECT_THROW(BoneParent(24), IndexError);
    EXPECT_THROW(BoneParent(-1), IndexError);
}

TEST(HandModel, RestPoseHasAdultSizesFingersForwardAndThumbInside) {
    const glm::vec3 wrist(0.1f, 1.0f, 0.2f);
    const BonePositions left = PlaceHand(0, wrist, glm::vec3(0.0f), 0.0f);
    ExpectNearVec(left[0], wrist, kTol);
    // Straight distance from wrist to index tip, held between 18 and 19 cm.
    const float indexReach = glm::length(left[20] - wrist);
    EXPECT_GE(indexReach, 0.18f);
    EXPECT_LE(indexReach, 0.19f);
    for (int tip : kTips) {
        SCOPED_TRACE(tip);
        EXPECT_GT(left[static_cast<std::size_t>(tip)].z - wrist.z, 0.10f); // forward
    }
    EXPECT_LT(left[1].z, wrist.z);                   // forearm behind the wrist
    EXPECT_GT(left[19].x, left[20].x);               // left thumb on +x, beyond the index
    EXPECT_GT(left[20].x, left[21].x);               // then middle, ring, pinky toward -x
    EXPECT_GT(left[21].x, left[22].x);
    EXPECT_GT(left[22].x, left[23].x);
    EXPECT_GT(left[21].z, left[23].z);               // middle longest, pinky shortest

    const BonePositions right = PlaceHand(1, wrist, glm::vec3(0.0f), 0.0f);
    // Compares thumb with pinky, the reverse of the left hand's order in x.
    EXPECT_LT(right[19].x, right[23].x); // right thumb on -x
}

TEST(HandModel, CurlBendsEveryFingerTowardThePalmAndKeepsBoneLengths) {
    const glm::vec3 wrist(0.0f);
    const BonePositions open = PlaceHand(0, wrist, glm::vec3(0.0f), 0.0f);
    const BonePositions half = PlaceHand(0, wrist, glm::vec3(0.0f), 0.5f);
    const BonePositions fist = PlaceHand(0, wrist, glm::vec3(0.0f), 1.0f);
    for (int tip : kTips) {
        SCOPED_TRACE(tip);
        const auto t = static_cast<std::size_t>(tip);
        // Half a curl has to lower each tip by more than 1 cm, so a bend toward the back of the
        // hand can't pass.
        EXPECT_LT(half[t].y, open[t].y - 0.01f); // palm faces -y
        // Goes on from half to full: a tighter fist brings each tip nearer the wrist.
        EXPECT_LT(glm::length(fist[t] - wrist), glm::length(half[t] - wrist));
    }
    // A fist brings the finger tips back near the palm; the thumb bends less.
    EXPECT_LT(fist[20].z, open[9].z + 0.02f);
    // Straight distance between the open and closed tip, not the arc it travels.
    const float thumbTravel = glm::length(fist[19] - open[19]);
    const float indexTravel = glm::length(fist[20] - open[20]);
    EXPECT_LT(thumbTravel, indexTravel);
    // Curl turns joints, it does not stretch bones.
    for (int b = 1; b < kBoneCount; ++b) {
        SCOPED_TRACE(b);
        const auto i = static_cast<std::size_t>(b);
        const auto p = static_cast<std::size_t>(BoneParent(b));
        // Compares each bone with its parent in both poses, so one stretched joint is named by its
        // own number.
        EXPECT_NEAR(glm::length(fist[i] - fist[p]), glm::length(open[i] - open[p]), kTol);
    }
}

// Each odd curl has to give the same pose as the limit it stands for. NaN needs a rule of its own,
// as it compares false with both limits; here it counts as 0, an open hand.
TEST(HandModel, CurlOutsideItsRangeIsClamped) {
    struct Case {
        const char* name;
        float curl;
        float same;
    };
    const Case cases[] = {
        {"below zero", -0.5f, 0.0f},
        {"above one", 3.0f, 1.0f},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {"huge", 1e30f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A turned hand away from the origin, so the clamped curl is checked through the whole
        // placement.
        const BonePositions a = PlaceHand(1, glm::vec3(0.2f, 1.0f, 0.0f), glm::vec3(10, 20, 30), c.curl);
        const BonePositions b = PlaceHand(1, glm::vec3(0.2f, 1.0f, 0.0f), glm::vec3(10, 20, 30), c.same);
        for (int i = 0; i < kBoneCount; ++i) ExpectNearVec(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)], kTol);
    }
}

TEST(HandModel, RightHandIsTheMirrorImageOfTheLeft) {
    // Reflecting in x turns a rotation (x, y, z) into (x, -y, -z).
    struct Case {
        const char* name;
        glm::vec3 wrist;
        glm::vec3 euler;
        float curl;
    };
    const Case cases[] = {
        {"rest", {0.3f, 1.1f, 0.2f}, {0, 0, 0}, 0.0f},
        {"yawed and curled", {0.3f, 1.1f, 0.2f}, {0, 40, 0}, 0.4f},
        {"all three axes", {-0.2f, 0.9f, 0.5f}, {-30, 60, 75}, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BonePositions right = PlaceHand(1, c.wrist, c.euler, c.curl);
        // Places the left hand as seen in the mirror, then reflects the result back. For the
        // second case the wrist (0.3, 1.1, 0.2) becomes (-0.3, 1.1, 0.2) and the yaw of 40 becomes
        // -40. The curl is the same for both hands.
        const BonePositions left = PlaceHand(0, MirrorX(c.wrist), {c.euler.x, -c.euler.y, -c.euler.z}, c.curl);
        for (int i = 0; i < kBoneCount; ++i) {
            SCOPED_TRACE(i);
            ExpectNearVec(right[static_cast<std::size_t>(i)], MirrorX(left[static_cast<std::size_t>(i)]), 1e-4f);
        }
    }
}

// The last case is the one that tells the order. Roll 90 about z turns the palm from -y to +x and
// leaves the fingers on +z; yaw 90 about y then takes the palm to -z and the fingers to +x. Yaw
// first would end with the fingers on +y.
TEST(HandModel, RotationTurnsTheHandAboutTheWristInZThenXThenYOrder) {
    struct Case {
        const char* name;
        glm::vec3 euler;
        glm::vec3 fingers; // where the middle finger points
        glm::vec3 palm;    // where the palm faces
    };
    const Case cases[] = {
        {"yaw 90 points right", {0, 90, 0}, {1, 0, 0}, {0, -1, 0}},
        {"pitch 90 points down", {90, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {"roll 90 then yaw 90", {0, 90, 90}, {1, 0, 0}, {0, 0, -1}},
    };
    const glm::vec3 wrist(0.0f, 1.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BonePositions open = PlaceHand(0, wrist, c.euler, 0.0f);
        const BonePositions bent = PlaceHand(0, wrist, c.euler, 0.5f);
        // The wrist is the pivot, so it stays put under any rotation.
        ExpectNearVec(open[0], wrist, kTol);
        // From the middle knuckle to its tip, which gives the pointing direction free of the
        // wrist's position.
        ExpectNearVec(glm::normalize(open[21] - open[9]), c.fingers, 1e-3f);
        // The palm has no bone of its own to measure, so its facing is read from the curl: half
        // bent, the middle tip has to move over 2 cm along the expected palm direction.
        EXPECT_GT(glm::dot(bent[21] - open[21], c.palm), 0.02f);
    }
}

TEST(CapsuleSegment, RunsFromEachBoneToTheRightNeighbour) {
    const BonePositions p = PlaceHand(0, glm::vec3(0.0f), glm::vec3(0.0f), 0.3f);
    struct Case {
        const char* name;
        int bone;
        glm::vec3 start;
        glm::vec3 end;
    };
    // One centimetre back from the index tip toward the last index bone. A tip has no child to
    // reach to, so its capsule lies over the end of the bone before it.
    const glm::vec3 tipBack = p[20] + 0.01f * glm::normalize(p[8] - p[20]);
    // Most bones reach to their child, but the wrist and forearm have their own rules: the wrist
    // covers 80% of the way to the middle knuckle, and the forearm stub runs to its parent, the
    // wrist.
    const Case cases[] = {
        {"index knuckle to its child", 6, p[6], p[7]},
        {"last index bone to the tip", 8, p[8], p[20]},
        {"tip over its last centimetre", 20, tipBack, p[20]},
        {"wrist toward the middle knuckle", 0, p[0], p[0] + 0.8f * (p[9] - p[0])},
        {"forearm stub to the wrist", 1, p[1], p[0]},
        {"pinky metacarpal", 15, p[15], p[16]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoneSegment s = CapsuleSegment(p, c.bone);
        ExpectNearVec(s.start, c.start, kTol);
        ExpectNearVec(s.end, c.end, kTol);
    }
}

TEST(CapsuleSegment, ShortOrCollapsedTipStaysOnTheBonesAndBadIdsThrow) {
    BonePositions p = PlaceHand(0, glm::vec3(0.0f), glm::vec3(0.0f), 0.0f);
    // Makes the last bone 4 mm long, shorter than the centimetre the tip's capsule would cover, so
    // the start has to stop at bone 8 instead of passing it.
    p[20] = p[8] + glm::vec3(0.0f, 0.0f, 0.004f);
    BoneSegment s = CapsuleSegment(p, 20);
    ExpectNearVec(s.start, p[8], kTol);
    ExpectNearVec(s.end, p[20], kTol);
    // Now the bone has no length and so no direction to normalize. The result has to be a single
    // point at the tip; a division by zero would show as NaN and fail the comparison.
    p[20] = p[8];
    s = CapsuleSegment(p, 20);
    ExpectNearVec(s.start, p[20], kTol);
    ExpectNearVec(s.end, p[20], kTol);

    for (int bad : {-1, 24}) {
        SCOPED_TRACE(bad);
        try {
            CapsuleSegment(p, bad);
            // Without this, a call that returns normally would skip the catch block and pass.
            ADD_FAILURE() << "no throw";
        } catch (const IndexError& e) {
            // The message has to name the bad number, as in "bone -1" or "bone 24".
            EXPECT_NE(std::string(e.what()).find("bone " + std::to_string(bad)), std::string::npos) << e.what();
        }
        EXPECT_THROW(BoneCapsuleRadius(bad), IndexError);
    }
}

TEST(CapsuleRadius, FingerCapsulesThinTowardTheTips) {
    for (int b = 0; b < kBoneCount; ++b) {
        SCOPED_TRACE(b);
        EXPECT_GT(BoneCapsuleRadius(b), 0.004f);
        EXPECT_LT(BoneCapsuleRadius(b), 0.03f);
        // Leaves out the wrist, which has no parent, and the forearm stub, which may be thicker
        // than the wrist. From bone 2 on, no bone is thicker than its parent, so the radii never
        // grow on the way from the wrist to a tip. Equal radii are allowed.
        if (b >= 2) {
            EXPECT_LE(BoneCapsuleRadius(b), BoneCapsuleRadius(BoneParent(b)));
        }
    }
}

} // namespace
} // namespace sonotouch
