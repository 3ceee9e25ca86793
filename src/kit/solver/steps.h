// A puzzle solved the way a person would: one line at a time, always the
// line that settles the most cells; where no line settles anything, a probe
// (a colour of one cell that line logic refutes); beyond that, one last step
// by search. Every step is true in every solution, and the steps together
// set every cell once.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/solver/solver.h"

namespace kit {

enum class StepKind { line, probe, search };

struct Step {
  StepKind kind = StepKind::line;
  // Line steps: the line solved (rows 0 .. height-1, then the columns).
  // Probe steps: the line where the assumption ran out of room.
  int32_t line = -1;
  // Probe steps: the cell assumed and its refuted colour; depth 1 when line
  // logic alone refutes it, 2 when one-cell probes on top of it were needed.
  int32_t probe_cell = -1;
  int32_t probe_colour = 0;
  int32_t probe_depth = 0;
  // The cells the step settles, with their colours, in grid order.
  std::vector<std::pair<int32_t, int32_t>> settled;
  // Cells the step narrows without settling: their possible colours after
  // the step (a set, bit c for colour c).
  std::vector<std::pair<int32_t, uint64_t>> narrowed;
  // Line steps: each clue's earliest and latest start in the line, given
  // what was known before the step.
  std::vector<std::pair<int32_t, int32_t>> clue_spans;
};

struct StepLimits {
  int32_t max_steps = 0;    // stop after this many steps; 0: no limit
  int32_t probe_depth = 1;  // 0: line steps only, 1: one-cell probes, 2: nested probes too
  // Time for finding steps; then the rest by search, which gets what is
  // left (at least a second). 0: no limit.
  double timeout_seconds = 0;
  const std::atomic<bool>* cancel = nullptr;
};

struct Steps {
  bool contradiction = false;  // the clues have no solution: no steps
  bool timed_out = false;      // the reasoning stopped at the time limit (the search step follows)
  bool stopped = false;        // max_steps was reached before the picture was complete
  bool several = false;        // the search step took the first of several solutions
  bool unsettled = false;      // the search step took a solution, but whether it is the only one is open
  std::vector<Step> steps;
  // Steps of each kind: line, probe of depth 1, probe of depth 2, search.
  int64_t line_steps = 0, probe1_steps = 0, probe2_steps = 0, search_steps = 0;
};

// `solution`, when not empty, is a solution the search step takes its cells
// from (the first solution, as the complete solver finds it); when empty
// the complete solver is run for it.
Steps solve_by_steps(const SolverPuzzle& puzzle, const StepLimits& limits, const std::vector<uint8_t>& solution = {});

}  // namespace kit
