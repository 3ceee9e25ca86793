// Checks of the clues as a whole, and the preparation of every line for the
// solver: spans, slack, number of arrangements, and the order of the table.
#pragma once

#include "puzzle/puzzle_messages.h"
#include "puzzle/puzzle_model.h"

namespace kerol {

// Rejects an empty picture and colour totals that differ between the row
// clues and the column clues. 0, or the negative code (MSG_EMPTY_PICTURE,
// MSG_COLOR_TOTALS) of the message given to `sink`.
int check_color_totals(const LineRecord* table, const PuzzleLayout& state, MessageSink& sink);

// Sets every clue's span and every line's slack and combinations, in file
// order; rejects the first line whose spans exceed its length. 0, or
// -MSG_CLUES_TOO_LONG after its message to `sink`.
int prepare_lines(LineRecord* table, const PuzzleLayout& state, MessageSink& sink);

// Sorts records 0 to width + height - 1 by combinations, fewest first (stable:
// equal lines keep file order), and fills state.line_slot.
void order_lines(LineRecord* table, PuzzleLayout& state);

}  // namespace kerol
