#include "solve/solve_grids.h"

#include <algorithm>
#include <iterator>

void SolveGrids::attach(SolveState& state) {
  const int width = state.width;
  const int height = state.height;
  // Eight bytes beyond the last cell let the line solver read whole words.
  cells_.assign(static_cast<size_t>(state.total_cells) + 8, CELL_UNKNOWN);
  column_cells_.assign(static_cast<size_t>(state.total_cells) + 8, CELL_UNKNOWN);
  neighbour_counts_.assign(static_cast<size_t>((width + 2) * (height + 2)), 0);
  line_gaps_.assign(static_cast<size_t>(width + height), LineGaps{});
  state.cells = cells_.data();
  state.neighbour_counts = neighbour_counts_.data();
  state.line_gaps = line_gaps_.data();
  attach_grid_mirror(state, column_cells_.data());
  std::fill(std::begin(state.line_hashes), std::end(state.line_hashes), uint64_t{0});
  // Every side on the picture's edge counts as a known neighbour: the top
  // row, the bottom row, the left column, the right column, in that order.
  auto entry = [&](int x, int y) -> uint8_t& { return state.neighbour_counts[(x + 1) + (y + 1) * (width + 2)]; };
  for (int x = 0; x < width; ++x) ++entry(x, 0);
  for (int x = 0; x < width; ++x) ++entry(x, height - 1);
  for (int y = 0; y < height; ++y) ++entry(0, y);
  for (int y = 0; y < height; ++y) ++entry(width - 1, y);
}

void SolveGrids::attach_journal(SolveState& state) {
  journal_cells_.assign(static_cast<size_t>(state.total_cells - state.known_cells), 0);
  state.journal.journal_cells = journal_cells_.data();
}

void SolveGrids::detach(SolveState& state) {
  attach_grid_mirror(state, nullptr);
  state.cells = nullptr;
  state.neighbour_counts = nullptr;
  state.line_gaps = nullptr;
  state.journal.journal_cells = nullptr;
}
