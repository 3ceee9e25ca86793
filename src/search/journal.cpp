/*
 * Takes back a trial by popping its cells off the shared stack, newest first, and reversing their
 * effect on the counts.
 */
#include "search/journal.h"

#include "search/sweep.h"

ChangeJournal journal;

void journal_undo_level(SolveState& state) {
  // A reference, so the loop leaves this depth's count at zero.
  int32_t& count = journal.journal_counts[current_level];
  while (count != 0) {
    const int32_t cell = journal.journal_cells[--journal.journal_top];
    const int y = cell_row(state, cell);
    const int x = cell - y * state.width;
    write_cell(state, cell, x, y, CELL_UNKNOWN);
    --state.known_cells;
    add_to_neighbours(state, x, y, -1);
    --count;
  }
}
