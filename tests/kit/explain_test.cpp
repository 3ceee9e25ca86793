// kerolkit explain: every step is true of the known solution, a brute-force
// reasoner on the line alone confirms each line step, the steps set every
// cell once, and puzzles line logic solves are explained by line steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

#include "kit/check.h"
#include "kit/formats.h"
#include "kit/solver/steps.h"
#include "kit_support.h"
#include "solver_support.h"

using namespace kit;

namespace {

// The colours each cell of a line takes over every colouring of the line
// that keeps to `known` (a set of colours per cell) and whose runs are
// `clues`: found by trying the colourings one by one.
std::vector<uint64_t> brute_force_line(const std::vector<uint64_t>& known, const std::vector<SolverRun>& clues) {
  const size_t n = known.size();
  std::vector<uint64_t> seen(n, 0);
  std::vector<int32_t> line(n, 0);
  auto visit = [&](auto&& self, size_t at) -> void {
    if (at == n) {
      if (runs_of_line(line) == clues) {
        for (size_t i = 0; i < n; ++i) seen[i] |= uint64_t{1} << line[i];
      }
      return;
    }
    for (uint64_t rest = known[at]; rest != 0; rest &= rest - 1) {
      line[at] = std::countr_zero(rest);
      self(self, at + 1);
    }
  };
  visit(visit, 0);
  return seen;
}

struct Case {
  std::string name;
  SolverPuzzle puzzle;
};

// Replays the steps against `solution` and the line alone; `brute` says
// whether lines are short enough to be tried colouring by colouring.
void check_steps(const Case& c, const Steps& steps, const std::vector<uint8_t>& solution, bool brute,
                 bool complete = true) {
  SCOPED_TRACE(c.name);
  const SolverPuzzle& p = c.puzzle;
  const uint64_t all = (uint64_t{1} << (p.colours + 1)) - 1;
  std::vector<uint64_t> known(static_cast<size_t>(p.width) * p.height, all);
  std::vector<int> set_count(known.size(), 0);
  for (size_t n = 0; n < steps.steps.size(); ++n) {
    const Step& step = steps.steps[n];
    SCOPED_TRACE("step " + std::to_string(n + 1));
    if (step.kind == StepKind::line && brute) {
      const bool row = step.line < p.height;
      const int32_t index = row ? step.line : step.line - p.height;
      const int32_t length = row ? p.width : p.height;
      auto cell_at = [&](int32_t k) { return row ? index * p.width + k : k * p.width + index; };
      std::vector<uint64_t> line_known;
      for (int32_t k = 0; k < length; ++k) line_known.push_back(known[static_cast<size_t>(cell_at(k))]);
      const std::vector<uint64_t> truth = brute_force_line(line_known, row ? p.rows[index] : p.columns[index]);
      auto position = [&](int32_t cell) { return row ? cell % p.width : cell / p.width; };
      for (const auto& [cell, colour] : step.settled) {
        EXPECT_EQ(truth[static_cast<size_t>(position(cell))], uint64_t{1} << colour) << "cell " << cell;
      }
      for (const auto& [cell, colours] : step.narrowed) {
        const uint64_t t = truth[static_cast<size_t>(position(cell))];
        EXPECT_EQ(t & ~colours, 0u) << "cell " << cell;
        EXPECT_NE(colours, known[static_cast<size_t>(cell)]) << "cell " << cell;
      }
    }
    if (step.kind == StepKind::probe) {
      EXPECT_NE(solution[static_cast<size_t>(step.probe_cell)], step.probe_colour);
    }
    for (const auto& [cell, colour] : step.settled) {
      EXPECT_EQ(solution[static_cast<size_t>(cell)], colour) << "cell " << cell;
      EXPECT_EQ(++set_count[static_cast<size_t>(cell)], 1) << "cell " << cell;
      known[static_cast<size_t>(cell)] = uint64_t{1} << colour;
    }
    for (const auto& [cell, colours] : step.narrowed) {
      EXPECT_TRUE(colours >> solution[static_cast<size_t>(cell)] & 1) << "cell " << cell;
      known[static_cast<size_t>(cell)] = colours;
    }
  }
  if (!complete) return;
  for (size_t i = 0; i < set_count.size(); ++i) EXPECT_EQ(set_count[i], 1) << "cell " << i << " is never set";
}

std::vector<Case> example_cases() {
  std::vector<Case> cases;
  const std::string dir = std::string(KEROL_SOURCE_DIR) + "/examples/";
  for (const std::string& name : kit_test::files_with_suffix(dir, "")) {
    kit::Puzzle puzzle;
    kit::Messages messages;
    Case c{name, {}};
    if (kit::load_puzzle(dir + name, kit::ReadOptions{}, puzzle, messages) == 0 &&
        kit::to_solver_puzzle(puzzle, c.puzzle, messages) == 0) {
      cases.push_back(c);
    }
  }
  return cases;
}

TEST(KitExplain, StepsOfTheExamplesAreTrueAndComplete) {
  const std::vector<Case> cases = example_cases();
  ASSERT_GE(cases.size(), 5u);
  int line_solvable = 0, probed = 0;
  for (const Case& c : cases) {
    const SolveResult solved = solve_puzzle(c.puzzle, SolveLimits{});
    const Steps steps = solve_by_steps(c.puzzle, StepLimits{});
    if (solved.verdict == Verdict::none) {
      EXPECT_TRUE(steps.contradiction) << c.name;
      EXPECT_TRUE(steps.steps.empty()) << c.name;
      continue;
    }
    ASSERT_FALSE(solved.grids.empty()) << c.name;
    // Brute force where a line has at most a few hundred thousand colourings.
    const double colourings = std::pow(c.puzzle.colours + 1.0, std::max(c.puzzle.width, c.puzzle.height));
    check_steps(c, steps, solved.grids[0], colourings <= 3e5);
    EXPECT_EQ(steps.several, solved.verdict == Verdict::multiple) << c.name;
    if (solved.verdict == Verdict::line) {
      ++line_solvable;
      EXPECT_EQ(steps.probe1_steps + steps.probe2_steps + steps.search_steps, 0) << c.name;
    }
    probed += steps.probe1_steps > 0 ? 1 : 0;
  }
  EXPECT_GE(line_solvable, 3);
  EXPECT_GE(probed, 1);
}

// Random small pictures, often not line-solvable, in up to three colours:
// every line step is confirmed by brute force, every other step by all the
// solutions there are.
TEST(KitExplain, EachLineStepFollowsFromItsLineAlone) {
  std::mt19937 random(2212);
  int with_probes = 0, with_search = 0;
  for (int round = 0; round < 150; ++round) {
    const int32_t width = 3 + static_cast<int32_t>(random() % 5);
    const int32_t height = 3 + static_cast<int32_t>(random() % 5);
    const int32_t colours = 1 + static_cast<int32_t>(random() % 3);
    std::vector<int32_t> picture(static_cast<size_t>(width * height));
    for (int32_t& cell : picture) cell = random() % 2 == 0 ? 0 : 1 + static_cast<int32_t>(random() % colours);
    Case c{"random " + std::to_string(round), puzzle_of_picture(picture, width, height, colours)};
    std::vector<uint8_t> solution(picture.begin(), picture.end());
    for (int depth : {1, 2}) {
      StepLimits limits;
      limits.probe_depth = depth;
      const Steps steps = solve_by_steps(c.puzzle, limits);
      // With several solutions, the steps before the search hold in all of
      // them: checked against the picture, the search step against the
      // solution it took.
      std::vector<uint8_t> truth = solution;
      if (steps.several) {
        const SolveResult solved = solve_puzzle(c.puzzle, SolveLimits{});
        for (const auto& [cell, colour] : steps.steps.back().settled) truth[static_cast<size_t>(cell)] = solved.grids[0][cell];
        Steps all_but_search = steps;
        all_but_search.steps.pop_back();
        check_steps(c, all_but_search, solution, false, false);
      }
      check_steps(c, steps, truth, true);
      with_probes += steps.probe1_steps + steps.probe2_steps > 0 ? 1 : 0;
      with_search += steps.search_steps > 0 ? 1 : 0;
    }
  }
  EXPECT_GE(with_probes, 5);
  EXPECT_GE(with_search, 5);
}

// --steps stops early; --json writes one object a line, in the order and
// with the keys the manual gives.
TEST(KitExplain, TheVerbWritesStepsAsTextAndJson) {
  const std::string path = std::string(KEROL_SOURCE_DIR) + "/examples/small.txt";
  const kit_test::RunResult json = kit_test::run_kerolkit({"explain", "--json", path});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.substr(0, json.out.find('\n')),
            "{\"step\": 1, \"line\": \"row\", \"index\": 3, \"by\": \"line\", \"why\": \"row 3: the 1st navy 2 can "
            "only lie in cells 1\u20132, so cells 1\u20132 are navy; the black 1 can only lie in cell 3, so cell 3 "
            "is black; the 2nd navy 2 can only lie in cells 4\u20135, so cells 4\u20135 are navy\", \"cells\": "
            "[[1, 3, \"#000080\"], [2, 3, \"#000080\"], [3, 3, \"#000000\"], [4, 3, \"#000080\"], [5, 3, "
            "\"#000080\"]]}");
  const kit_test::RunResult two = kit_test::run_kerolkit({"explain", "--steps", "2", path});
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(std::count(two.out.begin(), two.out.end(), '\n'), 2);
  EXPECT_NE(two.out.find("\n2. column 1: no clue can reach cells 1\u20132, so they are blank"), std::string::npos)
      << two.out;
  EXPECT_NE(two.err.find("stopped after 2 steps"), std::string::npos);
}

}  // namespace
