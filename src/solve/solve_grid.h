// The grid of one solve and the only code that writes it: the cells and
// their column-major mirror, the neighbour counts, the line hashes, the line
// statuses with their pending set, and the change journal that takes a
// trial's cells back. A cell is written only through the functions below
// (set_unknown_cell, the trial cell's three steps, the journal's undo and
// the whole-grid copies), which keep all of it in step; grid_consistent
// checks that they did, in debug builds.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "puzzle/puzzle_model.h"

namespace kerol {

// Line status values. Only "pending or not" is ever tested; the others record
// how the last deduction of the line ended.
constexpr int8_t LINE_PENDING = 0;
constexpr int8_t LINE_PARTIAL = 1;
constexpr int8_t LINE_CONTRADICTION = 2;
constexpr int8_t LINE_COMPLETE = 3;

// The change journal: every cell that becomes known inside a trial is pushed
// on one stack, tagged by its depth, so that the trial can be taken back by
// popping exactly the cells of its own depth. Depth 0 is never recorded.
struct ChangeJournal {
  int32_t journal_top;                    // entries on the stack
  int32_t* journal_cells;                 // the stack of cell indices, owned with the grid
  int32_t journal_counts[MAX_LEVEL + 1];  // entries pushed at depth 1..9 ([0] unused)
};

// On a small picture a trial's cells may be taken back by copying back the
// grid as it stood when the trial began (cells, mirror, neighbour counts,
// line hashes, packed lines and known_cells): a few hundred bytes, cheaper
// than taking back the cells one by one where trials set more than a
// handful. Which way is cheaper depends on the puzzle, so each trial
// chooses from the undos taken so far (see save_trial_grid). The journal is kept either way, and
// both ways leave the same state.
constexpr size_t TRIAL_GRID_LIMIT = 8192;  // largest copy, in bytes

// Bit p of a pending set is on when table position p is LINE_PENDING.
constexpr int PENDING_WORDS = (LINE_TABLE_SIZE + 63) / 64;

// Line hashes. Every line keeps the XOR of one term per known cell: the
// cell's code times the key of its position in the line. Unknown cells
// (code 0) add nothing, so a hash follows its line's cells through every
// write and undo by XOR-ing in the terms of the cells that change, and the
// memo never has to read a line to know its hash. The keys are odd 64-bit
// numbers from a fixed generator, so the hashes are the same on every run.
inline constexpr std::array<uint64_t, MAX_LINES> LINE_HASH_KEYS = [] {
  std::array<uint64_t, MAX_LINES> keys{};
  uint64_t state = 0x2545F4914F6CDD1Dull;
  for (uint64_t& key : keys) {
    state += 0x9E3779B97F4A7C15ull;  // splitmix64
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    key = (z ^ (z >> 31)) | 1;
  }
  return keys;
}();

// The hash of a line's cells computed from scratch with these keys.
inline uint64_t line_hash_of_cells(const uint64_t* keys, const int8_t* cells, int length) {
  uint64_t hash = 0;
  for (int p = 0; p < length; ++p) hash ^= keys[p] * static_cast<uint8_t>(cells[p]);
  return hash;
}
inline uint64_t line_hash_of_cells(const int8_t* cells, int length) {
  return line_hash_of_cells(LINE_HASH_KEYS.data(), cells, length);
}

// Where no line is longer than PACKED_LINE_CELLS and no code above
// PACKED_CODE_LIMIT occurs, the key of position p is 4^p instead: each term
// takes bits 2p and 2p + 1 of its own, so a line's hash is its cells packed
// two bits each, the line itself rather than a hash of it.
constexpr int PACKED_LINE_CELLS = 32;
constexpr int PACKED_CODE_LIMIT = 3;

// Where the lines' hashes are not the lines themselves but the clues have
// at most PACKED_COLOURS_MAX colours, the grid keeps each line's cells
// packed as well, so that the memo compares and stores a line as a few
// words instead of a byte a cell. A cell is packed as its value: unknown 0,
// blank 1, the clues' colours 2, 3, ... in ascending order of their codes;
// in 64-bit words of two bits a cell where that is at most 3, else of four
// (cell p of a line of c cells a word in bits b (p % c) of word p / c, with
// b bits a cell; the bits past the line's end clear).
constexpr int PACKED_COLOURS_MAX = 14;
constexpr int PACKED_WORDS_MAX = (MAX_LINES + 15) / 16;

// The grid. The size and line_slot come from the puzzle's preparation; the
// storage is attached by a SolveGrids (solve/solve_grids.h) or by hand in
// tests.
struct SolveGrid : PuzzleLayout {
  // width x height cell codes; (x, y) at x + y * width. At least 8 bytes
  // past the last cell are readable (and stay CELL_UNKNOWN): the line solver
  // reads a row's cells in whole 8-byte words.
  int8_t* cells;
  // A column-major mirror of `cells`, kept in step by every write: column x
  // occupies column_cells[x * height .. x * height + height - 1], so that the
  // line solver reads a column as one contiguous run, like a row. Also 8
  // readable bytes past the end. nullptr when no mirror exists (the solver
  // then gathers columns strided).
  int8_t* column_cells;
  uint64_t row_reciprocal;    // ceil(2^32 / width) once attached, else 0
  uint8_t* neighbour_counts;  // (width + 2) x (height + 2): sides of a cell touching
                              // a known cell or the edge; (x, y) at (x+1) + (y+1)*(width+2)
  int32_t known_cells;        // cells whose code is not CELL_UNKNOWN, and the cell on trial
  // Depth of the trial in progress (0 outside every trial): the journal
  // records and takes back cells by it.
  int32_t current_level;
  ChangeJournal journal;
  // MAX_LEVEL + 1 copies of trial_grid_bytes bytes each, the copy of depth d
  // at d * trial_grid_bytes (see save_trial_grid); nullptr when the picture
  // is too large for copies or none were attached.
  uint8_t* trial_grids;
  size_t trial_grid_bytes;
  uint32_t trial_grid_saved;  // bit d: the undo of depth d copies back its copy
  // Counts behind the choice between copying back and the journal.
  int64_t trial_grid_starts;  // trials that chose (see save_trial_grid)
  int64_t undo_count;         // undos taken
  int64_t undone_cells;       // cells the undos took back
  // The hash of every line's cells by table position, kept by every write
  // and the journal's undo, and the keys it is made with: LINE_HASH_KEYS,
  // or the powers of 4 when `packed_lines` (see PACKED_LINE_CELLS).
  uint64_t line_hashes[LINE_TABLE_SIZE];
  uint64_t line_keys[MAX_LINES];
  bool packed_lines;
  // The lines' cells packed (see PACKED_WORDS_MAX), kept by every write,
  // the undo and the copies: row y at packed_words + y * packed_row_words,
  // column x at packed_words + packed_columns_at + x * packed_column_words.
  // nullptr when not kept; packed_room is the storage sized for the
  // picture, attached by choose_line_keys where the picture allows, which
  // also sets the sizes below.
  uint64_t* packed_words;
  uint64_t* packed_room;
  uint8_t packed_value[256];    // by cell code: its packed value (0 for no colour of the clues)
  int8_t packed_code[16];       // by packed value: the cell code
  int32_t packed_cell_shift;    // a cell takes 1 << packed_cell_shift bits (2 or 4)
  int32_t packed_row_words;     // words of a row
  int32_t packed_column_words;  // words of a column
  int32_t packed_columns_at;    // height * packed_row_words
  // Line status by table position, LINE_PENDING ... LINE_COMPLETE, mirrored
  // in a bit set so that the first pending line is found with a
  // find-first-set instead of a walk over 600 entries.
  int8_t line_status[LINE_TABLE_SIZE];
  uint64_t pending_set[PENDING_WORDS];
};

// Every status change goes through these, which keep the pending set.
inline void set_line_status(SolveGrid& grid, int position, int8_t status) {
  grid.line_status[position] = status;
  const uint64_t bit = uint64_t{1} << (position & 63);
  if (status == LINE_PENDING) {
    grid.pending_set[position >> 6] |= bit;
  } else {
    grid.pending_set[position >> 6] &= ~bit;
  }
}
inline void mark_line_pending(SolveGrid& grid, int position) {
  grid.line_status[position] = LINE_PENDING;
  grid.pending_set[position >> 6] |= uint64_t{1} << (position & 63);
}
// The first table position below `count` whose line is pending, or -1.
int first_pending_line(const SolveGrid& grid, int count);
// Rebuilds the pending set from the statuses of positions 0 to count - 1.
void sync_pending_lines(SolveGrid& grid, int count);

// Sets up the mirror (column_cells may be nullptr).
void attach_grid_mirror(SolveGrid& grid, int8_t* column_cells);

// Row of cell index `cell` (cell / width). Exact for every index of a picture
// of at most 300 x 300 cells, as cell * width stays far below 2^32.
inline int cell_row(const SolveGrid& grid, int32_t cell) {
  if (grid.row_reciprocal != 0) {
    return static_cast<int>((static_cast<uint64_t>(cell) * grid.row_reciprocal) >> 32);
  }
  return cell / grid.width;
}

// The term of a cell with `code` at position `p` of its line.
inline uint64_t line_hash_term(const SolveGrid& grid, int p, int8_t code) {
  return grid.line_keys[p] * static_cast<uint8_t>(code);
}

// Gives the grid the keys of LINE_HASH_KEYS, or the packed ones when every
// line of `table` (its first width + height records) allows them, and
// computes every line hash anew. Where the lines are not their own hashes
// but the clues have few enough colours, attaches packed_room as the
// packed lines (when there is room) and fills them.
void choose_line_keys(SolveGrid& grid, const LineRecord* table);
// Gives `grid` the line keys and the packing that choose_line_keys chose
// for `source`, a grid of the same picture, without computing any hash:
// the grid's lines come from `source` by copy_grid.
void take_line_keys(SolveGrid& grid, const SolveGrid& source);

// Words of a packed line of `length` cells.
inline int packed_line_words(const SolveGrid& grid, int length) {
  const int word_shift = 6 - grid.packed_cell_shift;
  return (length + (1 << word_shift) - 1) >> word_shift;
}

// The packed words of row `y` or column `x` (packed_words must be set).
inline uint64_t* packed_row(const SolveGrid& grid, int y) {
  return grid.packed_words + static_cast<std::ptrdiff_t>(y) * grid.packed_row_words;
}
inline uint64_t* packed_column(const SolveGrid& grid, int x) {
  return grid.packed_words + grid.packed_columns_at + static_cast<std::ptrdiff_t>(x) * grid.packed_column_words;
}
// Words of packed storage the lines take (packed_words must be set).
inline size_t packed_word_count(const SolveGrid& grid) {
  return static_cast<size_t>(grid.packed_columns_at) +
         static_cast<size_t>(grid.width) * static_cast<size_t>(grid.packed_column_words);
}
// Words of packed storage a picture of this size may take: four bits a cell.
inline size_t packed_room_words(const PuzzleLayout& layout) {
  return static_cast<size_t>(layout.height) * static_cast<size_t>((layout.width + 15) / 16) +
         static_cast<size_t>(layout.width) * static_cast<size_t>((layout.height + 15) / 16);
}

// Flips the bits `change` of cell (x, y) in its packed row and column, of
// cells of 1 << cell_shift bits.
template <int cell_shift>
inline void toggle_packed(SolveGrid& grid, int x, int y, uint64_t change) {
  constexpr uint32_t word_shift = 6 - cell_shift;
  constexpr uint32_t in_word = (uint32_t{1} << word_shift) - 1;
  const auto column = static_cast<uint32_t>(x);
  const auto row = static_cast<uint32_t>(y);
  packed_row(grid, y)[column >> word_shift] ^= change << ((column & in_word) << cell_shift);
  packed_column(grid, x)[row >> word_shift] ^= change << ((row & in_word) << cell_shift);
}

// The building blocks of the writes further down; outside this module only
// tests use them, to lay out a grid by hand.
//
// Writes a cell code into the grid and its mirror, and keeps the hashes of
// its row and its column, at table positions `row_position` and
// `column_position`. `before` is the code the cell holds.
inline void write_cell_in_lines(SolveGrid& grid, int32_t cell, int x, int y, int row_position, int column_position,
                                int8_t before, int8_t value) {
  grid.cells[cell] = value;
  if (grid.column_cells != nullptr) grid.column_cells[x * grid.height + y] = value;
  grid.line_hashes[row_position] ^= line_hash_term(grid, x, before) ^ line_hash_term(grid, x, value);
  grid.line_hashes[column_position] ^= line_hash_term(grid, y, before) ^ line_hash_term(grid, y, value);
  if (grid.packed_words != nullptr) {
    const uint64_t change =
        grid.packed_value[static_cast<uint8_t>(before)] ^ grid.packed_value[static_cast<uint8_t>(value)];
    // One copy per cell width, whose shifts are constants.
    if (grid.packed_cell_shift == 1) {
      toggle_packed<1>(grid, x, y, change);
    } else {
      toggle_packed<2>(grid, x, y, change);
    }
  }
}
inline void write_cell(SolveGrid& grid, int32_t cell, int x, int y, int8_t value) {
  write_cell_in_lines(grid, cell, x, y, grid.line_slot[y], grid.line_slot[grid.height + x], grid.cells[cell], value);
}
inline void write_cell(SolveGrid& grid, int32_t cell, int8_t value) {
  const int y = cell_row(grid, cell);
  write_cell(grid, cell, cell - y * grid.width, y, value);
}

// Recomputes every line hash, and the packed lines when kept, from the
// cells (after the grid was copied in whole).
void rehash_lines(SolveGrid& grid);

// Neighbour-count bookkeeping of cell (x, y) going from unknown to known
// (+1) or back (-1): the entries of its four orthogonal neighbours, right,
// left, below and above, in the bordered grid.
inline void add_to_neighbours(SolveGrid& grid, int x, int y, int delta) {
  const int stride = grid.width + 2;
  uint8_t* centre = grid.neighbour_counts + (x + 1) + (y + 1) * stride;
  centre[1] = static_cast<uint8_t>(centre[1] + delta);
  centre[-1] = static_cast<uint8_t>(centre[-1] + delta);
  centre[stride] = static_cast<uint8_t>(centre[stride] + delta);
  centre[-stride] = static_cast<uint8_t>(centre[-stride] + delta);
}
inline void add_to_neighbours(SolveGrid& grid, int32_t cell, int delta) {
  const int y = cell_row(grid, cell);
  add_to_neighbours(grid, cell - y * grid.width, y, delta);
}

// Records a cell just set at current_level (> 0); known_cells and the
// neighbour counts were raised by the caller.
inline void journal_push(SolveGrid& grid, int32_t cell) {
  grid.journal.journal_cells[grid.journal.journal_top++] = cell;
  ++grid.journal.journal_counts[grid.current_level];
}

// The writes of a cell. Each keeps the cell, its mirror and the hashes of
// its row and its column; those that make a cell known or unknown keep
// known_cells and the neighbour counts too. Inside a trial the caller
// records a cell it set with journal_push, at the depth whose undo must take
// it back.

// Sets an unknown cell, whose row and column are at table positions
// `row_position` and `column_position`, to `value` (a colour or CELL_BLANK).
inline void set_unknown_cell(SolveGrid& grid, int32_t cell, int x, int y, int row_position, int column_position,
                             int8_t value) {
  assert(grid.cells[cell] == CELL_UNKNOWN && value != CELL_UNKNOWN);
  write_cell_in_lines(grid, cell, x, y, row_position, column_position, CELL_UNKNOWN, value);
  ++grid.known_cells;
  add_to_neighbours(grid, x, y, +1);
}
inline void set_unknown_cell(SolveGrid& grid, int32_t cell, int8_t value) {
  const int y = cell_row(grid, cell);
  const int x = cell - y * grid.width;
  set_unknown_cell(grid, cell, x, y, grid.line_slot[y], grid.line_slot[grid.height + x], value);
}

// The cell of a trial counts as known for the whole trial: begin_trial_cell
// counts it, write_trial_cell puts each candidate in it (over what it holds:
// CELL_UNKNOWN, the candidate before, or CELL_UNKNOWN again once an undo
// copied the grid back), and end_trial_cell_unknown takes it back to
// unknown when no candidate is kept.
inline void begin_trial_cell(SolveGrid& grid, int x, int y) {
  ++grid.known_cells;
  add_to_neighbours(grid, x, y, +1);
}
inline void write_trial_cell(SolveGrid& grid, int32_t cell, int x, int y, int row_position, int column_position,
                             int8_t value) {
  write_cell_in_lines(grid, cell, x, y, row_position, column_position, grid.cells[cell], value);
}
inline void end_trial_cell_unknown(SolveGrid& grid, int32_t cell, int x, int y) {
  write_cell(grid, cell, x, y, CELL_UNKNOWN);
  --grid.known_cells;
  add_to_neighbours(grid, x, y, -1);
}

// Makes `grid` a copy of the grid of `source`, of the same picture and with
// the same line keys: cells, mirror, neighbour counts, line statuses,
// pending set, line hashes, packed lines (when both keep them) and
// known_cells. The journal is left as it is.
void copy_grid(SolveGrid& grid, const SolveGrid& source);
// Takes the line statuses and the pending set of a grid found elsewhere.
void take_line_statuses(SolveGrid& grid, const int8_t* statuses, const uint64_t* pending);
// Takes a completed grid found elsewhere: its cells, its mirror (read when
// `grid` has one) and its neighbour counts; the line hashes are computed
// anew and every cell is known.
void take_completed_grid(SolveGrid& grid, const int8_t* cells, const int8_t* column_cells, const uint8_t* neighbours);

// Whether the grid is in step with itself outside every trial: the mirror
// holds the cells, known_cells counts the known cells, every neighbour count
// is the number of its cell's known neighbours and edges, every line hash is
// its line's, the packed lines (when kept) are the lines' cells, and the
// pending set holds the pending lines among the first `lines` table
// positions. For debug assertions: it reads the whole grid.
bool grid_consistent(const SolveGrid& grid, int lines);

// Clears every cell recorded at current_level, restoring known_cells, the
// neighbour counts around each, the line hashes and the packed lines. With
// trial grids attached, the grid saved at this depth by save_trial_grid is
// copied back instead, which must be the grid the cells recorded since were
// set on.
void journal_undo_level(SolveGrid& grid);

// Where SolveGrids places a picture's grids, in one block: the cells (with
// their 8 readable bytes), the mirror (likewise) and the neighbour counts,
// each at a multiple of 8 bytes, so that a trial grid copy is one copy of
// the block and one of the line hashes.
struct GridBlock {
  size_t mirror_at;
  size_t neighbours_at;
  size_t bytes;  // the whole block, a multiple of 8
};
GridBlock grid_block(const PuzzleLayout& layout);

// Bytes of one trial grid copy of this grid (a multiple of 8): its block,
// its line hashes, its packed lines when it keeps them and known_cells; 0
// when that is larger than TRIAL_GRID_LIMIT.
size_t trial_grid_size(const SolveGrid& grid);
// Called as a trial at current_level begins: saves the grid for the undos
// of this trial when copying it back is cheaper, by the undos so far, than
// taking back their cells one by one (nothing without trial grids).
void copy_trial_grid(SolveGrid& grid);
inline void save_trial_grid(SolveGrid& grid) {
  if (grid.trial_grids == nullptr) return;
  grid.trial_grid_saved &= ~(uint32_t{1} << grid.current_level);
  // Rough costs in instructions: a cell taken back from the journal, and a
  // copy made or copied back (each trial makes one; each undo copies back).
  constexpr int64_t CELL_UNDO_COST = 24;
  const int64_t copy_cost = 20 + static_cast<int64_t>(grid.trial_grid_bytes / 16);
  const bool copy = grid.undone_cells * CELL_UNDO_COST > (grid.trial_grid_starts + grid.undo_count) * copy_cost;
  ++grid.trial_grid_starts;
  if (copy) copy_trial_grid(grid);
}

}  // namespace kerol
