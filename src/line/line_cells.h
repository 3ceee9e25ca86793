// Access to the cells of one line, shared by the builders and the deduction.
#pragma once

#include <cstdint>

#include "puzzle/puzzle_model.h"

// A cell holds a colour: neither unknown nor blank.
inline bool is_coloured(int8_t code) { return code > CELL_BLANK; }

// Copies the line's cells, position 0 first, into `out`; returns the length.
inline int gather_line_cells(const LineRecord& line, const SolveState& state, int8_t* out) {
  if (line.orientation == ORIENT_ROW) {
    const int8_t* row = state.cells + line.index * state.width;
    for (int p = 0; p < state.width; ++p) out[p] = row[p];
    return state.width;
  }
  const int8_t* column = state.cells + line.index;
  for (int p = 0; p < state.height; ++p) out[p] = column[p * state.width];
  return state.height;
}
