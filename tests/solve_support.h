// Solving puzzles in the test process: a puzzle read and prepared on a line
// table of its own, and one solve of it with its printed bytes and counters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/run.h"
#include "puzzle/puzzle_model.h"

namespace kerol_test {

using namespace kerol;

struct PreparedPuzzle {
  std::string name;
  std::vector<LineRecord> table = std::vector<LineRecord>(LINE_TABLE_SIZE);
  ColorNames color_names{};
  PuzzleLayout layout{};  // its color_names points to the copy made for a solve
};

// Reads and prepares a puzzle text; throws when the reader or the checks
// refuse it.
PreparedPuzzle prepare_puzzle_text(const std::string& text, const std::string& name);
// The same for a file below the source tree.
PreparedPuzzle prepare_puzzle_file(const std::string& relative);

// What one solve printed and counted.
struct SolveOutcome {
  int status = -1;
  std::string out;       // answer with the report, the time line masked
  std::string messages;  // the -p trace and any message
  int64_t step_count = 0;
  int32_t known_cells = 0;
  std::vector<int64_t> level_stats;
};

// The report's time line with its time replaced, so that two runs compare.
std::string mask_time(const std::string& text);

// Every field of `got` equals that of `expected` (GoogleTest expectations).
void expect_same_outcome(const SolveOutcome& got, const SolveOutcome& expected);

SolveOutcome solve_prepared(const PreparedPuzzle& puzzle, uint32_t option_flags, int32_t level,
                            const SearchThreads& threads = SearchThreads{1, 0});

}  // namespace kerol_test
