// kerolkit's complete solver against independent truth: the line solver
// against enumeration of every colouring of short lines, whole puzzles up to
// 5 x 5 against enumeration of every combination of row arrangements, and
// every reported solution against a clue checker that shares no code with
// the solver.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kit/solver/line_dp.h"
#include "kit/solver/solver.h"
#include "solver_support.h"

using namespace kit;

namespace {

// The colourings of a line of `length` cells with colours 0 .. colours.
std::vector<std::vector<int32_t>> all_colourings(int32_t length, int32_t colours) {
  std::vector<std::vector<int32_t>> result;
  std::vector<int32_t> line(length, 0);
  for (;;) {
    result.push_back(line);
    int32_t at = 0;
    while (at < length && line[at] == colours) line[at++] = 0;
    if (at == length) return result;
    ++line[at];
  }
}

// The line solver on hand-made lines: cells given as strings of possible
// colours per cell ('.' background only, '#' colour 1 only, 'a' colour 2
// only, '?' anything), the expected result likewise.
struct LineCase {
  const char* name;
  std::vector<SolverRun> runs;
  const char* cells;
  const char* expected;  // nullptr: no arrangement fits
};

uint64_t cell_mask(char c) {
  switch (c) {
    case '.': return 1;
    case '#': return 2;
    case 'a': return 4;
    case '+': return 2 | 4;  // some colour, not the background
    case '1': return 1 | 2;  // background or colour 1
    case 'b': return 1 | 4;  // background or colour 2
    default: return 1 | 2 | 4;
  }
}

TEST(KitLineSolver, HandMadeLines) {
  const std::vector<LineCase> cases = {
      {"empty clue clears the line", {}, "????", "...."},
      {"full overlap of one run", {{1, 3}}, "????", "1##1"},
      {"same colour needs a gap", {{1, 2}, {1, 1}}, "????", "##.#"},
      {"different colours may touch", {{1, 2}, {2, 2}}, "????", "##aa"},
      {"different colours with slack", {{1, 1}, {2, 1}}, "???", "1?b"},
      {"no room", {{1, 2}, {1, 2}}, "????", nullptr},
      {"known cell fixes the run", {{1, 1}}, "??#?", "..#."},
      {"background cell blocks a run", {{1, 2}}, "?.??", "..##"},
      {"colour from a known cell", {{1, 1}, {2, 1}}, "?a??", "#a.."},
  };
  LineScratch scratch;
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> colours, lengths;
    for (const SolverRun& run : c.runs) {
      colours.push_back(run.colour);
      lengths.push_back(run.length);
    }
    const std::vector<LineClue> clues =
        line_clues(colours.data(), lengths.data(), static_cast<int32_t>(colours.size()));
    const std::string cells = c.cells;
    std::vector<uint64_t> in(cells.size()), out(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) in[i] = cell_mask(cells[i]);
    const bool ok = solve_line(scratch, clues.data(), static_cast<int32_t>(clues.size()), in.data(),
                               static_cast<int32_t>(in.size()), out.data());
    if (c.expected == nullptr) {
      EXPECT_FALSE(ok);
      continue;
    }
    ASSERT_TRUE(ok);
    const std::string expected = c.expected;
    for (size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(out[i], cell_mask(expected[i])) << "cell " << i;
    }
  }
}

// Random lines of up to 7 cells with 1 to 3 colours and random possible
// colours per cell: the solver's result must be the union over all
// colourings that respect the cells and give the clue.
TEST(KitLineSolver, AgreesWithEnumerationOfShortLines) {
  std::mt19937 random(20261220);
  LineScratch scratch;
  for (int round = 0; round < 2000; ++round) {
    const int32_t length = 1 + static_cast<int32_t>(random() % 7);
    const int32_t colours = 1 + static_cast<int32_t>(random() % 3);
    // The clue of a random colouring, so that most lines are solvable.
    std::vector<int32_t> picture(length);
    for (int32_t& cell : picture) cell = random() % 2 ? 0 : 1 + static_cast<int32_t>(random() % colours);
    const std::vector<SolverRun> runs = runs_of_line(picture);
    std::vector<int32_t> run_colours, run_lengths;
    for (const SolverRun& run : runs) {
      run_colours.push_back(run.colour);
      run_lengths.push_back(run.length);
    }
    const std::vector<LineClue> clues =
        line_clues(run_colours.data(), run_lengths.data(), static_cast<int32_t>(runs.size()));
    const uint64_t all = (uint64_t{1} << (colours + 1)) - 1;
    std::vector<uint64_t> cells(length);
    for (int32_t i = 0; i < length; ++i) {
      uint64_t& cell = cells[i];
      switch (random() % 4) {
        case 0: cell = random() & all; break;             // any subset
        case 1: cell = uint64_t{1} << picture[i]; break;  // settled as in the picture
        default: cell = all; break;
      }
      if (cell == 0) cell = all;
    }
    std::vector<uint64_t> expected(length, 0);
    bool any = false;
    for (const std::vector<int32_t>& colouring : all_colourings(length, colours)) {
      bool allowed = true;
      for (int32_t i = 0; i < length; ++i) allowed = allowed && (cells[i] >> colouring[i] & 1);
      if (!allowed || runs_of_line(colouring) != runs) continue;
      any = true;
      for (int32_t i = 0; i < length; ++i) expected[i] |= uint64_t{1} << colouring[i];
    }
    std::vector<uint64_t> out(length);
    const bool ok =
        solve_line(scratch, clues.data(), static_cast<int32_t>(clues.size()), cells.data(), length, out.data());
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(ok, any);
    if (ok) {
      EXPECT_EQ(out, expected);
    }
    // The same with settled ends left out of the tables.
    std::vector<uint64_t> middle(length);
    const bool middle_ok = solve_line_middle(scratch, clues.data(), static_cast<int32_t>(clues.size()), cells.data(),
                                             length, middle.data());
    ASSERT_EQ(middle_ok, any);
    if (middle_ok) {
      EXPECT_EQ(middle, expected);
    }
  }
}

