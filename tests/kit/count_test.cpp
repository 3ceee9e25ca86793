// Counting without listing, against independent truth: the exact integer
// type against 128-bit arithmetic and digits worked out by hand, counts of
// small puzzles against enumeration of every grid, and counts of puzzles
// composed of parts that cannot meet against the product of the parts'
// enumerated counts.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kit/solver/bigcount.h"
#include "kit/solver/count.h"
#include "kit/solver/solver.h"
#include "solver_support.h"

using namespace kit;

namespace {

__extension__ typedef unsigned __int128 Wide;  // the compiler's 128-bit integer, an independent truth

std::string decimal(Wide value) {
  if (value == 0) return "0";
  std::string digits;
  for (; value != 0; value /= 10) digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
  return digits;
}

TEST(KitBigCount, AgreesWithWideArithmetic) {
  std::mt19937_64 random(99);
  for (int round = 0; round < 2000; ++round) {
    // Operands of every size from 0 to 64 bits, so that sums and products
    // cross the 64-bit boundary in both directions.
    const uint64_t a = random() >> (random() % 64);
    const uint64_t b = random() >> (random() % 64);
    const BigCount sum = BigCount(a) + BigCount(b);
    const BigCount product = BigCount(a) * BigCount(b);
    const Wide wide_sum = static_cast<Wide>(a) + b;
    const Wide wide_product = static_cast<Wide>(a) * b;
    ASSERT_EQ(sum.to_string(), decimal(wide_sum)) << a << " + " << b;
    ASSERT_EQ(product.to_string(), decimal(wide_product)) << a << " * " << b;
    EXPECT_EQ(sum.fits(64), wide_sum >> 64 == 0);
    EXPECT_EQ(product.fits(53), wide_product >> 53 == 0);
    EXPECT_EQ(product < sum, wide_product < wide_sum);
    EXPECT_EQ(product == sum, wide_product == wide_sum);
    BigCount back = sum;
    back -= BigCount(b);
    ASSERT_EQ(back, BigCount(a));
    BigCount less = product;
    if (wide_product >= b) {
      less -= BigCount(b);
      ASSERT_EQ(less.to_string(), decimal(wide_product - b));
    }
    EXPECT_DOUBLE_EQ(product.approximate(), static_cast<double>(wide_product));
  }
}

TEST(KitBigCount, LargePowersAndTheirDigits) {
  BigCount two_100 = 1;
  BigCount three_50 = 1;
  for (int i = 0; i < 100; ++i) two_100 *= 2;
  for (int i = 0; i < 50; ++i) three_50 *= 3;
  EXPECT_EQ(two_100.to_string(), "1267650600228229401496703205376");
  EXPECT_EQ(three_50.to_string(), "717897987691852588770249");
  EXPECT_EQ((two_100 * three_50).to_string(), "910043815000214977332758527534256632492715260325658624");
  EXPECT_GT(two_100, three_50);
  EXPECT_FALSE(two_100.fits(64));
  EXPECT_EQ(two_100.saturated(), UINT64_MAX);
  BigCount one_less = two_100;
  one_less -= 1;
  EXPECT_EQ(one_less.to_string(), "1267650600228229401496703205375");
  one_less += 1;
  EXPECT_EQ(one_less, two_100);
  BigCount zero = two_100 * BigCount(0);
  EXPECT_TRUE(zero.is_zero());
  EXPECT_EQ(zero.to_string(), "0");
  EXPECT_EQ(BigCount(UINT64_MAX).to_string(), "18446744073709551615");
  EXPECT_EQ((BigCount(UINT64_MAX) + 1).to_string(), "18446744073709551616");
}

// Every puzzle up to 5 x 5 with 1 to 3 colours of a seeded sample: the count
// equals enumeration's, and a limit below it stops at the limit.
TEST(KitCount, CountsMatchEnumerationUpToFiveByFive) {
  std::mt19937 random(8128);
  int seen_many = 0;
  for (int round = 0; round < 800; ++round) {
    const SolverPuzzle puzzle = random_puzzle(random, 5, 3, random() % 4 == 3);
    const int64_t exact = count_by_enumeration(puzzle);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + describe_puzzle(puzzle));
    const CountOutcome counted = count_solutions(puzzle, CountLimits{});
    ASSERT_TRUE(counted.complete);
    ASSERT_EQ(counted.solutions, BigCount(static_cast<uint64_t>(exact)));
    seen_many += exact > 2;

    SolveLimits all;
    all.max_solutions = 0;
    const SolveResult result = solve_puzzle(puzzle, all);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.solutions, exact);
    EXPECT_EQ(result.count, BigCount(static_cast<uint64_t>(exact)));
    EXPECT_EQ(result.grids.size(), static_cast<size_t>(std::min<int64_t>(exact, 2)));
    for (const std::vector<uint8_t>& grid : result.grids) EXPECT_EQ(clue_mismatch(puzzle, grid), "");

