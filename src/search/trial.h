// The trial search: open cells, fewest known neighbours first, are tried with
// each candidate colour; a colour is kept when it alone survives line logic
// and, below the depth limit, a nested search.
#pragma once

#include <cstdint>
#include <vector>

#include "solve/solve_state.h"

namespace kerol {

// One entry of a search's list of open cells.
struct OpenCell {
  int32_t cell_index;  // x + y * width
  int32_t tried;       // 1 when a trial of the cell ended undecided
};

// Storage one solve's search reuses between calls (state.search): one
// open-cell list per search depth (a search at depth d only nests searches at
// deeper depths), the sort buffer, and the row and column marks of one
// compaction.
struct SearchStorage {
  std::vector<OpenCell> lists[MAX_LEVEL + 1];
  std::vector<OpenCell> sorted;
  uint8_t column_marks[MAX_LINES];
  uint8_t row_marks[MAX_LINES];
};

// 0 when the grid is complete or a scan fixed nothing; -1 when the sweep
// after a fixed cell found a contradiction. Needs state.search.
int search_cells(const LineRecord* table, SolveState& state);

// Orders the list by the number of known neighbours of each cell, fewest
// first, keeping the order of cells with as many (`sorted` is scratch).
void sort_by_neighbours(std::vector<OpenCell>& list, const SolveState& state, std::vector<OpenCell>& sorted);

// After the trial at `fixed_position` fixed its cell and the sweep: removes
// the known cells from the list, keeping order, and clears the `tried` flag
// of the first m - 1 entries that stood before the fixed one (m of them
// remain) when their row or column lost a cell.
void compact_after_fix(std::vector<OpenCell>& list, size_t fixed_position, const SolveState& state,
                       SearchStorage& storage);

// Tries every candidate colour of one cell. 0 when the cell is fixed (or the
// grid got completed), -1 when it stays undecided.
int try_cell(const LineRecord* table, SolveState& state, int32_t cell_index);

}  // namespace kerol
