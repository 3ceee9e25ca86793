// The trial search: open cells, fewest known neighbours first, are tried with
// each candidate colour; a colour is kept when it alone survives line logic
// and, below the depth limit, a nested search.
#pragma once

#include <cstdint>

#include "puzzle/puzzle_model.h"

// One entry of a search's list of open cells.
struct OpenCell {
  int32_t cell_index;  // x + y * width
  int32_t tried;       // 1 when a trial of the cell ended undecided
};

// 0 when the grid is complete or a scan fixed nothing; -1 when the sweep
// after a fixed cell found a contradiction.
int search_cells(LineRecord* table, SolveState& state);

// Tries every candidate colour of one cell. 0 when the cell is fixed (or the
// grid got completed), -1 when it stays undecided.
int try_cell(LineRecord* table, SolveState& state, int32_t cell_index);

// Releases the scratch storage the search keeps between calls.
void release_search_storage();
