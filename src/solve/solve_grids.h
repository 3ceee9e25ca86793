// The storage of one solve's grids, sized once the picture's size is known
// and attached to its SolveState; released with the owner.
#pragma once

#include <cstdint>
#include <vector>

#include "solve/solve_state.h"

namespace kerol {

class SolveGrids {
 public:
  // Creates the cell grid and its mirror (all unknown), the neighbour counts
  // (every side on the picture's edge counts as known) and the gap arrays,
  // and attaches them to `state`, whose layout must be set; the line keys
  // are LINE_HASH_KEYS and no packed lines are kept (see choose_line_keys),
  // but their room is attached.
  void attach(SolveState& state);
  // Creates the journal's stack for the cells still open (a trial can push
  // each of them at most once) and, on a picture small enough (see
  // TRIAL_GRID_LIMIT), the trial grid copies; needs the grids attached.
  void attach_journal(SolveState& state);
  // Creates the records of the lines' deductions at depth 0 (see
  // SolveState::zero_lines) and attaches them; needs the grids attached.
  void attach_zero_lines(SolveState& state);
  // Detaches every grid from `state` (the counters stay).
  static void detach(SolveState& state);

 private:
  std::vector<uint64_t> grid_block_;  // cells, mirror, neighbour counts (see GridBlock)
  std::vector<LineGaps> line_gaps_;
  std::vector<ZeroLine> zero_lines_;
  std::vector<int32_t> journal_cells_;
  std::vector<uint64_t> trial_grids_;
  std::vector<uint64_t> packed_words_;  // the packed lines' room (see SolveGrid::packed_room)
};

}  // namespace kerol
