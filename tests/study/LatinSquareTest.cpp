#include "study/LatinSquare.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace sonotouch {
namespace {

using Square = std::vector<std::vector<int>>;

TEST(LatinSquareTest, WilliamsSquaresForTwoToFiveConditions) {
    struct Case {
        const char* name;
        int n;
        Square rows;
    };
    // Written out by hand from Williams' construction: row 0 is 0, 1, n−1, 2, n−2, …; row r
    // adds r; an odd n adds each row reversed.
    const Case cases[] = {
        {"two", 2, {{0, 1}, {1, 0}}},
        {"three", 3, {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}}},
        {"four", 4, {{0, 1, 3, 2}, {1, 2, 0, 3}, {2, 3, 1, 0}, {3, 0, 2, 1}}},
        {"five",
         5,
         {{0, 1, 4, 2, 3}, {1, 2, 0, 3, 4}, {2, 3, 1, 4, 0}, {3, 4, 2, 0, 1}, {4, 0, 3, 1, 2},
          {3, 2, 4, 1, 0}, {4, 3, 0, 2, 1}, {0, 4, 1, 3, 2}, {1, 0, 2, 4, 3}, {2, 1, 3, 0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BalancedLatinSquare(c.n), c.rows);
    }
}

// What makes a square balanced, for sizes no one writes out: every condition once per row and
// per position, and every ordered pair of neighbours equally often.
TEST(LatinSquareTest, EveryPairFollowsEqually) {
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE(n);
        const Square rows = BalancedLatinSquare(n);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(n % 2 == 0 ? n : 2 * n));
        std::map<std::pair<int, int>, int> pairs;
        for (std::size_t col = 0; col < static_cast<std::size_t>(n); ++col) {
            std::vector<int> seen(static_cast<std::size_t>(n), 0);
            for (const auto& row : rows) ++seen[static_cast<std::size_t>(row[col])];
            for (const int count : seen) EXPECT_EQ(count, static_cast<int>(rows.size()) / n);
        }
        for (const auto& row : rows) {
            std::vector<int> once(static_cast<std::size_t>(n), 0);
            for (const int c : row) ++once[static_cast<std::size_t>(c)];
            for (const int count : once) EXPECT_EQ(count, 1);
            for (std::size_t i = 1; i < row.size(); ++i) ++pairs[{row[i - 1], row[i]}];
        }
        if (n > 1) {
            EXPECT_EQ(pairs.size(), static_cast<std::size_t>(n * (n - 1)));
            for (const auto& [pair, count] : pairs) EXPECT_EQ(count, n % 2 == 0 ? 1 : 2) << pair.first << " then " << pair.second;
        }
    }
}

} // namespace
} // namespace sonotouch
