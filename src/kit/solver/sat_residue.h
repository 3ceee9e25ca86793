// The part of a puzzle that line logic leaves open, handed to a CDCL SAT
// solver (CaDiCaL): clause learning finds the long-range reasons that make
// chain-like puzzles hard for a plain backtracking search. Each further
// solution is asked for with a clause forbidding the ones found.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kit/solver/line_dp.h"

namespace kit {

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

// The same encoding built once and asked many questions: whether a solution
// has some cell in another colour than a given one, under assumptions, with
// the answers' cells fixed for good as they are learnt. For the cells that
// line logic leaves open.
class ResidueQuestions {
 public:
  // `cells` as for search_residue. `should_stop` is polled while solving.
  ResidueQuestions(const std::vector<ResidueLine>& lines, const std::vector<uint64_t>& cells, int32_t colours,
                   LineScratch& scratch, std::function<bool()> should_stop);
  ~ResidueQuestions();
  // A solution in which `cell` is not `colour`: 1 found (solution() gives
  // it), 0 none, -1 stopped.
  int differing(int32_t cell, int32_t colour);
  // The last solution found, one colour bit per cell.
  const std::vector<uint64_t>& solution() const;
  // From now on `cell` is `colour`.
  void fix(int32_t cell, int32_t colour);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kit