    SolveLimits some;
    some.max_solutions = 3;
    const SolveResult limited = solve_puzzle(puzzle, some);
    EXPECT_EQ(limited.solutions, std::min<int64_t>(exact, 3));
    EXPECT_EQ(limited.complete, exact <= 3);
  }
  EXPECT_GT(seen_many, 10);
}

// Parts on the diagonal of a larger grid, each in colours of its own: a run
// of a part's colour fits only its own columns, so the parts cannot meet and
// the count is the product of theirs.
struct Composed {
  SolverPuzzle puzzle;
  BigCount product = 1;
};

Composed compose(const std::vector<SolverPuzzle>& parts) {
  Composed composed;
  SolverPuzzle& whole = composed.puzzle;
  whole.colours = 0;
  for (const SolverPuzzle& part : parts) {
    whole.width += part.width;
    whole.height += part.height;
  }
  whole.rows.resize(whole.height);
  whole.columns.resize(whole.width);
  int32_t x = 0, y = 0;
  for (const SolverPuzzle& part : parts) {
    const int32_t shift = whole.colours;
    auto moved = [shift](std::vector<SolverRun> runs) {
      for (SolverRun& run : runs) run.colour += shift;
      return runs;
    };
    for (int32_t r = 0; r < part.height; ++r) whole.rows[y + r] = moved(part.rows[r]);
    for (int32_t c = 0; c < part.width; ++c) whole.columns[x + c] = moved(part.columns[c]);
    x += part.width;
    y += part.height;
    whole.colours += part.colours;
    composed.product *= BigCount(static_cast<uint64_t>(count_by_enumeration(part)));
  }
  return composed;
}

TEST(KitCount, IndependentPartsMultiply) {
  std::mt19937 random(31337);
  for (int round = 0; round < 40; ++round) {
    std::vector<SolverPuzzle> parts;
    int32_t colours = 0;
    for (;;) {
      SolverPuzzle part = random_puzzle(random, 4, 2, random() % 4 == 3);
      if (colours + part.colours > SOLVER_MAX_COLOURS) break;
      colours += part.colours;
      parts.push_back(std::move(part));
      if (parts.size() == 2 + static_cast<size_t>(round % 12)) break;
    }
    const Composed composed = compose(parts);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + describe_puzzle(composed.puzzle));
    const CountOutcome counted = count_solutions(composed.puzzle, CountLimits{});
    ASSERT_TRUE(counted.complete);
    EXPECT_EQ(counted.solutions.to_string(), composed.product.to_string());
  }
}

// Beyond 64 bits: 40 parts of six solutions each (one cell per row and
// column of 3 x 3) and 20 of two (2 x 2), 6^40 * 2^20.
TEST(KitCount, ExactBeyondSixtyFourBits) {
  SolverPuzzle three;
  three.width = three.height = 3;
  three.rows.assign(3, {{1, 1}});
  three.columns.assign(3, {{1, 1}});
  SolverPuzzle two = three;
  two.width = two.height = 2;
  two.rows.assign(2, {{1, 1}});
  two.columns.assign(2, {{1, 1}});
  std::vector<SolverPuzzle> parts(40, three);
  parts.insert(parts.end(), 20, two);
  const Composed composed = compose(parts);
  ASSERT_FALSE(composed.product.fits(64));
  const CountOutcome counted = count_solutions(composed.puzzle, CountLimits{});
  ASSERT_TRUE(counted.complete);
  EXPECT_EQ(counted.solutions.to_string(), "14016833953562607293918185758734155776");  // 6^40 * 2^20

  SolveLimits all;
  all.max_solutions = 0;
  const SolveResult result = solve_puzzle(composed.puzzle, all);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.count, counted.solutions);
  EXPECT_EQ(result.solutions, INT64_MAX);
}

