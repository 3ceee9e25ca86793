#include "line/line_cells.h"
#include "line/line_solver.h"
#include "search/journal.h"
#include "search/sweep.h"

// Where the run labels of the two arrangements agree. Label i + 1 covers
// clue i; label -(i + 1) covers the blanks in front of clue i together with
// the separator after clue i - 1. Each clue starts no later in the leftmost
// arrangement (SL) than in the rightmost one (SR), so in ascending positions
// the agreeing stretches are, for i = 0 .. n:
//   blanks  [ER(i-1), SL(i))        with ER(-1) = 0 and SL(n) = L,
//   clue i  [SR(i), SL(i) + length)  for i < n,
// where ER(i-1) is the end of clue i-1's cells (its separator belongs to the
// blanks that follow) in the
// rightmost arrangement. Walking these stretches visits exactly the positions
// whose labels agree, in ascending order, without building label arrays.
int deduce_line(LineRecord* table, int position, SolveState& state) {
  LineRecord& line = table[position];
  int8_t cells[MAX_LINES];
  const int length = gather_line_cells(line, state, cells);

  if (place_leftmost_on(line, cells, length, line.left_gaps) != 0) {
    set_line_status(table, position, LINE_CONTRADICTION);
    return DEDUCE_LEFTMOST_FAILED;
  }
  if (place_rightmost_on(line, cells, length, line.right_gaps) != 0) {
    set_line_status(table, position, LINE_CONTRADICTION);
    return DEDUCE_RIGHTMOST_FAILED;
  }

  const bool is_row = line.orientation == ORIENT_ROW;
  const int width = state.width;
  // Cell index of position p: p + index * width for a row, index + p * width
  // for a column; the crossing line of position p is column p or row p.
  const int32_t first_cell = is_row ? line.index * width : line.index;
  const int32_t cell_step = is_row ? 1 : width;
  const int crossing_base = is_row ? state.height : 0;

  // Sets the agreed value of positions [from, to); false on a conflict.
  auto force = [&](int from, int to, int8_t value) {
    for (int p = from; p < to; ++p) {
      const int8_t known = cells[p];
      if (known != CELL_UNKNOWN) {
        if (known != value) return false;
        continue;
      }
      const int32_t cell = first_cell + p * cell_step;
      state.cells[cell] = value;
      ++state.known_cells;
      add_to_neighbours(state, cell, +1);
      mark_line_pending(table, state.line_slot[crossing_base + p]);
      if (current_level > 0) journal_push(cell);
    }
    return true;
  };

  const int n = line.clue_count;
  const int16_t* left = line.left_gaps;
  const int16_t* right = line.right_gaps;
  int agreed = 0;
  int left_start = 0;   // SL(i) as the walk goes
  int right_start = 0;  // SR(i)
  int right_end = 0;    // ER(i-1)
  for (int i = 0; i <= n; ++i) {
    left_start += left[i];
    right_start += right[i];
    const int blank_end = i < n ? left_start : length;
    if (blank_end > right_end) {
      agreed += blank_end - right_end;
      if (!force(right_end, blank_end, CELL_BLANK)) return DEDUCE_CONFLICT;
    }
    if (i == n) break;
    const Clue& clue = line.clues[i];
    const int clue_end = left_start + clue.length;
    if (clue_end > right_start) {
      agreed += clue_end - right_start;
      if (!force(right_start, clue_end, clue.color)) return DEDUCE_CONFLICT;
    }
    left_start += clue.span;
    right_end = right_start + clue.length;
    right_start += clue.span;
  }
  set_line_status(table, position, agreed == length ? LINE_COMPLETE : LINE_PARTIAL);
  return DEDUCE_OK;
}