// Puzzles of up to 5 x 5 cells: clues of random pictures, and, for puzzles
// that may have no solution, row clues of one picture with column clues of
// another. The solver with a limit of 1000 must count exactly what
// enumeration counts, by either search method.
TEST(KitSolver, CountsMatchEnumerationUpToFiveByFive) {
  std::mt19937 random(4711);
  int seen_line = 0, seen_multiple = 0, seen_none = 0;
  for (int round = 0; round < 600; ++round) {
    const SolverPuzzle puzzle = random_puzzle(random, 5, 3, round % 4 == 3);
    const int64_t exact = count_by_enumeration(puzzle);

    for (SearchMethod method : {SearchMethod::sat, SearchMethod::probing, SearchMethod::plain}) {
      SCOPED_TRACE("round " + std::to_string(round) + " method " + std::to_string(static_cast<int>(method)) + ": " +
                   describe_puzzle(puzzle));
      SolveLimits limits;
      limits.max_solutions = 1000;
      limits.keep_solutions = 1000;
      limits.method = method;
      const SolveResult result = solve_puzzle(puzzle, limits);
      ASSERT_TRUE(result.complete);
      ASSERT_EQ(result.solutions, exact);
      ASSERT_EQ(static_cast<int64_t>(result.grids.size()), exact);
      for (const std::vector<uint8_t>& grid : result.grids) EXPECT_EQ(clue_mismatch(puzzle, grid), "");
      for (size_t a = 1; a < result.grids.size(); ++a) EXPECT_NE(result.grids[a], result.grids[a - 1]);
      switch (result.verdict) {
        case Verdict::line:
          EXPECT_EQ(exact, 1);
          ++seen_line;
          break;
        case Verdict::unique: EXPECT_EQ(exact, 1); break;
        case Verdict::multiple:
          EXPECT_GE(exact, 2);
          ++seen_multiple;
          break;
        case Verdict::none:
          EXPECT_EQ(exact, 0);
          ++seen_none;
          break;
        case Verdict::timeout: ADD_FAILURE() << "no time limit was set"; break;
      }
    }
  }
  // The sample reaches every verdict but `unique`, which small random
  // pictures rarely give (see the next test).
  EXPECT_GT(seen_line, 0);
  EXPECT_GT(seen_multiple, 0);
  EXPECT_GT(seen_none, 0);
}

// One solution, but line logic stalls: the three rows of three cells can
// each sit left or right until a guess is followed through.
TEST(KitSolver, UniqueSolutionNeedingSearch) {
  const std::vector<int32_t> picture = {
      0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0,
  };
  const SolverPuzzle puzzle = puzzle_of_picture(picture, 4, 6, 1);
  ASSERT_EQ(count_by_enumeration(puzzle), 1);
  for (SearchMethod method : {SearchMethod::sat, SearchMethod::probing, SearchMethod::plain}) {
    SolveLimits limits;
    limits.method = method;
    const SolveResult result = solve_puzzle(puzzle, limits);
    EXPECT_EQ(result.verdict, Verdict::unique);
    EXPECT_TRUE(result.complete);
    ASSERT_EQ(result.grids.size(), 1u);
    EXPECT_EQ(std::vector<int32_t>(result.grids[0].begin(), result.grids[0].end()), picture);
  }
}

