// The change journal: every cell that becomes known inside a trial is pushed
// on one stack, tagged by its depth, so that the trial can be taken back by
// popping exactly the cells of its own depth. Depth 0 is never recorded.
#pragma once

#include <cstdint>

#include "puzzle/puzzle_model.h"

struct ChangeJournal {
  int32_t journal_top;                     // entries on the stack
  int32_t* journal_cells;                  // the stack of cell indices, owned by the driver
  int32_t journal_counts[MAX_LEVEL + 1];   // entries pushed at depth 1..9 ([0] unused)
};

extern ChangeJournal journal;

// Depth of the trial in progress; defined with the sweep.
extern int32_t current_level;

// Records a cell just set at current_level (> 0); known_cells and the
// neighbour counts were raised by the caller.
inline void journal_push(int32_t cell) {
  journal.journal_cells[journal.journal_top++] = cell;
  ++journal.journal_counts[current_level];
}

// Clears every cell recorded at current_level, restoring known_cells and the
// neighbour counts around each.
void journal_undo_level(SolveState& state);
