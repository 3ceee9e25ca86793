// The open cells of small puzzles against the enumeration of all their
// solutions, and the hints proposed against the solutions they leave.
#include <gtest/gtest.h>

#include <random>

#include "kit/solver/open_cells.h"
#include "solver_support.h"

using namespace kit;

namespace {

TEST(KitOpenCells, EqualTheCellsInWhichSomeTwoSolutionsDiffer) {
  std::mt19937 random(20261220);
  int multiple = 0;
  for (int round = 0; round < 300; ++round) {
    const int32_t width = 2 + static_cast<int32_t>(random() % 4);
    const int32_t height = 2 + static_cast<int32_t>(random() % 4);
    const int32_t colours = width * height <= 12 && random() % 3 == 0 ? 2 : 1;
    std::vector<int32_t> picture(static_cast<size_t>(width * height));
    for (int32_t& cell : picture) cell = static_cast<int32_t>(random() % (colours + 1));
    const SolverPuzzle puzzle = puzzle_of_picture(picture, width, height, colours);
    std::vector<std::vector<uint8_t>> solutions;
    enumerate_solutions(puzzle, [&](const std::vector<uint8_t>& grid) { solutions.push_back(grid); });
    ASSERT_FALSE(solutions.empty());
    std::vector<uint8_t> expected(picture.size(), 0);
    for (const auto& other : solutions) {
      for (size_t i = 0; i < picture.size(); ++i)
        if (other[i] != solutions[0][i]) expected[i] = 1;
    }
    SCOPED_TRACE(describe_puzzle(puzzle));
    // Asked about any of the solutions, the answer is the same.
    for (const auto& solution : {solutions.front(), solutions.back()}) {
      const OpenCells open = find_open_cells(puzzle, solution, SolveLimits{}, true);
      ASSERT_TRUE(open.complete);
      EXPECT_EQ(open.open, expected);
      ASSERT_TRUE(open.hints_complete);
      EXPECT_EQ(open.hints.empty(), solutions.size() == 1);
      // The hints given, only `solution` is left.
      int64_t left = 0;
      for (const auto& other : solutions) {
        bool agrees = true;
        for (int32_t cell : open.hints)
          agrees = agrees && other[static_cast<size_t>(cell)] == solution[static_cast<size_t>(cell)];
        left += agrees ? 1 : 0;
      }
      EXPECT_EQ(left, 1);
    }
    multiple += solutions.size() > 1 ? 1 : 0;
  }
  EXPECT_GE(multiple, 30);  // the rounds meet many puzzles with several solutions
}

}  // namespace
