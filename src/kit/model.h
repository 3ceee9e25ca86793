// kerolkit's own picture of a nonogram: the size, a palette whose first entry
// is the background, row and column clues as runs of (colour, length), the
// text around the puzzle and an optional known solution. Every reader fills
// one and every writer and renderer reads one; nothing here knows a format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct Messages;

// Limits of the model. Readers refuse anything beyond them with a message,
// so no later stage meets a picture it cannot hold.
inline constexpr int MAX_SIDE = 4096;     // most rows, and most columns
inline constexpr int MAX_COLOURS = 1024;  // palette entries, background included
inline constexpr int BACKGROUND = 0;      // palette index of the background

// An RGB value 0xRRGGBB, or NO_RGB when the file gave none.
inline constexpr int32_t NO_RGB = -1;

// One entry of the palette.
struct Colour {
  std::string name;      // as the file named it ("red", "aF78900", "navy"); may be empty
  std::string symbol;    // the letter or character the file used for it, UTF-8; may be empty
  int32_t rgb = NO_RGB;  // the file's own RGB value, when it gave one
};

// One run of cells of one colour in a clue line.
struct Run {
  int color = 1;   // palette index, 1 .. palette.size() - 1 (never the background)
  int length = 1;  // cells, at least 1
  bool operator==(const Run&) const = default;
};

// A row or column clue: its runs in order, left to right or top to bottom.
// An empty vector is a line without any coloured cell.
using Line = std::vector<Run>;

struct Puzzle {
  int width = 0;                // columns, 1 .. MAX_SIDE
  int height = 0;               // rows, 1 .. MAX_SIDE
  std::vector<Colour> palette;  // [BACKGROUND] first, then the colours
  std::vector<Line> rows;       // height entries, top row first
  std::vector<Line> columns;    // width entries, left column first
  std::string title;
  std::string author;
  std::string copyright;
  std::string source;
  std::vector<std::string> notes;  // further text lines (description, id, comments)
  std::vector<int> solution;       // empty, or width * height palette indices, (x, y) at x + y * width
};

// Palette index of the colour called `name` (exact match first, then ignoring
// ASCII case), or -1.
int find_colour(const Puzzle& puzzle, const std::string& name);

// Total length of a line's runs plus the one blank that must separate two
// neighbouring runs of the same colour.
int64_t minimum_length(const Line& line);

// A line's runs as a reader meets them, kept only while they fit `cells`
// cells (MAX_SIDE when the line's length is not known yet): a line of
// millions of clues then costs no memory, and its total is still counted
// for the message that refuses it.
struct LineFit {
  int cells = MAX_SIDE;
  bool length_known = true;  // false: `cells` is only the largest size
  int64_t need = 0;          // cells the runs so far need, the blanks between same-coloured runs included

  // Appends `run` to `line` while the runs fit; past that only the colour
  // of the last run is kept (it decides whether the next one needs a blank).
  void add(Line& line, const Run& run);
  bool fits() const { return need <= cells; }
  // "row 1: its clues need 20000001 cells, it has 30".
  std::string refusal(const std::string& name) const;
};

// The clues of a solution grid: one line per row and per column. Used for
// files that give a picture but no clues.
void derive_clues(Puzzle& puzzle);

// Checks what every reader must hold to: the size within the limits, as many
// row and column lines as the size says, every run's colour in the palette,
// every line's runs fitting its length, each colour covering as many cells in
// the rows as in the columns, and a solution (when present) of the right size
// whose clues are the puzzle's. Reports the first fault; 0 or -1.
int check_puzzle(const Puzzle& puzzle, Messages& messages);

// Drops a solution that does not fit the size or whose clues differ from the
// puzzle's, with a warning naming `what` ("the goal") and the first line
// that differs.
void drop_inconsistent_solution(Puzzle& puzzle, Messages& messages, const std::string& what);

// Removes the palette entries no clue uses (a declared colour the picture
// leaves out, the black a reader always declares) and renumbers the rest,
// the background staying first.
void drop_unused_colours(Puzzle& puzzle);

// "row 7" or "column 3", counting from 1.
std::string line_name(bool is_row, int index);

}  // namespace kit
