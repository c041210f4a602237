#include "study/LatinSquare.h"

#include <algorithm>
#include <stdexcept>

namespace sonotouch {

std::vector<std::vector<int>> BalancedLatinSquare(int n) {
    if (n < 1) throw std::logic_error("BalancedLatinSquare(): no conditions");
    // The first row runs 0, 1, n−1, 2, n−2, …; row r adds r to each entry (mod n).
    std::vector<int> first;
    for (int i = 0, low = 1, high = n - 1; i < n; ++i) {
        if (i == 0) first.push_back(0);
        else if (i % 2 == 1) first.push_back(low++);
        else first.push_back(high--);
    }
    std::vector<std::vector<int>> rows;
    for (int r = 0; r < n; ++r) {
        std::vector<int> row;
        for (const int c : first) row.push_back((c + r) % n);
        rows.push_back(std::move(row));
    }
    // With an odd n no single square balances the carry-over: its mirror image completes it.
    if (n % 2 == 1) {
        for (int r = 0; r < n; ++r) {
            std::vector<int> mirror = rows[static_cast<std::size_t>(r)];
            std::reverse(mirror.begin(), mirror.end());
            rows.push_back(std::move(mirror));
        }
    }
    return rows;
}

} // namespace sonotouch
