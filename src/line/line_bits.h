// The builders on bit masks of the line's known cells instead of its cell
// codes: a run is placed by looking for the cells that cannot hold its
// colour and for cells of its colour 64 cells at a time. They find the same
// arrangements as the builders on cell codes (the leftmost and the rightmost
// arrangement of a line are each unique), so they may stand in for them.
#pragma once

#include <cstdint>

#include "puzzle/puzzle_model.h"

namespace kerol {

// Words of a line mask: bit p % 64 of word p / 64 stands for position p.
constexpr int LINE_MASK_WORDS = (MAX_LINES + 63) / 64;

// A line's known cells: `known` holds the cells that are not unknown,
// `coloured` those that hold a colour, and must[c], for each colour c of the
// line's clues (colours[0 .. colour_count - 1]), the cells of colour c.
// Only the words that hold the line's bits are filled in, and only the
// entries of `must` of the clues' colours; bits beyond the line's length in
// them are 0.
struct LineMasks {
  uint64_t known[LINE_MASK_WORDS];
  uint64_t coloured[LINE_MASK_WORDS];
  uint64_t must[CELL_CODES][LINE_MASK_WORDS];
  int8_t colours[CELL_CODES];
  int colour_count;
  int length;
};

// Fills `masks` from a line's cells (7 readable bytes after the last one).
// False when a cell holds a colour that none of the line's clues has: no
// arrangement then fits.
bool line_masks(const LineRecord& line, const int8_t* cells, int length, LineMasks* masks);

// Leftmost and rightmost arrangements, written to entries 0 to clue_count of
// `gaps` as the builders on cell codes write them. 0 when an arrangement
// fits, -1 otherwise (entries 0 to clue_count are then left undefined).
int place_leftmost_bits(const LineRecord& line, const LineMasks& masks, int16_t* gaps);
int place_rightmost_bits(const LineRecord& line, const LineMasks& masks, int16_t* gaps);

}  // namespace kerol
