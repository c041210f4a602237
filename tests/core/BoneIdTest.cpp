/*
 * Checks that ParseBoneName turns exact bone names into ids and throws FormatError for other text,
 * and that ColorEquals tolerates float rounding but no visible difference.
 */
#include "core/BoneId.h"
#include "core/Colors.h"
#include "platform/base/Errors.h"

#include <gtest/gtest.h>

namespace sonotouch {
namespace {

TEST(BoneId, NamesParseToTheirIdsIncludingAliases) {
    struct Case {
        const char* name;
        int id;
    };
    // Ids 0 and 19 each appear under two names, so an id does not lead back to a single name.
    const Case cases[] = {{"Hand_WristRoot", 0}, {"Hand_Start", 0},         {"Hand_ForearmStub", 1},
                          {"Hand_Thumb0", 2},    {"Hand_Index3", 8},        {"Hand_Pinky0", 15},
                          {"Hand_Pinky3", 18},   {"Hand_ThumbTip", 19},     {"Hand_MaxSkinnable", 19},
                          {"Hand_IndexTip", 20}, {"Hand_PinkyTip", 23}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseBoneName(c.name), c.id);
    }
}

TEST(BoneId, OtherTextIsAFormatError) {
    // Matching is exact: case, a trailing space or a copy suffix spoils a name, and an id written
    // as digits is not accepted.
    for (const char* bad : {"", "hand_indextip", "Hand_IndexTip ", "Hand_Index3 (1)", "Invalid", "Hand_End", "20"}) {
        SCOPED_TRACE(bad);
        try {
            ParseBoneName(bad);
            ADD_FAILURE() << "parsed";
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find("is not a hand bone name"), std::string::npos) << e.what();
        }
    }
}

TEST(Colors, EqualityAllowsOnlyRounding) {
    EXPECT_TRUE(ColorEquals(colors::kYellow, {1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f}));
    EXPECT_FALSE(ColorEquals(colors::kYellow, {1.0f, 1.0f, 0.0f, 1.0f})) << "yellow is not (1, 1, 0)";
    // These two lines bracket the tolerance: a difference of 5e-6 passes and 2e-5 does not. Alpha
    // counts like the other channels.
    EXPECT_TRUE(ColorEquals(colors::kRed, {1.0f, 0.0f, 0.0f, 1.0f + 5e-6f}));
    EXPECT_FALSE(ColorEquals(colors::kRed, {1.0f, 0.0f, 0.0f, 1.0f + 2e-5f}));
    EXPECT_FALSE(ColorEquals(colors::kRed, {1.0f, 0.0f, 0.0f, 0.0f}));
}

} // namespace
} // namespace sonotouch
