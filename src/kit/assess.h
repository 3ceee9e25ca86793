// What check adds for puzzle authors: a difficulty rating from the steps a
// person would take, and for a puzzle with several solutions the cells that
// stay open, with hints that would make it unique.
#pragma once

#include <atomic>
#include <string>

#include "kit/model.h"
#include "kit/solver/open_cells.h"
#include "kit/solver/solver.h"

namespace kit {

// Seconds a rating may take when check has no --timeout.
inline constexpr double RATING_SECONDS = 10;

struct AssessOptions {
  bool rate = false;           // rate a puzzle with one solution (--rate)
  bool open = false;           // find the open cells of a puzzle with several solutions
  double timeout_seconds = 0;  // for the rating and the open cells together; 0: rating_seconds for the rating
  double rating_seconds = RATING_SECONDS;  // the rating's own limit without timeout_seconds; 0: none
  const std::atomic<bool>* cancel = nullptr;
};

struct Assessment {
  // "line", "probe-1", "probe-2", "search", or "unrated" when the steps ran
  // out of time; empty when not asked for and for a puzzle without exactly
  // one solution.
  std::string difficulty;
  int64_t line_steps = 0, probe1_steps = 0, probe2_steps = 0, search_steps = 0;
  bool open_asked = false;  // --open, and the puzzle has several solutions
  OpenCells open;
  std::vector<uint8_t> first;  // the solution the hints' colours come from
};

// With `options.rate` the rating of a puzzle with one solution (verdict
// line or unique), and with `options.open` the open cells of one with
// several.
Assessment assess(const SolverPuzzle& puzzle, const SolveResult& result, const AssessOptions& options);

// What the assessment adds to check's DETAIL column (" difficulty=..."), or
// to its JSON object (", \"difficulty\": ..."); "" when nothing.
std::string assessment_detail(const Puzzle& puzzle, const Assessment& assessment, bool json);

// Text lines after check's report line: the open cells and the hints.
std::string assessment_lines(const Puzzle& puzzle, const Assessment& assessment);

}  // namespace kit
