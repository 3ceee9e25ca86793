// The builders for lines whose clues all have one colour, on bit masks of
// the line's known cells instead of its cell codes: a run is placed by
// looking for blanks and filled cells 64 cells at a time. They find the same
// arrangements as the builders on cell codes (the leftmost and the rightmost
// arrangement of a line are each unique), so they may stand in for them.
#pragma once

#include <cstdint>

#include "puzzle/puzzle_model.h"

// Words of a line mask: bit p % 64 of word p / 64 stands for position p.
constexpr int LINE_MASK_WORDS = (MAX_LINES + 63) / 64;

// A line's known cells: `filled` holds the cells of the clues' colour,
// `blank` the blank ones, `known` both. Only the words that hold the line's
// bits are filled in; bits beyond its length in them are 0.
struct LineMasks {
  uint64_t filled[LINE_MASK_WORDS];
  uint64_t blank[LINE_MASK_WORDS];
  uint64_t known[LINE_MASK_WORDS];
  int length;
};

// Fills `masks` from a line's cells (7 readable bytes after the last one).
// False when a cell holds another colour than `color`: no arrangement then
// fits.
bool line_masks(const int8_t* cells, int length, int8_t color, LineMasks* masks);

// Leftmost and rightmost arrangements of a line whose clues all have one
// colour (line.one_color), written to entries 0 to clue_count of `gaps` as
// the builders on cell codes write them. 0 when an arrangement fits, -1
// otherwise (entries 0 to clue_count are then left undefined).
int place_leftmost_bits(const LineRecord& line, const LineMasks& masks, int16_t* gaps);
int place_rightmost_bits(const LineRecord& line, const LineMasks& masks, int16_t* gaps);
