// Pictures of a puzzle's grid: coloured text for a terminal, a standalone
// HTML page, SVG and PNG. Every renderer takes the grid as palette indices,
// -1 for a cell left open (drawn as a grey '?').
#pragma once

#include <string>
#include <vector>

#include "kit/model.h"

namespace kit {

// RGB of an open cell, and of its '?' mark.
inline constexpr int32_t OPEN_RGB = 0xc8c8c8;
inline constexpr int32_t OPEN_MARK_RGB = 0x606060;

// Pixels per cell from which SVG and PNG draw a rule around every cell;
// from 4 up to here they draw only the strong rules (every fifth line and
// the outer edge), below 4 none.
inline constexpr int FULL_RULES_CELL = 8;

// How the terminal rendering draws colours.
enum class TextColours { none, palette256, truecolor };

struct TextOptions {
  TextColours colours = TextColours::truecolor;
  bool clues = false;  // the clues to the left of the rows and above the columns
};

// Two columns per cell: coloured blanks, or without colours each colour's
// glyph (text_glyphs), '.' for the background and '?' for open.
std::string render_text(const Puzzle& puzzle, const std::vector<int>& cells, const TextOptions& options);

// What the page says beside the picture.
struct PageOptions {
  // What the '?' cells are, after a '?' ("marks the 4 cells ..."), when
  // there are any; empty: the cells the solver left open.
  std::string open_note;
};

// One UTF-8 page: title, author, the puzzle's notes (its description), what
// '?' cells mean when there are any, then the clues in their colours above
// and to the left of square cells with a stronger rule every 5 cells. The
// cells scale to fit the window or the printed page.
std::string render_html(const Puzzle& puzzle, const std::vector<int>& cells, const PageOptions& page = {});

// The grid alone as SVG, `cell` pixels per cell, with the same rules: one
// rectangle per run of a colour in a row, none for background cells.
std::string render_svg(const Puzzle& puzzle, const std::vector<int>& cells, int cell);

// The grid alone as PNG bytes, `cell` pixels per cell, with the same rules.
// Empty when libpng fails.
std::string render_png(const Puzzle& puzzle, const std::vector<int>& cells, int cell);

// The plain-text glyph of every palette entry, by index, each one no other
// entry has: "." for the background, "#" for the first black colour, a
// colour's own symbol when it is one visible ASCII character that is free
// and neither a digit nor one of ". ? #", else the first letter of its name,
// else a free letter or sign; past those, two different letters. A one-
// character glyph is drawn twice in a cell, a two-character one once.
std::vector<std::string> text_glyphs(const Puzzle& puzzle);

// The palette index 256-colour terminals get for an RGB value (16 to 255).
int xterm_index(int32_t rgb);

}  // namespace kit
