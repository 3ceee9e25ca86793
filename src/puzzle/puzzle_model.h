// The data every subsystem works on: cell codes, clue and line records, the
// line table, the run's SolveState with its two grids, and the colour names.
// Everything here is plain data of fixed size; the only storage sized at run
// time is the two grids, which the driver creates once the size is known.
#pragma once

#include <cstdint>

// Cell codes. A colour letter's code is its character code minus 62, so 'A'
// to 'Z' are 3 to 28 and 'a' to 'z' are 35 to 60; 29 to 34 never occur.
constexpr int8_t CELL_UNKNOWN = 0;
constexpr int8_t CELL_BLANK = 1;
constexpr int8_t CELL_BLACK = 2;
constexpr int CELL_CODES = 61;  // codes 0 to 60
constexpr int LETTER_CODE_OFFSET = 62;

// Limits.
constexpr int MAX_LINES = 300;       // most rows, and most columns
constexpr int LINE_TABLE_SIZE = 600; // records for 300 rows and 300 columns
constexpr int CLUE_SLOTS = 301;      // 300 clues and the empty entry after them
constexpr int COLOR_NAME_SIZE = 32;  // bytes per colour name, zero included
constexpr int MAX_LEVEL = 9;         // deepest trial level

// Line orientations.
constexpr int8_t ORIENT_ROW = 0;
constexpr int8_t ORIENT_COLUMN = 1;

// Names of the orientations in messages, by orientation: "横" (row) and
// "縦" (column), as Shift_JIS bytes.
inline constexpr const char* ORIENTATION_NAMES[2] = {"\x89\xA1", "\x8F\x63"};

// Line status values. Only "pending or not" is ever tested; the others record
// how the last deduction of the line ended.
constexpr int8_t LINE_PENDING = 0;
constexpr int8_t LINE_PARTIAL = 1;
constexpr int8_t LINE_CONTRADICTION = 2;
constexpr int8_t LINE_COMPLETE = 3;

// One run of cells of one colour.
struct Clue {
  int16_t length;  // cells of the run, at least 1
  int16_t span;    // length, plus 1 when the next clue has the same colour
  int8_t color;    // CELL_BLACK or a letter code; 0 in the entry after the last clue
};

// One row or one column of the puzzle.
struct LineRecord {
  int16_t index;              // number among the lines of its orientation, from 0
  int16_t clue_count;         // at least 1 once read
  Clue clues[CLUE_SLOTS];     // clues in file order; clues[clue_count] stays zero
  double combinations;        // arrangements of the clues: C(clue_count + slack, clue_count)
  int16_t slack;              // line length minus the sum of all spans, >= 0
  int16_t left_gaps[CLUE_SLOTS];   // gap array of the leftmost arrangement
  int16_t right_gaps[CLUE_SLOTS];  // gap array of the rightmost arrangement
  int8_t orientation;         // ORIENT_ROW or ORIENT_COLUMN
  int8_t status;              // LINE_PENDING ... LINE_COMPLETE
};

// Wall-clock time: whole seconds since the epoch and the milliseconds within.
struct TimeStamp {
  int32_t seconds;
  uint16_t milliseconds;  // 0 to 999
};

// The state of one run, owned by the driver and passed to every solving and
// printing operation.
struct SolveState {
  int16_t width;                // columns (length of a row)
  int16_t height;               // rows (length of a column)
  int8_t* cells;                // width x height cell codes; (x, y) at x + y * width
  uint8_t* neighbour_counts;    // (width + 2) x (height + 2): sides of a cell touching
                                // a known cell or the edge; (x, y) at (x+1) + (y+1)*(width+2)
  int16_t line_slot[LINE_TABLE_SIZE];  // [orientation * height + index] -> table position
  int32_t total_cells;          // width * height
  int32_t known_cells;          // cells whose code is not CELL_UNKNOWN
  int32_t step_count;           // line deductions and cell trials taken so far
  int32_t level_stats[MAX_LEVEL + 1][2];  // per level: [0] duplex steps, [1] 2Dhypo steps
  TimeStamp start_time;         // taken right after the puzzle file was read
  TimeStamp end_time;           // taken when the answer output begins
};

// The line table: records 0 to R - 1 are the rows as read, R to R + C - 1 the
// columns; after preparation they are ordered by combinations.
extern LineRecord line_table[LINE_TABLE_SIZE];

// Colour names by cell code, used as HTML background colours.
extern char color_names[CELL_CODES][COLOR_NAME_SIZE];

// Line status is kept in each record and mirrored in a bit set of table
// positions, so that the first pending line is found with a find-first-set
// instead of a walk over 600 records. Every status change goes through these.
void set_line_status(LineRecord* table, int position, int8_t status);
void mark_line_pending(LineRecord* table, int position);
// The first table position below `count` whose line is pending, or -1.
int first_pending_line(int count);
// Rebuilds the pending set from the status fields of records 0 to count - 1.
void sync_pending_lines(const LineRecord* table, int count);

// Length of a line: width for a row, height for a column.
inline int line_length(const LineRecord& line, const SolveState& state) {
  return line.orientation == ORIENT_ROW ? state.width : state.height;
}

// Puts the line table, the colour names and the pending set back to their
// state at program start (all zero, default names).
void reset_puzzle_model();

// A column-major mirror of the cell grid, kept in step with `cells` by
// write_cell: column x occupies column_cells[x * height .. x * height + height - 1],
// so that the line solver reads a column as one contiguous run, like a row.
// nullptr when no mirror exists (the solver then reads columns strided).
struct GridMirror {
  int8_t* column_cells;
  uint64_t row_reciprocal;  // ceil(2^32 / width): row of a cell by one multiply
};
extern GridMirror grid_mirror;

// Sets up the mirror for `state` (column_cells may be nullptr).
void attach_grid_mirror(const SolveState& state, int8_t* column_cells);

// Row of cell index `cell` (cell / width). Exact for every index of a picture
// of at most 300 x 300 cells, as cell * width stays far below 2^32.
inline int cell_row(const SolveState& state, int32_t cell) {
  if (grid_mirror.row_reciprocal != 0) {
    return static_cast<int>((static_cast<uint64_t>(cell) * grid_mirror.row_reciprocal) >> 32);
  }
  return cell / state.width;
}

// Writes a cell code into the grid and its mirror.
inline void write_cell(SolveState& state, int32_t cell, int x, int y, int8_t value) {
  state.cells[cell] = value;
  if (grid_mirror.column_cells != nullptr) grid_mirror.column_cells[x * state.height + y] = value;
}
inline void write_cell(SolveState& state, int32_t cell, int8_t value) {
  const int y = cell_row(state, cell);
  write_cell(state, cell, cell - y * state.width, y, value);
}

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
