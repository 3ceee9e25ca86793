// kerolkit explain: every step is true of the known solution, a brute-force
// reasoner on the line alone confirms each line step, the steps set every
// cell once, and puzzles line logic solves are explained by line steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <unordered_map>

#include "kit/assess.h"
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
        for (const auto& [cell, colour] : steps.steps.back().settled)
          truth[static_cast<size_t>(cell)] = solved.grids[0][cell];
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

// The colours each cell of a line takes over every placement of its clues
// that keeps to `known`: the placements tried one by one, clue by clue.
std::vector<uint64_t> placements_of_line(const std::vector<uint64_t>& known, const std::vector<SolverRun>& clues) {
  const int32_t n = static_cast<int32_t>(known.size());
  std::vector<uint64_t> seen(known.size(), 0);
  std::vector<int32_t> line(known.size(), 0);
  auto blank_from = [&](int32_t from, int32_t to) {
    for (int32_t k = from; k < to; ++k) {
      if (!(known[static_cast<size_t>(k)] & 1)) return false;
    }
    return true;
  };
  auto place = [&](auto&& self, size_t clue, int32_t from) -> void {
    if (clue == clues.size()) {
      if (!blank_from(from, n)) return;
      for (int32_t k = 0; k < n; ++k)
        seen[static_cast<size_t>(k)] |= uint64_t{1} << (k < from ? line[static_cast<size_t>(k)] : 0);
      return;
    }
    const SolverRun& run = clues[clue];
    const bool gap = clue + 1 < clues.size() && clues[clue + 1].colour == run.colour;
    for (int32_t start = from; start + run.length <= n; ++start) {
      if (!blank_from(from, start)) return;
      bool fits = true;
      for (int32_t k = start; k < start + run.length && fits; ++k)
        fits = known[static_cast<size_t>(k)] >> run.colour & 1;
      if (!fits) continue;
      for (int32_t k = from; k < start; ++k) line[static_cast<size_t>(k)] = 0;
      for (int32_t k = start; k < start + run.length; ++k) line[static_cast<size_t>(k)] = run.colour;
      int32_t next = start + run.length;
      if (gap) {
        if (next >= n || !(known[static_cast<size_t>(next)] & 1)) continue;
        line[static_cast<size_t>(next++)] = 0;
      }
      self(self, clue + 1, next);
    }
  };
  place(place, 0, 0);
  return seen;
}

// Line logic to a fixed point, each line by its placements against what is
// known, from the lines in `dirty` (every line when empty) on to those
// crossing a changed cell; false when some cell has no colour left.
// What each line's placements gave, by line and by what was known of it.
using LineMemo = std::vector<std::unordered_map<std::string, std::vector<uint64_t>>>;

bool brute_force_lines(const SolverPuzzle& p, LineMemo& memo, std::vector<uint64_t>& known,
                       std::vector<int32_t> dirty = {}) {
  const int32_t lines = p.height + p.width;
  memo.resize(static_cast<size_t>(lines));
  std::vector<bool> queued(static_cast<size_t>(lines), dirty.empty());
  if (dirty.empty()) {
    for (int32_t line = 0; line < lines; ++line) dirty.push_back(line);
  }
  for (int32_t line : dirty) queued[static_cast<size_t>(line)] = true;
  while (!dirty.empty()) {
    const int32_t line = dirty.back();
    dirty.pop_back();
    queued[static_cast<size_t>(line)] = false;
    const bool row = line < p.height;
    const int32_t index = row ? line : line - p.height;
    const int32_t length = row ? p.width : p.height;
    auto cell_at = [&](int32_t k) { return static_cast<size_t>(row ? index * p.width + k : k * p.width + index); };
    std::string key;
    for (int32_t k = 0; k < length; ++k)
      key.append(reinterpret_cast<const char*>(&known[cell_at(k)]), sizeof(uint64_t));
    auto [entry, fresh] = memo[static_cast<size_t>(line)].try_emplace(key);
    if (fresh) {
      std::vector<uint64_t> line_known;
      for (int32_t k = 0; k < length; ++k) line_known.push_back(known[cell_at(k)]);
      entry->second = placements_of_line(line_known, row ? p.rows[index] : p.columns[index]);
    }
    const std::vector<uint64_t>& truth = entry->second;
    for (int32_t k = 0; k < length; ++k) {
      if (truth[static_cast<size_t>(k)] == 0) return false;
      if (truth[static_cast<size_t>(k)] == known[cell_at(k)]) continue;
      known[cell_at(k)] = truth[static_cast<size_t>(k)];
      const int32_t crossing = row ? p.height + k : k;
      if (!queued[static_cast<size_t>(crossing)]) {
        queued[static_cast<size_t>(crossing)] = true;
        dirty.push_back(crossing);
      }
    }
  }
  return true;
}

