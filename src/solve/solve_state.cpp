#include "solve/solve_state.h"

#include <cstring>

int first_pending_line(const SolveState& state, int count) {
  const int words = (count + 63) >> 6;
  for (int w = 0; w < words; ++w) {
    if (state.pending_set[w] != 0) {
      const int position = (w << 6) + __builtin_ctzll(state.pending_set[w]);
      return position < count ? position : -1;
    }
  }
  return -1;
}

void sync_pending_lines(SolveState& state, int count) {
  std::memset(state.pending_set, 0, sizeof state.pending_set);
  for (int p = 0; p < count; ++p) {
    if (state.line_status[p] == LINE_PENDING) {
      state.pending_set[p >> 6] |= uint64_t{1} << (p & 63);
    }
  }
}

void attach_grid_mirror(SolveState& state, int8_t* column_cells) {
  state.column_cells = column_cells;
  state.row_reciprocal =
      state.width > 0 ? ((uint64_t{1} << 32) + state.width - 1) / state.width : 0;
}

void rehash_lines(SolveState& state) {
  for (int y = 0; y < state.height; ++y) {
    state.line_hashes[state.line_slot[y]] = line_hash_of_cells(state.cells + y * state.width, state.width);
  }
  for (int x = 0; x < state.width; ++x) {
    uint64_t hash = 0;
    for (int y = 0; y < state.height; ++y) hash ^= line_hash_term(y, state.cells[x + y * state.width]);
    state.line_hashes[state.line_slot[state.height + x]] = hash;
  }
}

void journal_undo_level(SolveState& state) {
  int32_t& count = state.journal.journal_counts[state.current_level];
  while (count != 0) {
    const int32_t cell = state.journal.journal_cells[--state.journal.journal_top];
    const int y = cell_row(state, cell);
    const int x = cell - y * state.width;
    write_cell_in_lines(state, cell, x, y, state.line_slot[y], state.line_slot[state.height + x], state.cells[cell],
                        CELL_UNKNOWN);
    --state.known_cells;
    add_to_neighbours(state, x, y, -1);
    --count;
  }
}
