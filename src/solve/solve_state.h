// The state of one solve: the grid and its column-major mirror, the
// neighbour counts, the counters, the line statuses with their pending set,
// the gap arrays, the change journal and the depth of the trial search.
// Everything a solve changes lives here, so that several solves can run in
// one process; the line table and the clues are only read.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "puzzle/puzzle_model.h"
#include "puzzle/run_options.h"

namespace kerol {

// Line status values. Only "pending or not" is ever tested; the others record
// how the last deduction of the line ended.
constexpr int8_t LINE_PENDING = 0;
constexpr int8_t LINE_PARTIAL = 1;
constexpr int8_t LINE_CONTRADICTION = 2;
constexpr int8_t LINE_COMPLETE = 3;

// The gap arrays of one line (see line/line_solver.h): the leftmost and the
// rightmost arrangement found by its last deduction.
struct LineGaps {
  int16_t left_gaps[CLUE_SLOTS];
  int16_t right_gaps[CLUE_SLOTS];
};

// The change journal: every cell that becomes known inside a trial is pushed
// on one stack, tagged by its depth, so that the trial can be taken back by
// popping exactly the cells of its own depth. Depth 0 is never recorded.
struct ChangeJournal {
  int32_t journal_top;                     // entries on the stack
  int32_t* journal_cells;                  // the stack of cell indices, owned with the grid
  int32_t journal_counts[MAX_LEVEL + 1];   // entries pushed at depth 1..9 ([0] unused)
};

// On a small picture a trial's cells may be taken back by copying back the
// grid as it stood when the trial began (cells, mirror, neighbour counts,
// line hashes and known_cells): a few hundred bytes, cheaper than taking
// back the cells one by one where trials set more than a handful. Which way
// is cheaper depends on the puzzle, so each trial chooses from the undos
// taken so far (see save_trial_grid). The journal is kept either way, and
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

struct LineCache;      // the line memo (line/line_cache.h)
struct SearchStorage;  // the trial search's per-depth lists (search/trial.h)
struct TrialPool;      // threads that take trials of one scan at once (search/trial_pool.h)
struct TrialTicket;    // which trial of which scan a copied state runs (search/trial_pool.h)

// One solve. The size and line_slot come from the puzzle's preparation; the
// grids are attached by a SolveGrids (below) or by hand in tests; the memo
// and the search storage by whoever runs the solve.
struct SolveState : PuzzleLayout {
  // width x height cell codes; (x, y) at x + y * width. At least 8 bytes
  // past the last cell are readable (and stay CELL_UNKNOWN): the line solver
  // reads a row's cells in whole 8-byte words.
  int8_t* cells;
  // A column-major mirror of `cells`, kept in step by write_cell: column x
  // occupies column_cells[x * height .. x * height + height - 1], so that the
  // line solver reads a column as one contiguous run, like a row. Also 8
  // readable bytes past the end. nullptr when no mirror exists (the solver
  // then gathers columns strided).
  int8_t* column_cells;
  uint64_t row_reciprocal;      // ceil(2^32 / width) once attached, else 0
  uint8_t* neighbour_counts;    // (width + 2) x (height + 2): sides of a cell touching
                                // a known cell or the edge; (x, y) at (x+1) + (y+1)*(width+2)
  LineGaps* line_gaps;          // by table position
  int32_t known_cells;          // cells whose code is not CELL_UNKNOWN
  // The step counters are 64-bit: a long search at a high level takes more
  // than 2^31 steps.
  int64_t step_count;           // line deductions and cell trials taken so far
  int64_t level_stats[MAX_LEVEL + 1][2];  // per level: [0] duplex steps, [1] 2Dhypo steps
  // Depth of the trial in progress (0 outside every trial) and the deepest
  // trial depth of the current pass of the search.
  int32_t current_level;
  int32_t level_limit;
  ChangeJournal journal;
  // MAX_LEVEL + 1 copies of trial_grid_bytes bytes each, the copy of depth d
  // at d * trial_grid_bytes (see save_trial_grid); nullptr when the picture
  // is too large for copies or none were attached.
  uint8_t* trial_grids;
  size_t trial_grid_bytes;
  uint32_t trial_grid_saved;    // bit d: the undo of depth d copies back its copy
  // Counts behind the choice between copying back and the journal.
  int64_t trial_grid_starts;    // trials that chose (see save_trial_grid)
  int64_t undo_count;           // undos taken
  int64_t undone_cells;         // cells the undos took back
  // The hash of every line's cells by table position, kept by write_cell
  // and the journal's undo, and the keys it is made with: LINE_HASH_KEYS,
  // or the powers of 4 when `packed_lines` (see PACKED_LINE_CELLS).
  uint64_t line_hashes[LINE_TABLE_SIZE];
  uint64_t line_keys[MAX_LINES];
  bool packed_lines;
  // Line status by table position, LINE_PENDING ... LINE_COMPLETE, mirrored
  // in a bit set so that the first pending line is found with a
  // find-first-set instead of a walk over 600 entries.
  int8_t line_status[LINE_TABLE_SIZE];
  uint64_t pending_set[PENDING_WORDS];
  uint32_t option_flags;        // the run's OPT_ bits (puzzle/run_options.h)
  std::FILE* message_out;       // trace lines and contradiction messages; none when null
  LineCache* memo;              // nullptr: no memo
  SearchStorage* search;        // needed by the trial search only
  TrialPool* pool;              // nullptr: every trial in this thread, one after another
  int32_t pool_slot;            // the pool's slot of the thread working on this state
  const TrialTicket* ticket;    // set in a state copied for one trial of a parallel scan
  TimeStamp start_time;         // taken right after the puzzle file was read
  TimeStamp end_time;           // taken when the answer output begins
};

// Where the solve's messages go (nullptr: nowhere).
inline std::FILE* message_stream(const SolveState& state) { return state.message_out; }

// Whether the solve writes a trace line per step: under OPT_TRACE, when it
// has a message stream.
inline bool traces_steps(const SolveState& state) {
  return (state.option_flags & OPT_TRACE) != 0 && state.message_out != nullptr;
}

// Every status change goes through these, which keep the pending set.
inline void set_line_status(SolveState& state, int position, int8_t status) {
  state.line_status[position] = status;
  const uint64_t bit = uint64_t{1} << (position & 63);
  if (status == LINE_PENDING) {
    state.pending_set[position >> 6] |= bit;
  } else {
    state.pending_set[position >> 6] &= ~bit;
  }
}
inline void mark_line_pending(SolveState& state, int position) {
  state.line_status[position] = LINE_PENDING;
  state.pending_set[position >> 6] |= uint64_t{1} << (position & 63);
}
// The first table position below `count` whose line is pending, or -1.
int first_pending_line(const SolveState& state, int count);
// Rebuilds the pending set from the statuses of positions 0 to count - 1.
void sync_pending_lines(SolveState& state, int count);

// Sets up the mirror (column_cells may be nullptr).
void attach_grid_mirror(SolveState& state, int8_t* column_cells);

// Row of cell index `cell` (cell / width). Exact for every index of a picture
// of at most 300 x 300 cells, as cell * width stays far below 2^32.
inline int cell_row(const SolveState& state, int32_t cell) {
  if (state.row_reciprocal != 0) {
    return static_cast<int>((static_cast<uint64_t>(cell) * state.row_reciprocal) >> 32);
  }
  return cell / state.width;
}

// The term of a cell with `code` at position `p` of its line.
inline uint64_t line_hash_term(const SolveState& state, int p, int8_t code) {
  return state.line_keys[p] * static_cast<uint8_t>(code);
}

// Gives the state the keys of LINE_HASH_KEYS, or the packed ones when every
// line of `table` (its first width + height records) allows them, and
// computes every line hash anew.
void choose_line_keys(SolveState& state, const LineRecord* table);

// Writes a cell code into the grid and its mirror, and keeps the hashes of
// its row and its column, at table positions `row_position` and
// `column_position`. `before` is the code the cell holds.
inline void write_cell_in_lines(SolveState& state, int32_t cell, int x, int y, int row_position, int column_position,
                                int8_t before, int8_t value) {
  state.cells[cell] = value;
  if (state.column_cells != nullptr) state.column_cells[x * state.height + y] = value;
  state.line_hashes[row_position] ^= line_hash_term(state, x, before) ^ line_hash_term(state, x, value);
  state.line_hashes[column_position] ^= line_hash_term(state, y, before) ^ line_hash_term(state, y, value);
}
inline void write_cell(SolveState& state, int32_t cell, int x, int y, int8_t value) {
  write_cell_in_lines(state, cell, x, y, state.line_slot[y], state.line_slot[state.height + x], state.cells[cell],
                      value);
}
inline void write_cell(SolveState& state, int32_t cell, int8_t value) {
  const int y = cell_row(state, cell);
  write_cell(state, cell, cell - y * state.width, y, value);
}

// Recomputes every line hash from the cells (after the grid was copied in
// whole).
void rehash_lines(SolveState& state);

// Neighbour-count bookkeeping of cell (x, y) going from unknown to known
// (+1) or back (-1): the entries of its four orthogonal neighbours, right,
// left, below and above, in the bordered grid.
inline void add_to_neighbours(SolveState& state, int x, int y, int delta) {
  const int stride = state.width + 2;
  uint8_t* centre = state.neighbour_counts + (x + 1) + (y + 1) * stride;
  centre[1] = static_cast<uint8_t>(centre[1] + delta);
  centre[-1] = static_cast<uint8_t>(centre[-1] + delta);
  centre[stride] = static_cast<uint8_t>(centre[stride] + delta);
  centre[-stride] = static_cast<uint8_t>(centre[-stride] + delta);
}
inline void add_to_neighbours(SolveState& state, int32_t cell, int delta) {
  const int y = cell_row(state, cell);
  add_to_neighbours(state, cell - y * state.width, y, delta);
}

// Records a cell just set at current_level (> 0); known_cells and the
// neighbour counts were raised by the caller.
inline void journal_push(SolveState& state, int32_t cell) {
  state.journal.journal_cells[state.journal.journal_top++] = cell;
  ++state.journal.journal_counts[state.current_level];
}

// Clears every cell recorded at current_level, restoring known_cells, the
// neighbour counts around each and the line hashes. With trial grids
// attached, the grid saved at this depth by save_trial_grid is copied back
// instead, which must be the state the cells recorded since were set on.
void journal_undo_level(SolveState& state);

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

// Bytes of one trial grid copy of a picture of this size (a multiple of 8),
// 0 when it is larger than TRIAL_GRID_LIMIT.
size_t trial_grid_size(const PuzzleLayout& layout);
// Called as a trial at current_level begins: saves the grid for the undos
// of this trial when copying it back is cheaper, by the undos so far, than
// taking back their cells one by one (nothing without trial grids).
void copy_trial_grid(SolveState& state);
inline void save_trial_grid(SolveState& state) {
  if (state.trial_grids == nullptr) return;
  state.trial_grid_saved &= ~(uint32_t{1} << state.current_level);
  // Rough costs in instructions: a cell taken back from the journal, and a
  // copy made or copied back (each trial makes one; each undo copies back).
  constexpr int64_t CELL_UNDO_COST = 24;
  const int64_t copy_cost = 20 + static_cast<int64_t>(state.trial_grid_bytes / 16);
  const bool copy = state.undone_cells * CELL_UNDO_COST > (state.trial_grid_starts + state.undo_count) * copy_cost;
  ++state.trial_grid_starts;
  if (copy) copy_trial_grid(state);
}

}  // namespace kerol
