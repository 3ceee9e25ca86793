// Pictures with the clues around the grid: a printable sheet for solving on
// paper (an empty grid) and the solved picture with its clues, as an HTML
// page sized to one printed page, SVG and PNG.
#pragma once

#include <string>
#include <vector>

#include "kit/model.h"

namespace kit {

// The printable area every page of A4 and of US Letter has within the
// sheet's margins, in millimetres.
inline constexpr double SHEET_MARGIN_MM = 10;
inline constexpr double SHEET_WIDTH_MM = 210 - 2 * SHEET_MARGIN_MM;     // A4 is the narrower
inline constexpr double SHEET_HEIGHT_MM = 279.4 - 2 * SHEET_MARGIN_MM;  // Letter is the shorter

// One HTML page: title, author line, the clues above and to the left of an
// empty grid (or of `cells`, palette indices, when not empty), its cells
// sized in millimetres so that the whole fits one printed page of A4 or
// Letter.
std::string render_sheet_html(const Puzzle& puzzle, const std::vector<int>& cells);

// SVG and PNG of the same: the title above, the clues in the run's colours,
// the grid empty (`cells` empty) or drawn from `cells` (-1 open), `cell`
// pixels a cell. The PNG draws the clue numbers in a small bitmap font and
// leaves the title to the file name; empty when libpng fails.
std::string render_sheet_svg(const Puzzle& puzzle, const std::vector<int>& cells, int cell);
std::string render_sheet_png(const Puzzle& puzzle, const std::vector<int>& cells, int cell);

}  // namespace kit
