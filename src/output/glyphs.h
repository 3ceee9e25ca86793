// The printed character of each cell code: one byte for the plain rendering,
// one full-width Shift_JIS character for the framed rendering.
#pragma once

#include "puzzle/puzzle_model.h"

namespace kerol {

// ascii_glyphs[code] is one character ('\0' for the unused codes 29 to 34).
extern const char ascii_glyphs[CELL_CODES];
// wide_glyphs[code] is a zero-terminated Shift_JIS string of two bytes, empty
// for the unused codes 29 to 34.
extern const char* const wide_glyphs[CELL_CODES];

}  // namespace kerol