// Line logic and probes `depth` deep, to a fixed point: a colour of a cell
// is ruled out when assuming it, line logic and probes one level less deep
// end in a contradiction. `dirty` as for brute_force_lines. False when the
// puzzle has no solution left.
bool brute_force_probes(const SolverPuzzle& p, LineMemo& memo, std::vector<uint64_t>& known, int depth,
                        const std::vector<int32_t>& dirty = {}) {
  if (!brute_force_lines(p, memo, known, dirty)) return false;
  if (depth == 0) return true;
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t cell = 0; cell < known.size(); ++cell) {
      if (std::popcount(known[cell]) < 2) continue;
      const std::vector<int32_t> crossing = {static_cast<int32_t>(cell) / p.width,
                                             p.height + static_cast<int32_t>(cell) % p.width};
      for (uint64_t rest = known[cell]; rest != 0; rest &= rest - 1) {
        std::vector<uint64_t> trial = known;
        trial[cell] = rest & -rest;
        if (brute_force_probes(p, memo, trial, depth - 1, crossing)) continue;
        known[cell] &= ~(rest & -rest);
        if (!brute_force_lines(p, memo, known, crossing)) return false;
        changed = true;
        break;
      }
    }
  }
  return true;
}

// The rating a puzzle with one solution should get: the fewest nested
// probes with which reasoning alone settles every cell.
std::string brute_force_rating(const SolverPuzzle& p) {
  const uint64_t all = (uint64_t{1} << (p.colours + 1)) - 1;
  LineMemo memo;
  for (int depth = 0; depth <= 2; ++depth) {
    std::vector<uint64_t> known(static_cast<size_t>(p.width) * p.height, all);
    brute_force_probes(p, memo, known, depth);
    if (std::all_of(known.begin(), known.end(), [](uint64_t k) { return std::popcount(k) == 1; })) {
      return depth == 0 ? "line" : "probe-" + std::to_string(depth);
    }
  }
  return "search";
}

// A 12 x 12 picture whose steps need probes nested two deep, found (as the
// one that needs search in the test below) by changing random pictures cell
// by cell towards harder ones.
const char* const NESTED_PROBES =
    "1 2 2 1\n1 1 1\n2 2 1 1\n2 1 3\n1\n1 2 1 2\n1 1 3\n1 1 1 1\n3 2\n2 1 1 1\n2 1 2\n2 3 1\n:\n"
    "1 3 1\n2 2 1\n1 1 1 1\n3 1 1 1\n1 1 1 2\n1 1 2 1\n1 1 2\n2 1 1\n1 2 1 1 1\n2 1 1 1\n1 1 2 1\n1 1 2\n";

// A black-and-white puzzle from its clues: a line of numbers per row, ":",
// a line per column.
SolverPuzzle black_and_white(const std::string& text) {
  SolverPuzzle puzzle;
  puzzle.colours = 1;
  std::istringstream lines(text);
  std::string line;
  bool columns = false;
  while (std::getline(lines, line)) {
    if (line == ":") {
      columns = true;
      continue;
    }
    std::vector<SolverRun> runs;
    std::istringstream numbers(line);
    for (int32_t length = 0; numbers >> length;) runs.push_back({1, length});
    (columns ? puzzle.columns : puzzle.rows).push_back(runs);
  }
  puzzle.height = static_cast<int32_t>(puzzle.rows.size());
  puzzle.width = static_cast<int32_t>(puzzle.columns.size());
  return puzzle;
}

