#pragma once

#include <vector>

namespace sonotouch {

/// A balanced Latin square over `n` conditions (Williams' design): each row is one
/// participant's order of the conditions 0 … n−1, every condition comes once in each row and
/// each position, and every condition follows every other equally often. For an even n that
/// takes n rows; for an odd n the square and its mirror image, 2n rows. Participant k takes row
/// k mod the number of rows. n from 1; std::logic_error below.
std::vector<std::vector<int>> BalancedLatinSquare(int n);

} // namespace sonotouch