// Black and white parts held apart by clues alone: square blocks on the
// diagonal, each with one cell per row and column of its own (side! ways),
// each row of a block filled from one cell past the block to the right edge
// and an empty row under each block. The blocks meet only once the search
// has settled the filled cells above them, so the count comes through a
// chain of decisions that leaves one large part at every depth.
SolverPuzzle staircase(const std::vector<int32_t>& sides, BigCount& product) {
  int32_t n = 0;
  for (const int32_t side : sides) n += side + 1;
  std::vector<int32_t> grid(static_cast<size_t>(n) * n, 0);
  product = 1;
  int32_t at = 0;
  for (const int32_t side : sides) {
    for (int32_t i = 0; i < side; ++i) {
      grid[static_cast<size_t>(at + i) * n + at + i] = 1;
      for (int32_t x = at + side + 1; x < n; ++x) grid[static_cast<size_t>(at + i) * n + x] = 1;
      product *= BigCount(static_cast<uint64_t>(i + 1));
    }
    at += side + 1;
  }
  return puzzle_of_picture(grid, n, n, 1);
}

TEST(KitCount, StaircasesCountAsTheProductOfTheirBlocks) {
  // Small ones against enumeration of every grid, which is what shows that
  // the filled cells allow no other solutions.
  for (const std::vector<int32_t>& sides : std::vector<std::vector<int32_t>>{{2, 2}, {3}, {4}, {2, 3}, {3, 2}}) {
    BigCount product;
    const SolverPuzzle puzzle = staircase(sides, product);
    SCOPED_TRACE(describe_puzzle(puzzle));
    ASSERT_EQ(BigCount(static_cast<uint64_t>(count_by_enumeration(puzzle))), product);
    const CountOutcome counted = count_solutions(puzzle, CountLimits{});
    ASSERT_TRUE(counted.complete);
    EXPECT_EQ(counted.solutions, product);
  }
  // 18 blocks (an 84 x 84 grid), 24^12 * 6^6 solutions, beyond 64 bits.
  std::vector<int32_t> sides;
  for (int32_t b = 0; b < 18; ++b) sides.push_back(b % 3 == 2 ? 3 : 4);
  BigCount product;
  const SolverPuzzle puzzle = staircase(sides, product);
  ASSERT_EQ(puzzle.width, 84);
  ASSERT_FALSE(product.fits(64));
  const CountOutcome counted = count_solutions(puzzle, CountLimits{});
  ASSERT_TRUE(counted.complete);
  EXPECT_EQ(counted.solutions.to_string(), product.to_string());
  EXPECT_EQ(product.to_string(), "1703893329976655609856");  // 24^12 * 6^6
}

// Stopping: at a limit the count reaches it; a cancelled count is no more
// than a lower bound.
TEST(KitCount, StopsAtTheLimitOrWhenCancelled) {
  SolverPuzzle eight;  // one cell per row and column: 8! = 40320 solutions
  eight.width = eight.height = 8;
  eight.rows.assign(8, {{1, 1}});
  eight.columns.assign(8, {{1, 1}});
  EXPECT_EQ(count_solutions(eight, CountLimits{}).solutions, BigCount(40320));

  CountLimits some;
  some.enough = 1000;
  const CountOutcome limited = count_solutions(eight, some);
  EXPECT_TRUE(limited.enough);
  EXPECT_FALSE(limited.complete);
  EXPECT_GE(limited.solutions, BigCount(1000));
  EXPECT_LE(limited.solutions, BigCount(40320));

  std::atomic<bool> cancel{true};
  CountLimits cancelled;
  cancelled.cancel = &cancel;
  const CountOutcome stopped = count_solutions(eight, cancelled);
  EXPECT_FALSE(stopped.complete);
  EXPECT_FALSE(stopped.enough);
  EXPECT_LE(stopped.solutions, BigCount(40320));

  SolveLimits listed;
  listed.max_solutions = 0;
  listed.cancel = &cancel;
  const SolveResult result = solve_puzzle(eight, listed);
  EXPECT_FALSE(result.complete);
}

}  // namespace
