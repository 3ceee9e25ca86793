// The part of a puzzle that line logic leaves open, handed to a CDCL SAT
// solver (CaDiCaL): clause learning finds the long-range reasons that make
// chain-like puzzles hard for a plain backtracking search. Each further
// solution is asked for with a clause forbidding the ones found.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kit/solver/line_dp.h"

// One row or column of the grid.
struct ResidueLine {
  int32_t first;   // grid index of its first cell
  int32_t stride;  // grid distance between neighbouring cells
  int32_t length;
  const LineClue* clues;
  int32_t clue_count;
};

struct ResidueCallbacks {
  // Polled while solving; true ends the search early.
  std::function<bool()> should_stop;
  // Called with each solution found (one colour bit per cell); returns false
  // to stop looking for more.
  std::function<bool(const std::vector<uint64_t>&)> on_solution;
};

struct ResidueOutcome {
  bool complete;      // every solution was reported (the search was not cut short)
  int64_t conflicts;  // conflicts the SAT solver met, its measure of search
};

// Enumerates the solutions of `cells` (possible colours per cell, a state
// that line logic has brought to a fixed point without contradiction).
ResidueOutcome search_residue(const std::vector<ResidueLine>& lines, const std::vector<uint64_t>& cells,
                              int32_t colours, LineScratch& scratch, const ResidueCallbacks& callbacks);
