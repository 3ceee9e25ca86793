/*
 * Keeps what is derived from a solve's cells in step with them: the pending bits, the line hashes,
 * and the means to take a trial level back. Hashes depend on the line keys, so choosing keys ends
 * in a full rehash. A level is undone from its saved copy when there is one, otherwise cell by
 * cell from the journal.
 */
#include "solve/solve_state.h"

#include <cstring>

namespace kerol {

// Returns the lowest pending position below `count`, or -1. With count 70 two words are scanned,
// and bit 3 of the second gives 67.
int first_pending_line(const SolveState& state, int count) {
  const int words = (count + 63) >> 6;
  for (int w = 0; w < words; ++w) {
    if (state.pending_set[w] != 0) {
      const int position = (w << 6) + __builtin_ctzll(state.pending_set[w]);
      // A lowest bit at or past `count` means no smaller one is set, so the search can end here.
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
  // This is 2^32 / width rounded up, so that a multiplication and a shift can replace dividing a
  // cell index by the width; width 0 gives 0.
  state.row_reciprocal =
      state.width > 0 ? ((uint64_t{1} << 32) + state.width - 1) / state.width : 0;
}

void rehash_lines(SolveState& state) {
  for (int y = 0; y < state.height; ++y) {
    state.line_hashes[state.line_slot[y]] = line_hash_of_cells(state.line_keys, state.cells + y * state.width, state.width);
  }
  for (int x = 0; x < state.width; ++x) {
    uint64_t hash = 0;
    for (int y = 0; y < state.height; ++y) hash ^= line_hash_term(state, y, state.cells[x + y * state.width]);
    state.line_hashes[state.line_slot[state.height + x]] = hash;
  }
}

// A 5 x 4 picture has 20 cells, padded to 32 bytes; the mirror starts at 32, the 7 x 6 counts at
// 64, and the block ends at 112.
GridBlock grid_block(const PuzzleLayout& layout) {
  const size_t cells = (static_cast<size_t>(layout.total_cells) + 8 + 7) & ~size_t{7};
  const size_t neighbours = static_cast<size_t>((layout.width + 2) * (layout.height + 2));
  return GridBlock{cells, 2 * cells, (2 * cells + neighbours + 7) & ~size_t{7}};
}

namespace {

// A trial grid copy: the grid block, the line hashes, known_cells.
size_t hash_bytes(const PuzzleLayout& layout) {
  return static_cast<size_t>(layout.width + layout.height) * sizeof(uint64_t);
}

}  // namespace

// Returns 0 when a copy would exceed the limit, and the solve then relies on the journal alone.
size_t trial_grid_size(const PuzzleLayout& layout) {
  const size_t total = grid_block(layout).bytes + hash_bytes(layout) + 8;
  return total <= TRIAL_GRID_LIMIT ? total : 0;
}

// Must run before the level journals its first cell, since undoing drops all of the level's
// entries.
void copy_trial_grid(SolveState& state) {
  const size_t block = grid_block(state).bytes;
  const size_t hashes = hash_bytes(state);
  uint8_t* saved = state.trial_grids + static_cast<size_t>(state.current_level) * state.trial_grid_bytes;
  std::memcpy(saved, state.cells, block);
  std::memcpy(saved + block, state.line_hashes, hashes);
  std::memcpy(saved + block + hashes, &state.known_cells, sizeof state.known_cells);
  state.trial_grid_saved |= uint32_t{1} << state.current_level;
}

void choose_line_keys(SolveState& state, const LineRecord* table) {
  bool packed = state.width <= PACKED_LINE_CELLS && state.height <= PACKED_LINE_CELLS;
  for (int p = 0; packed && p < state.width + state.height; ++p) {
    for (int k = 0; k < table[p].clue_count; ++k) packed = packed && table[p].clues[k].color <= PACKED_CODE_LIMIT;
  }
  state.packed_lines = packed;
  // Each key is a separate bit pair, 64 for cell 3, so packed cells never overlap within a word.
  for (int p = 0; p < MAX_LINES; ++p) {
    state.line_keys[p] = packed && p < PACKED_LINE_CELLS ? uint64_t{1} << (2 * p) : LINE_HASH_KEYS[static_cast<size_t>(p)];
  }
  rehash_lines(state);
}

// The level's entries must be on top of the journal, so deeper levels are undone first.
void journal_undo_level(SolveState& state) {
  int32_t& count = state.journal.journal_counts[state.current_level];
  ++state.undo_count;
  state.undone_cells += count;
  if ((state.trial_grid_saved >> state.current_level & 1) != 0) {
    const size_t block = grid_block(state).bytes;
    const size_t hashes = hash_bytes(state);
    const uint8_t* saved = state.trial_grids + static_cast<size_t>(state.current_level) * state.trial_grid_bytes;
    std::memcpy(state.cells, saved, block);
    std::memcpy(state.line_hashes, saved + block, hashes);
    std::memcpy(&state.known_cells, saved + block + hashes, sizeof state.known_cells);
    state.journal.journal_top -= count;
    count = 0;
    return;
  }
  // Each cell was set once since, so the order of taking them back is free.
  const int32_t* cells = state.journal.journal_cells + state.journal.journal_top - count;
  for (int32_t i = count - 1; i >= 0; --i) {
    const int32_t cell = cells[i];
    const int y = cell_row(state, cell);
    const int x = cell - y * state.width;
    // The old value is read from the grid before the write clears it.
    write_cell_in_lines(state, cell, x, y, state.line_slot[y], state.line_slot[state.height + x], state.cells[cell],
                        CELL_UNKNOWN);
    add_to_neighbours(state, x, y, -1);
  }
  state.known_cells -= count;
  state.journal.journal_top -= count;
  count = 0;
}

}  // namespace kerol
