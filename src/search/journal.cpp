#include "search/journal.h"

#include "search/sweep.h"

ChangeJournal journal;

void journal_undo_level(SolveState& state) {
  int32_t& count = journal.journal_counts[current_level];
  while (count != 0) {
    const int32_t cell = journal.journal_cells[--journal.journal_top];
    state.cells[cell] = CELL_UNKNOWN;
    --state.known_cells;
    add_to_neighbours(state, cell, -1);
    --count;
  }
}
