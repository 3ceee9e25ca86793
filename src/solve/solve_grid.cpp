/*
 * Builds, copies, checks and rolls back the redundant views of one picture: cells, mirror,
 * neighbour counts, line hashes, packed words and pending bits. choose_line_keys settles how lines
 * are encoded and ends in rehash_lines, so it has to run before hashes are read or trial copies
 * are sized. A second grid takes that choice through take_line_keys and then its contents through
 * copy_grid, in that order. During a trial, copy_trial_grid writes a snapshot that
 * journal_undo_level reads back with the same layout; without one, the undo walks the journal.
 * Neither kind of undo touches line statuses or the pending set.
 */
#include "solve/solve_grid.h"

#include <cstring>

namespace kerol {

// Looks at 64 positions at a time, and tests for zero first because the count of trailing zeros is
// undefined for 0. The lowest set bit decides: if it lies at or past count, no pending line below
// count exists. With count 70, bit 5 of word 1 gives 69, while bit 6 gives 70 and so -1.
int first_pending_line(const SolveGrid& grid, int count) {
  const int words = (count + 63) >> 6;
  for (int w = 0; w < words; ++w) {
    if (grid.pending_set[w] != 0) {
      const int position = (w << 6) + __builtin_ctzll(grid.pending_set[w]);
      return position < count ? position : -1;
    }
  }
  return -1;
}

// The whole set is cleared first, so positions from count on end up not pending, whatever their
// status says.
void sync_pending_lines(SolveGrid& grid, int count) {
  std::memset(grid.pending_set, 0, sizeof grid.pending_set);
  for (int p = 0; p < count; ++p) {
    if (grid.line_status[p] == LINE_PENDING) {
      grid.pending_set[p >> 6] |= uint64_t{1} << (p & 63);
    }
  }
}

void attach_grid_mirror(SolveGrid& grid, int8_t* column_cells) {
  grid.column_cells = column_cells;
  // Rounded up so that the first cell of a row does not fall into the row before. For width 300
  // the value is 14316558: cell 300 gives 4294967400, just over 2^32, hence row 1, and cell 299
  // stays below it, hence row 0. Width 0 stores 0, which makes cell_row divide instead.
  grid.row_reciprocal = grid.width > 0 ? ((uint64_t{1} << 32) + grid.width - 1) / grid.width : 0;
}

namespace {

// The packed words of `length` cells read `step` apart from `cells`.
void pack_line(const SolveGrid& grid, uint64_t* words, const int8_t* cells, int length, int step) {
  // The cells are OR-ed in below, so the words must start clear; this also leaves the bits past
  // the line's end at 0.
  std::memset(words, 0, static_cast<size_t>(packed_line_words(grid, length)) * sizeof *words);
  // A word holds 32 cells of two bits or 16 of four. With two bits, cell 35 goes to word 1 at bit
  // 6, as 35 & 31 is 3.
  const int word_shift = 6 - grid.packed_cell_shift;
  const int in_word = (1 << word_shift) - 1;
  for (int p = 0; p < length; ++p) {
    words[p >> word_shift] |= static_cast<uint64_t>(grid.packed_value[static_cast<uint8_t>(cells[p * step])])
                              << ((p & in_word) << grid.packed_cell_shift);
  }
}

// Compares whole words, so stray bits past the end of the line count as a mismatch too.
bool packed_line_matches(const SolveGrid& grid, const uint64_t* words, const int8_t* cells, int length, int step) {
  uint64_t expected[PACKED_WORDS_MAX];
  pack_line(grid, expected, cells, length, step);
  return std::memcmp(expected, words, static_cast<size_t>(packed_line_words(grid, length)) * sizeof *words) == 0;
}

}  // namespace

// Needs the keys, the packed values and the packed sizes to be final, since it only reads them.
void rehash_lines(SolveGrid& grid) {
  if (grid.packed_words != nullptr) {
    for (int y = 0; y < grid.height; ++y) {
      pack_line(grid, packed_row(grid, y), grid.cells + y * grid.width, grid.width, 1);
    }
    for (int x = 0; x < grid.width; ++x) {
      pack_line(grid, packed_column(grid, x), grid.cells + x, grid.height, grid.width);
    }
  }
  for (int y = 0; y < grid.height; ++y) {
    grid.line_hashes[grid.line_slot[y]] = line_hash_of_cells(grid.line_keys, grid.cells + y * grid.width, grid.width);
  }
  // Columns are gathered from the row-major cells, so this works for a grid without a mirror.
  for (int x = 0; x < grid.width; ++x) {
    uint64_t hash = 0;
    for (int y = 0; y < grid.height; ++y) hash ^= line_hash_term(grid, y, grid.cells[x + y * grid.width]);
    grid.line_hashes[grid.line_slot[grid.height + x]] = hash;
  }
}

// Each cell array gets its 8 readable bytes and is rounded up to a multiple of 8. For a 5 x 5
// picture of 25 cells that is 40 bytes, so the mirror is at 40, the 49 neighbour counts at 80, and
// the block takes 136.
GridBlock grid_block(const PuzzleLayout& layout) {
  const size_t cells = (static_cast<size_t>(layout.total_cells) + 8 + 7) & ~size_t{7};
  const size_t neighbours = static_cast<size_t>((layout.width + 2) * (layout.height + 2));
  return GridBlock{cells, 2 * cells, (2 * cells + neighbours + 7) & ~size_t{7}};
}

namespace {

// A trial grid copy: the grid block, the line hashes, the packed lines when
// kept, known_cells.
size_t hash_bytes(const PuzzleLayout& layout) {
  return static_cast<size_t>(layout.width + layout.height) * sizeof(uint64_t);
}
size_t packed_bytes(const SolveGrid& grid) {
  return grid.packed_words != nullptr ? packed_word_count(grid) * sizeof(uint64_t) : 0;
}

}  // namespace

// The last 8 bytes hold known_cells, padded to keep the size a multiple of 8. The result depends
// on whether packed lines are kept, so it is valid only once the line keys are chosen.
size_t trial_grid_size(const SolveGrid& grid) {
  const size_t total = grid_block(grid).bytes + hash_bytes(grid) + packed_bytes(grid) + 8;
  return total <= TRIAL_GRID_LIMIT ? total : 0;
}

// One memcpy takes cells, mirror and neighbour counts together, which relies on the storage being
// laid out as grid_block describes and starting at grid.cells. The order of the parts must match
// the reads in journal_undo_level.
void copy_trial_grid(SolveGrid& grid) {
  const size_t block = grid_block(grid).bytes;
  const size_t hashes = hash_bytes(grid);
  const size_t packed = packed_bytes(grid);
  uint8_t* saved = grid.trial_grids + static_cast<size_t>(grid.current_level) * grid.trial_grid_bytes;
  std::memcpy(saved, grid.cells, block);
  std::memcpy(saved + block, grid.line_hashes, hashes);
  if (packed != 0) std::memcpy(saved + block + hashes, grid.packed_words, packed);
  std::memcpy(saved + block + hashes + packed, &grid.known_cells, sizeof grid.known_cells);
  // save_trial_grid clears this bit as each trial begins, so an undo cannot pick up a copy left by
  // an earlier trial of the same depth.
  grid.trial_grid_saved |= uint32_t{1} << grid.current_level;
}

void choose_line_keys(SolveGrid& grid, const LineRecord* table) {
  bool used[256] = {};
  for (int p = 0; p < grid.width + grid.height; ++p) {
    for (int k = 0; k < table[p].clue_count; ++k) used[static_cast<uint8_t>(table[p].clues[k].color)] = true;
  }
  int top_code = CELL_BLANK;
  int colours = 0;
  std::memset(grid.packed_value, 0, sizeof grid.packed_value);
  std::memset(grid.packed_code, 0, sizeof grid.packed_code);
  grid.packed_value[CELL_BLANK] = 1;
  grid.packed_code[1] = CELL_BLANK;
  // Ascending order gives the lowest colour the packed value 2, the next 3, and so on. Past
  // PACKED_COLOURS_MAX the loop assigns no more values, which keeps packed_code within its 16
  // entries, but goes on counting so that top_code and the choice to keep packed lines come out
  // right.
  for (int code = CELL_BLANK + 1; code < 256; ++code) {
    if (!used[code]) continue;
    top_code = code;
    if (++colours > PACKED_COLOURS_MAX) continue;
    grid.packed_value[code] = static_cast<uint8_t>(1 + colours);
    grid.packed_code[1 + colours] = static_cast<int8_t>(code);
  }
  const bool packed =
      top_code <= PACKED_CODE_LIMIT && grid.width <= PACKED_LINE_CELLS && grid.height <= PACKED_LINE_CELLS;
  grid.packed_lines = packed;
  // Otherwise, colours that fit two or four bits: the grid keeps the lines
  // packed beside the hashes.
  const bool keep_packed = !packed && colours <= PACKED_COLOURS_MAX && grid.packed_room != nullptr;
  grid.packed_words = keep_packed ? grid.packed_room : nullptr;
  // The highest packed value is 1 + colours: two colours reach 3 and fit two bits, three reach 4
  // and need four. Must be set before packed_line_words is called below, which reads it.
  grid.packed_cell_shift = 1 + colours <= PACKED_CODE_LIMIT ? 1 : 2;
  grid.packed_row_words = keep_packed ? packed_line_words(grid, grid.width) : 0;
  grid.packed_column_words = keep_packed ? packed_line_words(grid, grid.height) : 0;
  grid.packed_columns_at = grid.height * grid.packed_row_words;
  // With packed keys, codes 1, 3, 0 hash to 1 + 3 * 4 = 13. Positions from 32 on get ordinary
  // keys, because a shift of 64 or more is undefined; no line of a packed picture reaches them.
  for (int p = 0; p < MAX_LINES; ++p) {
    grid.line_keys[p] =
        packed && p < PACKED_LINE_CELLS ? uint64_t{1} << (2 * p) : LINE_HASH_KEYS[static_cast<size_t>(p)];
  }
  rehash_lines(grid);
}

void take_line_keys(SolveGrid& grid, const SolveGrid& source) {
  std::memcpy(grid.line_keys, source.line_keys, sizeof grid.line_keys);
  grid.packed_lines = source.packed_lines;
  // Points at this grid's own room, not at the source's words, so the two grids never write to
  // shared storage. The contents are stale until copy_grid fills them.
  grid.packed_words = source.packed_words != nullptr ? grid.packed_room : nullptr;
  std::memcpy(grid.packed_value, source.packed_value, sizeof grid.packed_value);
  std::memcpy(grid.packed_code, source.packed_code, sizeof grid.packed_code);
  grid.packed_cell_shift = source.packed_cell_shift;
  grid.packed_row_words = source.packed_row_words;
  grid.packed_column_words = source.packed_column_words;
  grid.packed_columns_at = source.packed_columns_at;
}

// Takes the top entries of the stack, so trials nested deeper must have been undone already.
void journal_undo_level(SolveGrid& grid) {
  int32_t& count = grid.journal.journal_counts[grid.current_level];
  // These totals feed the cost comparison in save_trial_grid, so both ways of undoing have to add
  // to them.
  ++grid.undo_count;
  grid.undone_cells += count;
  if ((grid.trial_grid_saved >> grid.current_level & 1) != 0) {
    const size_t block = grid_block(grid).bytes;
    const size_t hashes = hash_bytes(grid);
    const size_t packed = packed_bytes(grid);
    const uint8_t* saved = grid.trial_grids + static_cast<size_t>(grid.current_level) * grid.trial_grid_bytes;
    std::memcpy(grid.cells, saved, block);
    std::memcpy(grid.line_hashes, saved + block, hashes);
    if (packed != 0) std::memcpy(grid.packed_words, saved + block + hashes, packed);
    std::memcpy(&grid.known_cells, saved + block + hashes + packed, sizeof grid.known_cells);
    // The cells were journalled although the copy restored them, so their entries still have to be
    // popped.
    grid.journal.journal_top -= count;
    count = 0;
    return;
  }
  // Each cell was set once since, so the order of taking them back is free.
  const int32_t* cells = grid.journal.journal_cells + grid.journal.journal_top - count;
  for (int32_t i = count - 1; i >= 0; --i) {
    const int32_t cell = cells[i];
    const int y = cell_row(grid, cell);
    const int x = cell - y * grid.width;
    // The cell's current code is passed as the old value, so its terms are XOR-ed out of both
    // hashes and the packed bits flip back to 0.
    write_cell_in_lines(grid, cell, x, y, grid.line_slot[y], grid.line_slot[grid.height + x], grid.cells[cell],
                        CELL_UNKNOWN);
    add_to_neighbours(grid, x, y, -1);
  }
  grid.known_cells -= count;
  grid.journal.journal_top -= count;
  count = 0;
}

void copy_grid(SolveGrid& grid, const SolveGrid& source) {
  const size_t cells = static_cast<size_t>(source.total_cells);
  std::memcpy(grid.cells, source.cells, cells);
  // The source must have a mirror whenever this grid has one.
  if (grid.column_cells != nullptr) std::memcpy(grid.column_cells, source.column_cells, cells);
  std::memcpy(grid.neighbour_counts, source.neighbour_counts,
              static_cast<size_t>((source.width + 2) * (source.height + 2)));
  std::memcpy(grid.line_status, source.line_status, sizeof grid.line_status);
  std::memcpy(grid.pending_set, source.pending_set, sizeof grid.pending_set);
  std::memcpy(grid.line_hashes, source.line_hashes, sizeof grid.line_hashes);
  if (grid.packed_words != nullptr && source.packed_words != nullptr) {
    std::memcpy(grid.packed_words, source.packed_words, packed_word_count(source) * sizeof(uint64_t));
  }
  grid.known_cells = source.known_cells;
}

// Copies the full arrays, so the caller must supply LINE_TABLE_SIZE statuses and PENDING_WORDS
// words that agree with each other.
void take_line_statuses(SolveGrid& grid, const int8_t* statuses, const uint64_t* pending) {
  std::memcpy(grid.line_status, statuses, sizeof grid.line_status);
  std::memcpy(grid.pending_set, pending, sizeof grid.pending_set);
}

void take_completed_grid(SolveGrid& grid, const int8_t* cells, const int8_t* column_cells, const uint8_t* neighbours) {
  const size_t count = static_cast<size_t>(grid.total_cells);
  std::memcpy(grid.cells, cells, count);
  if (grid.column_cells != nullptr) std::memcpy(grid.column_cells, column_cells, count);
  std::memcpy(grid.neighbour_counts, neighbours, static_cast<size_t>((grid.width + 2) * (grid.height + 2)));
  // Must follow the copy of the cells, from which it derives the hashes and packed lines.
  rehash_lines(grid);
  grid.known_cells = grid.total_cells;
}

bool grid_consistent(const SolveGrid& grid, int lines) {
  int32_t known = 0;
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      const int8_t code = grid.cells[x + y * grid.width];
      if (code != CELL_UNKNOWN) ++known;
      if (grid.column_cells != nullptr && grid.column_cells[x * grid.height + y] != code) return false;
      int sides = 0;
      const int dx[4] = {1, -1, 0, 0};
      const int dy[4] = {0, 0, 1, -1};
      for (int d = 0; d < 4; ++d) {
        const int nx = x + dx[d];
        const int ny = y + dy[d];
        const bool edge = nx < 0 || ny < 0 || nx >= grid.width || ny >= grid.height;
        // Edges count as known, so a corner of an empty grid has 2. Testing the edge first also
        // keeps the read inside the grid.
        if (edge || grid.cells[nx + ny * grid.width] != CELL_UNKNOWN) ++sides;
      }
      if (grid.neighbour_counts[(x + 1) + (y + 1) * (grid.width + 2)] != sides) return false;
    }
  }
  if (known != grid.known_cells) return false;
  for (int y = 0; y < grid.height; ++y) {
    if (grid.line_hashes[grid.line_slot[y]] !=
        line_hash_of_cells(grid.line_keys, grid.cells + y * grid.width, grid.width)) {
      return false;
    }
  }
  for (int x = 0; x < grid.width; ++x) {
    uint64_t hash = 0;
    for (int y = 0; y < grid.height; ++y) hash ^= line_hash_term(grid, y, grid.cells[x + y * grid.width]);
    if (grid.line_hashes[grid.line_slot[grid.height + x]] != hash) return false;
  }
  if (grid.packed_words != nullptr) {
    for (int y = 0; y < grid.height; ++y) {
      if (!packed_line_matches(grid, packed_row(grid, y), grid.cells + y * grid.width, grid.width, 1)) return false;
    }
    for (int x = 0; x < grid.width; ++x) {
      if (!packed_line_matches(grid, packed_column(grid, x), grid.cells + x, grid.height, grid.width)) return false;
    }
  }
  // Only the first `lines` positions are compared; pending bits beyond them go unchecked.
  for (int p = 0; p < lines; ++p) {
    const bool pending = (grid.pending_set[p >> 6] >> (p & 63) & 1) != 0;
    if (pending != (grid.line_status[p] == LINE_PENDING)) return false;
  }
  return true;
}

}  // namespace kerol