// check's difficulty agrees with a brute-force reasoner that allows no, one
// and two nested probes: on random small pictures with one solution (line
// logic and one-cell probes) and on pictures found to need more.
TEST(KitExplain, DifficultyIsTheLeastProbeDepthThatSolves) {
  // The reasoner's placements agree with trying every colouring.
  std::mt19937 random(2231);
  for (int round = 0; round < 300; ++round) {
    const SolverPuzzle p = random_puzzle(random, 7, 3, false);
    const uint64_t all = (uint64_t{1} << (p.colours + 1)) - 1;
    std::vector<uint64_t> known(static_cast<size_t>(p.width));
    for (uint64_t& k : known)
      k = random() % 3 == 0 ? (random() & all) | uint64_t{1} << (random() % (p.colours + 1)) : all;
    EXPECT_EQ(placements_of_line(known, p.rows[0]), brute_force_line(known, p.rows[0])) << describe_puzzle(p);
  }
  std::vector<std::pair<std::string, SolverPuzzle>> cases;
  for (int round = 0; round < 800; ++round) {
    const int32_t width = 4 + static_cast<int32_t>(random() % 4);
    const int32_t height = 4 + static_cast<int32_t>(random() % 4);
    const int32_t colours = 1 + static_cast<int32_t>(random() % 2);
    std::vector<int32_t> picture(static_cast<size_t>(width * height));
    for (int32_t& cell : picture) cell = random() % 2 == 0 ? 0 : 1 + static_cast<int32_t>(random() % colours);
    cases.emplace_back("random " + std::to_string(round), puzzle_of_picture(picture, width, height, colours));
  }
  // Pictures that need nested probes or search.
  cases.emplace_back("nested probes", black_and_white(NESTED_PROBES));
  cases.emplace_back("search", black_and_white("3 1\n1 2 1 1\n2 1\n3 1\n1 3 1\n1 1 2 1\n2 3 1\n3 1 1\n1 1 2\n"
                                               "1 1 3 1\n1 1\n2 1\n:\n1 1 3\n1 2 1\n1 1 2\n2 1\n1 2\n1 1 3 1\n"
                                               "1 1 1\n1 2 4\n2 1 2\n2 2 1\n1 1\n1 1 1 1 1\n"));
  std::map<std::string, int> rated;
  for (const auto& [name, puzzle] : cases) {
    const SolveResult solved = solve_puzzle(puzzle, SolveLimits{});
    if (solved.verdict != Verdict::line && solved.verdict != Verdict::unique) continue;
    const std::string expected = brute_force_rating(puzzle);
    kit::AssessOptions rate;
    rate.rate = true;
    // No time limit: on a slow or loaded machine (sanitizers) the default
    // one could leave a puzzle "unrated".
    rate.rating_seconds = 0;
    const kit::Assessment assessment = kit::assess(puzzle, solved, rate);
    EXPECT_EQ(assessment.difficulty, expected) << name << ": " << describe_puzzle(puzzle);
    // Unasked, nothing is rated.
    EXPECT_EQ(kit::assess(puzzle, solved, kit::AssessOptions{}).difficulty, "") << name;
    ++rated[expected];
  }
  for (const char* rating : {"line", "probe-1", "probe-2", "search"}) EXPECT_GE(rated[rating], 1) << rating;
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

  // Where one-cell probes stall, nested ones go on: the steps that check's
  // difficulty counts, and no search.
  const std::string dir = kit_test::scratch_dir();
  kit_test::write_text(dir + "/nested.txt", NESTED_PROBES);
  const kit_test::RunResult nested = kit_test::run_kerolkit({"explain", dir + "/nested.txt"});
  EXPECT_EQ(nested.status, 0) << nested.err;
  EXPECT_NE(nested.out.find(", then trying each colour of the other open cells would leave "), std::string::npos)
      << nested.out;
  EXPECT_EQ(nested.out.find("no step a person can take"), std::string::npos) << nested.out;
  const kit_test::RunResult rated = kit_test::run_kerolkit({"check", "--rate", dir + "/nested.txt"});
  EXPECT_NE(rated.out.find(" difficulty=probe-2 "), std::string::npos) << rated.out;
  std::filesystem::remove_all(dir);
}

}  // namespace
