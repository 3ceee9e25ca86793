// Solutions passed on as they are found: the solver hands over each listed
// solution once and keeps only the first two grids, and check --solutions
// prints them from there.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "kit/solver/solver.h"

using namespace kit;

namespace {

// An n x n grid with one filled cell per row and column: n! solutions.
SolverPuzzle permutations(int n) {
  SolverPuzzle puzzle;
  puzzle.width = n;
  puzzle.height = n;
  puzzle.colours = 1;
  puzzle.rows.assign(static_cast<size_t>(n), {SolverRun{1, 1}});
  puzzle.columns.assign(static_cast<size_t>(n), {SolverRun{1, 1}});
  return puzzle;
}

// Whether `grid` has one filled cell in every row and every column.
bool is_permutation(const std::vector<uint8_t>& grid, int n) {
  std::vector<int> rows(static_cast<size_t>(n), 0), columns(static_cast<size_t>(n), 0);
  for (int i = 0; i < n * n; ++i) {
    if (grid[static_cast<size_t>(i)] == 1) {
      ++rows[static_cast<size_t>(i / n)];
      ++columns[static_cast<size_t>(i % n)];
    }
  }
  for (int k = 0; k < n; ++k) {
    if (rows[static_cast<size_t>(k)] != 1 || columns[static_cast<size_t>(k)] != 1) return false;
  }
  return true;
}

TEST(KitSolutionStream, EachListedSolutionIsPassedOnAndTwoAreKept) {
  for (const int64_t max : {int64_t{0}, int64_t{10}, int64_t{30}}) {
    SCOPED_TRACE(max);
    SolveLimits limits;
    limits.max_solutions = max;
    limits.keep_solutions = 10;
    std::vector<std::vector<uint8_t>> passed;
    limits.on_solution = [&](const std::vector<uint8_t>& grid) { passed.push_back(grid); };
    const SolveResult result = solve_puzzle(permutations(4), limits);
    EXPECT_EQ(result.verdict, Verdict::multiple);
    EXPECT_EQ(result.solutions, max == 10 ? 10 : 24);
    ASSERT_EQ(passed.size(), 10u);
    std::set<std::vector<uint8_t>> distinct(passed.begin(), passed.end());
    EXPECT_EQ(distinct.size(), 10u);
    for (const auto& grid : passed) EXPECT_TRUE(is_permutation(grid, 4));
    ASSERT_EQ(result.grids.size(), 2u);
    EXPECT_EQ(result.grids[0], passed[0]);
    EXPECT_EQ(result.grids[1], passed[1]);
  }
}

}  // namespace
