// What the reader and the preparation produce: cell codes, clue and line
// records, the picture's layout and the colour names read with the puzzle.
// All of it is plain data of fixed size, owned by whoever reads the puzzle
// and read-only while it is solved (the solve's own state is in
// solve/solve_state.h); there is no global table.
#pragma once

#include <cstdint>

namespace kerol {

// Cell codes. A colour letter's code is its character code minus 62, so 'A'
// to 'Z' are 3 to 28 and 'a' to 'z' are 35 to 60; 29 to 34 never occur.
constexpr int8_t CELL_UNKNOWN = 0;
constexpr int8_t CELL_BLANK = 1;
constexpr int8_t CELL_BLACK = 2;
constexpr int CELL_CODES = 61;  // codes 0 to 60
constexpr int LETTER_CODE_OFFSET = 62;

// Limits.
constexpr int MAX_LINES = 300;        // most rows, and most columns
constexpr int LINE_TABLE_SIZE = 600;  // records for 300 rows and 300 columns
constexpr int CLUE_SLOTS = 301;       // 300 clues and the empty entry after them
constexpr int COLOR_NAME_SIZE = 32;   // bytes per colour name, zero included
constexpr int MAX_LEVEL = 9;          // deepest trial level

// Line orientations.
constexpr int8_t ORIENT_ROW = 0;
constexpr int8_t ORIENT_COLUMN = 1;

// Names of the orientations in messages, by orientation: "横" (row) and
// "縦" (column), as Shift_JIS bytes.
inline constexpr const char* ORIENTATION_NAMES[2] = {"\x89\xA1", "\x8F\x63"};

// One run of cells of one colour.
struct Clue {
  int16_t length;  // cells of the run, at least 1
  int16_t span;    // length, plus 1 when the next clue has the same colour
  int8_t color;    // CELL_BLACK or a letter code; 0 in the entry after the last clue
};

// One row or one column of the puzzle.
struct LineRecord {
  int16_t index;           // number among the lines of its orientation, from 0
  int16_t clue_count;      // at least 1 once read
  Clue clues[CLUE_SLOTS];  // clues in file order; clues[clue_count] stays zero
  double combinations;     // arrangements of the clues: C(clue_count + slack, clue_count)
  int16_t slack;           // line length minus the sum of all spans, >= 0
  int8_t orientation;      // ORIENT_ROW or ORIENT_COLUMN
  int8_t one_color;        // the colour of every clue when they all share one, else 0
};

// Wall-clock time: whole seconds since the epoch and the milliseconds within.
struct TimeStamp {
  int32_t seconds;
  uint16_t milliseconds;  // 0 to 999
};

// Colour names by cell code, zero-terminated, used as HTML background
// colours. The reader starts from DEFAULT_COLOR_NAMES and takes the names of
// the puzzle's 'color:' lines.
struct ColorNames {
  char names[CELL_CODES][COLOR_NAME_SIZE];
};

// kerol's names before any 'color:' line: white for codes 0 and 1, black,
// and b blue, c cyan, g green, m magenta, r red, y yellow.
extern const ColorNames DEFAULT_COLOR_NAMES;

// The size of the picture and where each line stands in the ordered table,
// as the reader and the preparation leave them, and the colour names read
// with the puzzle.
struct PuzzleLayout {
  int16_t width;                       // columns (length of a row)
  int16_t height;                      // rows (length of a column)
  int16_t line_slot[LINE_TABLE_SIZE];  // [orientation * height + index] -> table position
  int32_t total_cells;                 // width * height
  const ColorNames* color_names;       // nullptr: DEFAULT_COLOR_NAMES
};

// The colour names of a puzzle.
inline const ColorNames& color_names_of(const PuzzleLayout& layout) {
  return layout.color_names != nullptr ? *layout.color_names : DEFAULT_COLOR_NAMES;
}

// Length of a line: width for a row, height for a column.
inline int line_length(const LineRecord& line, const PuzzleLayout& layout) {
  return line.orientation == ORIENT_ROW ? layout.width : layout.height;
}

// A line table holds LINE_TABLE_SIZE records, all zero before reading:
// records 0 to R - 1 are the rows as read, R to R + C - 1 the columns; after
// preparation they are ordered by combinations.

}  // namespace kerol