// Each method's work is counted by its own measure: decisions of the
// depth-first search, colours tried while probing, conflicts of the SAT
// back end; a method that did not run reports none.
TEST(KitSolver, EachMethodReportsItsOwnWork) {
  SolverPuzzle puzzle;
  puzzle.width = puzzle.height = 4;
  puzzle.rows.assign(4, {{1, 1}});
  puzzle.columns.assign(4, {{1, 1}});
  SolveLimits limits;
  limits.method = SearchMethod::plain;
  SolveResult result = solve_puzzle(puzzle, limits);
  EXPECT_GT(result.nodes, 0);
  EXPECT_EQ(result.probes, 0);
  EXPECT_EQ(result.conflicts, 0);
  limits.method = SearchMethod::probing;
  result = solve_puzzle(puzzle, limits);
  EXPECT_GT(result.probes, 0);
  EXPECT_EQ(result.conflicts, 0);
  limits.method = SearchMethod::sat;
  result = solve_puzzle(puzzle, limits);
  EXPECT_EQ(result.nodes, 0);
  EXPECT_EQ(result.verdict, Verdict::multiple);
  // Line logic alone: no work of any search.
  SolverPuzzle cross;
  cross.width = cross.height = 3;
  cross.rows = {{{1, 1}}, {{1, 3}}, {{1, 1}}};
  cross.columns = cross.rows;
  result = solve_puzzle(cross, SolveLimits{});
  EXPECT_EQ(result.verdict, Verdict::line);
  EXPECT_EQ(result.nodes + result.probes + result.conflicts, 0);
}

// The default limit stops at the second solution.
TEST(KitSolver, StopsAtTheSecondSolution) {
  // 4 x 4 with one black cell per row and column: 24 solutions.
  SolverPuzzle puzzle;
  puzzle.width = puzzle.height = 4;
  puzzle.rows.assign(4, {{1, 1}});
  puzzle.columns.assign(4, {{1, 1}});
  for (SearchMethod method : {SearchMethod::sat, SearchMethod::probing, SearchMethod::plain}) {
    SolveLimits limits;
    limits.method = method;
    const SolveResult result = solve_puzzle(puzzle, limits);
    EXPECT_EQ(result.verdict, Verdict::multiple);
    EXPECT_EQ(result.solutions, 2);
    EXPECT_FALSE(result.complete);
    limits.max_solutions = 100;
    EXPECT_EQ(solve_puzzle(puzzle, limits).solutions, 24);
  }
}

TEST(KitSolver, EmptyLinesAndEmptyPicture) {
  SolverPuzzle blank;
  blank.width = 3;
  blank.height = 2;
  blank.rows.assign(2, {});
  blank.columns.assign(3, {});
  const SolveResult result = solve_puzzle(blank, SolveLimits{});
  EXPECT_EQ(result.verdict, Verdict::line);
  ASSERT_EQ(result.grids.size(), 1u);
  EXPECT_EQ(result.grids[0], std::vector<uint8_t>(6, 0));
}

TEST(KitSolver, ClueLongerThanItsLineHasNoSolution) {
  SolverPuzzle puzzle;
  puzzle.width = 2;
  puzzle.height = 1;
  puzzle.rows = {{{1, 3}}};
  puzzle.columns = {{{1, 1}}, {{1, 1}}};
  EXPECT_EQ(solver_puzzle_problem(puzzle), "");
  EXPECT_EQ(solve_puzzle(puzzle, SolveLimits{}).verdict, Verdict::none);
}

TEST(KitSolver, ProblemsOfThePuzzleRecord) {
  SolverPuzzle good;
  good.width = good.height = 1;
  good.rows = {{{1, 1}}};
  good.columns = {{{1, 1}}};
  EXPECT_EQ(solver_puzzle_problem(good), "");
  SolverPuzzle bad = good;
  bad.width = 0;
  EXPECT_NE(solver_puzzle_problem(bad), "");
  bad = good;
  bad.rows = {{{2, 1}}};
  EXPECT_NE(solver_puzzle_problem(bad), "");
  bad = good;
  bad.rows = {{{1, 0}}};
  EXPECT_NE(solver_puzzle_problem(bad), "");
  bad = good;
  bad.colours = SOLVER_MAX_COLOURS + 1;
  EXPECT_NE(solver_puzzle_problem(bad), "");
  bad = good;
  bad.columns.clear();
  EXPECT_NE(solver_puzzle_problem(bad), "");
}

// A cancel flag already set ends a search at once, as a timeout.
TEST(KitSolver, CancelledSearchIsATimeout) {
  // 8 x 8 with one black cell per row and column: search is needed.
  SolverPuzzle puzzle;
  puzzle.width = puzzle.height = 8;
  puzzle.rows.assign(8, {{1, 1}});
  puzzle.columns.assign(8, {{1, 1}});
  std::atomic<bool> cancel{true};
  for (SearchMethod method : {SearchMethod::sat, SearchMethod::probing, SearchMethod::plain}) {
    SolveLimits limits;
    limits.method = method;
    limits.cancel = &cancel;
    limits.max_solutions = 1000000;
    const SolveResult result = solve_puzzle(puzzle, limits);
    EXPECT_EQ(result.verdict, Verdict::timeout);
    EXPECT_FALSE(result.complete);
  }
}

}  // namespace
