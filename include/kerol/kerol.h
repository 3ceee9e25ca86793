// kerol's library: read a nonogram in any format kerolkit reads, solve it
// with kerol's line logic and trial search, check it with the complete
// solver, draw its picture and write it in a format.
//
//   kerol::Puzzle puzzle = kerol::read_file("red-cap.xml");
//   kerol::CheckResult checked = kerol::check(puzzle);
//   if (checked.verdict == kerol::Verdict::unique || checked.verdict == kerol::Verdict::line)
//     std::cout << kerol::render(puzzle, checked.grids[0], kerol::Picture::text);
//
// Every function may be called from several threads at once, on the same
// puzzle or on different ones: a Puzzle is an immutable value, and no call
// keeps state between calls. Faults of an input or of a request are thrown
// as kerol::Error, whose text is kerolkit's messages about them.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kerol/version.h"

namespace kerol {

// An input that cannot be read, a puzzle that a format or a solver cannot
// take, a request out of range. what() holds one message per line.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file formats: kerol's own clue files (Shift_JIS), webpbn XML, .non,
// .g and .mk. `detect` takes the format the content shows (and for a file
// the one its extension names, where the content fits it).
enum class Format { detect, kerol, xml, non, g, mk };

// One palette entry. Entry 0 is the background.
struct Colour {
  std::string name;    // as the file named it ("black", "red", "#c00000"); may be empty
  std::string symbol;  // the character the file used for it, UTF-8; may be empty
  int32_t rgb;         // 0xRRGGBB, or -1 when the file gave none
};

// One run of a clue line: `length` cells of palette entry `colour` (>= 1).
struct Run {
  int colour;
  int length;
};

// A puzzle as read: its size, palette, clues and texts. Copies share the
// same immutable data.
class Puzzle {
 public:
  int width() const;   // columns
  int height() const;  // rows
  std::vector<Colour> palette() const;
  std::vector<std::vector<Run>> rows() const;     // top row first
  std::vector<std::vector<Run>> columns() const;  // left column first
  std::string title() const;
  std::string author() const;
  // The warnings reading gave, one per line ("" when none).
  std::string warnings() const;

  struct Data;  // the library's own record
  explicit Puzzle(std::shared_ptr<const Data> data);
  const Data& data() const { return *data_; }

 private:
  std::shared_ptr<const Data> data_;
};

// Reads the file `path` ("-": standard input). `index` picks the puzzle of
// an XML puzzle set, from 1.
Puzzle read_file(const std::string& path, Format format = Format::detect, int index = 1);

// Reads a file's bytes; `name` is used in messages (and its extension helps
// to detect the format).
Puzzle read_bytes(std::string_view bytes, Format format = Format::detect, const std::string& name = "-", int index = 1);

// A picture's cells, width * height palette indices row by row, (x, y) at
// x + y * width; -1 for a cell left open.
using Cells = std::vector<int>;

// What kerol's solver found.
struct KerolSolution {
  Cells cells;                 // the answer, or the picture as far as it got
  bool complete = false;       // every cell decided
  bool contradiction = false;  // the clues have no solution
};

// Solves with kerol's line logic, then its trial search up to `level` (0:
// line logic only, at most 9), exactly as the kerol program does. Throws
// for a puzzle kerol cannot take (more than 300 rows or columns, more than
// 52 colours besides black, an empty line).
KerolSolution solve(const Puzzle& puzzle, int level = 1);

// The complete solver's verdict.
enum class Verdict {
  line,      // one solution, found by line logic alone
  unique,    // one solution, search needed
  multiple,  // two or more
  none,      // no solution
  timeout,   // undecided when the time ran out
};

// "line", "unique", "multiple", "none", "timeout".
const char* verdict_name(Verdict verdict);

struct CheckOptions {
  int64_t max_solutions = 2;   // stop after this many (at least 1); 0 counts them all
  int64_t keep_solutions = 2;  // solutions whose cells the result keeps
  double timeout_seconds = 0;  // 0: no limit
};

struct CheckResult {
  Verdict verdict = Verdict::timeout;
  int64_t solutions = 0;     // found, at most max_solutions
  bool complete = false;     // the search ran to its end: `solutions` is exact
  std::vector<Cells> grids;  // the first keep_solutions solutions
};

// Checks the puzzle with the complete solver: whether it has one solution,
// several (counted up to the maximum) or none.
CheckResult check(const Puzzle& puzzle, const CheckOptions& options = CheckOptions{});

// The renderings of a picture.
enum class Picture {
  text,  // two columns per cell, a glyph per colour ('.' background, '?' open)
  html,  // a standalone UTF-8 page with the clues
  svg,   // the grid alone
  png,   // the grid alone, PNG bytes
};

struct RenderOptions {
  int cell_pixels = 16;           // SVG and PNG
  bool terminal_colours = false;  // text: 24-bit colour escapes instead of glyphs
  bool clues = false;             // text: the clues beside the rows and above the columns
};

// Draws `cells` (width * height, as above) of `puzzle`.
std::string render(const Puzzle& puzzle, const Cells& cells, Picture picture,
                   const RenderOptions& options = RenderOptions{});

// The bytes of a file of `format` (not `detect`) holding the puzzle; throws
// when the format cannot hold it, saying why.
std::string write(const Puzzle& puzzle, Format format);

}  // namespace kerol
