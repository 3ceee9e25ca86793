// Two solves in one process do not touch each other's state: puzzles of
// different sizes and depths, each read into a line table of its own, are
// solved alone and then on two threads at once, and every solve gives the
// same answer, report, trace, status and counters as alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "driver/run.h"
#include "puzzle/line_prep.h"
#include "puzzle/puzzle_reader.h"
#include "puzzle/run_options.h"
#include "support.h"

namespace {

// A puzzle read and prepared on a line table of its own.
struct Puzzle {
  std::string name;
  int32_t level;
  std::vector<LineRecord> table = std::vector<LineRecord>(LINE_TABLE_SIZE);
  PuzzleLayout layout{};
};

Puzzle load(const std::string& relative, int32_t level) {
  Puzzle puzzle;
  puzzle.name = relative;
  puzzle.level = level;
  std::FILE* input = std::fopen(source_path(relative).c_str(), "rb");
  if (input == nullptr) throw std::runtime_error("cannot open " + relative);
  int32_t counts[2] = {0, 0};
  const int read = read_puzzle(input, puzzle.table.data(), counts);
  std::fclose(input);
  if (read != 0) throw std::runtime_error("cannot read " + relative);
  PuzzleLayout& layout = puzzle.layout;
  layout.width = static_cast<int16_t>(counts[ORIENT_COLUMN]);
  layout.height = static_cast<int16_t>(counts[ORIENT_ROW]);
  layout.total_cells = counts[0] * counts[1];
  if (check_color_totals(puzzle.table.data(), layout) != 0 || prepare_lines(puzzle.table.data(), layout) != 0) {
    throw std::runtime_error("bad puzzle " + relative);
  }
  order_lines(puzzle.table.data(), layout);
  return puzzle;
}

// What one solve printed and counted.
struct Outcome {
  int status = -1;
  std::string out;       // answer with the report, the time line masked
  std::string messages;  // the -p trace and any message
  int64_t step_count = 0;
  int32_t known_cells = 0;
  std::vector<int64_t> level_stats;
};

// A memory stream and the text it collected.
struct TextSink {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&data, &size);
  std::string take() {
    std::fclose(file);
    std::string text(data, size);
    std::free(data);
    return text;
  }
};

Outcome solve(const Puzzle& puzzle) {
  SolveState state{};
  static_cast<PuzzleLayout&>(state) = puzzle.layout;
  state.option_flags = OPT_VERBOSE | OPT_TRACE;
  TextSink out, messages;
  state.message_out = messages.file;
  Outcome outcome;
  outcome.status = solve_puzzle(puzzle.table.data(), state, puzzle.level, out.file);
  static const std::regex time_line("===== time [0-9:.]+=====");
  outcome.out = std::regex_replace(out.take(), time_line, "===== time =====");
  outcome.messages = messages.take();
  outcome.step_count = state.step_count;
  outcome.known_cells = state.known_cells;
  for (const auto& level : state.level_stats) outcome.level_stats.insert(outcome.level_stats.end(), level, level + 2);
  return outcome;
}

TEST(SolveIndependence, InterleavedSolvesMatchTheirSoloRuns) {
  reset_run_state();
  // Depth 3 on 10 x 10, depth 1 on 40 x 40, depth 2 on 12 x 12.
  const std::vector<Puzzle> puzzles = {load("examples/three-knots-10x10.txt", 3),
                                       load("examples/mosaic-40x40.txt", 2),
                                       load("examples/weave-12x12.txt", 2)};
  std::vector<Outcome> alone;
  for (const Puzzle& puzzle : puzzles) {
    alone.push_back(solve(puzzle));
    ASSERT_EQ(alone.back().status, 0) << puzzle.name;
    ASSERT_NE(alone.back().messages.find("2Dhypo"), std::string::npos) << puzzle.name;
  }
  // Each thread walks the puzzles in its own order, several rounds, so that
  // every pair of solves overlaps.
  constexpr int ROUNDS = 3;
  const size_t count = puzzles.size();
  std::vector<std::vector<Outcome>> results(2, std::vector<Outcome>(count * ROUNDS));
  auto worker = [&](int thread) {
    for (size_t k = 0; k < count * ROUNDS; ++k) {
      const size_t which = thread == 0 ? k % count : count - 1 - k % count;
      results[static_cast<size_t>(thread)][k] = solve(puzzles[which]);
    }
  };
  std::thread first(worker, 0);
  std::thread second(worker, 1);
  first.join();
  second.join();
  for (int thread = 0; thread < 2; ++thread) {
    for (size_t k = 0; k < count * ROUNDS; ++k) {
      const size_t which = thread == 0 ? k % count : count - 1 - k % count;
      const Outcome& got = results[static_cast<size_t>(thread)][k];
      SCOPED_TRACE(puzzles[which].name + " on thread " + std::to_string(thread));
      EXPECT_EQ(got.status, alone[which].status);
      EXPECT_EQ(got.out, alone[which].out);
      EXPECT_EQ(got.messages, alone[which].messages);
      EXPECT_EQ(got.level_stats, alone[which].level_stats);
      EXPECT_EQ(got.step_count, alone[which].step_count);
      EXPECT_EQ(got.known_cells, alone[which].known_cells);
    }
  }
}

// A solve's answer and trace are those of the binary on the same file.
TEST(SolveIndependence, SoloSolveMatchesTheBinary) {
  reset_run_state();
  const Puzzle puzzle = load("examples/weave-12x12.txt", 2);
  const Outcome outcome = solve(puzzle);
  const RunResult run = run_kerol({"-v", "-p", "-l", "2", source_path("examples/weave-12x12.txt")});
  static const std::regex time_line("===== time [0-9:.]+=====");
  EXPECT_EQ(outcome.status, run.status);
  EXPECT_EQ(outcome.out, std::regex_replace(run.out, time_line, "===== time ====="));
  EXPECT_EQ(outcome.messages, run.err);
}

}  // namespace
