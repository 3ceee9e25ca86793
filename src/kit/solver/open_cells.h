// The cells a puzzle leaves open: every cell in which two of its solutions
// differ, found exactly, and a few cells which, given as hints, leave one
// solution.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/solver/solver.h"

namespace kit {

struct OpenCells {
  bool complete = false;      // the search ran to its end: `open` is exact
  std::vector<uint8_t> open;  // per cell, (x, y) at x + y * width: 1 when two solutions differ there
  int32_t open_count = 0;
  // Cells (grid indices) which, given their colour in the solution passed
  // in, leave that solution the only one; empty when the puzzle has one.
  std::vector<int32_t> hints;
  bool hints_complete = false;  // with the hints the puzzle has one solution
};

// Most hints proposed.
inline constexpr int32_t MAX_HINTS = 24;

// For a puzzle and one of its solutions (colours, (x, y) at x + y * width):
// a cell is open when some solution differs from this one there. Each cell
// line logic leaves open is asked about: line logic on the cell with its
// colour excluded, and, where that settles nothing, the SAT back end asked
// for one solution of what is left; every solution found marks all the
// cells where it differs. Hints are chosen greedily, each the open cell
// whose colour settles the most cells by line logic, until no cell is open.
// The limits' timeout and cancel flag are kept (the rest is unused).
OpenCells find_open_cells(const SolverPuzzle& puzzle, const std::vector<uint8_t>& solution, const SolveLimits& limits,
                          bool want_hints);

}  // namespace kit
