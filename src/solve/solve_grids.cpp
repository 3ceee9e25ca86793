#include "solve/solve_grids.h"

#include <algorithm>
#include <iterator>

namespace kerol {

void SolveGrids::attach(SolveState& state) {
  const int width = state.width;
  const int height = state.height;
  // Eight bytes beyond the last cell let the line solver read whole words.
  // Every byte starts at 0: CELL_UNKNOWN, and no counts.
  const GridBlock block = grid_block(state);
  grid_block_.assign(block.bytes / 8, 0);
  auto* base = reinterpret_cast<uint8_t*>(grid_block_.data());
  line_gaps_.assign(static_cast<size_t>(width + height), LineGaps{});
  state.cells = reinterpret_cast<int8_t*>(base);
  state.neighbour_counts = base + block.neighbours_at;
  state.line_gaps = line_gaps_.data();
  attach_grid_mirror(state, reinterpret_cast<int8_t*>(base + block.mirror_at));
  std::fill(std::begin(state.line_hashes), std::end(state.line_hashes), uint64_t{0});
  std::copy(LINE_HASH_KEYS.begin(), LINE_HASH_KEYS.end(), state.line_keys);
  state.packed_lines = false;
  packed_words_.assign(packed_room_words(state), 0);
  state.packed_room = packed_words_.data();
  state.packed_words = nullptr;
  state.packed_cell_shift = 1;
  state.packed_row_words = 0;
  state.packed_column_words = 0;
  state.packed_columns_at = 0;
  // Every side on the picture's edge counts as a known neighbour: the top
  // row, the bottom row, the left column, the right column, in that order.
  auto entry = [&](int x, int y) -> uint8_t& { return state.neighbour_counts[(x + 1) + (y + 1) * (width + 2)]; };
  for (int x = 0; x < width; ++x) ++entry(x, 0);
  for (int x = 0; x < width; ++x) ++entry(x, height - 1);
  for (int y = 0; y < height; ++y) ++entry(0, y);
  for (int y = 0; y < height; ++y) ++entry(width - 1, y);
}

void SolveGrids::attach_zero_lines(SolveState& state) {
  zero_lines_.assign(static_cast<size_t>(state.width + state.height), ZeroLine{});
  state.zero_lines = zero_lines_.data();
}

void SolveGrids::attach_journal(SolveState& state) {
  journal_cells_.assign(static_cast<size_t>(state.total_cells - state.known_cells), 0);
  state.journal.journal_cells = journal_cells_.data();
  // The copies take the grid block whole, mirror included.
  const bool whole_block = state.column_cells != nullptr && !grid_block_.empty() &&
                           state.cells == reinterpret_cast<int8_t*>(grid_block_.data());
  const size_t bytes = whole_block ? trial_grid_size(state) : 0;
  trial_grids_.assign(bytes / 8 * (MAX_LEVEL + 1), 0);
  state.trial_grids = bytes != 0 ? reinterpret_cast<uint8_t*>(trial_grids_.data()) : nullptr;
  state.trial_grid_bytes = bytes;
  state.trial_grid_saved = 0;
}

void SolveGrids::detach(SolveState& state) {
  attach_grid_mirror(state, nullptr);
  state.cells = nullptr;
  state.neighbour_counts = nullptr;
  state.line_gaps = nullptr;
  state.zero_lines = nullptr;
  state.journal.journal_cells = nullptr;
  state.trial_grids = nullptr;
  state.trial_grid_bytes = 0;
  state.trial_grid_saved = 0;
  state.packed_words = nullptr;
  state.packed_room = nullptr;
}

}  // namespace kerol
