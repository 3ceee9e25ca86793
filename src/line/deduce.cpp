#include "line/line_cells.h"
#include "line/line_solver.h"
#include "search/journal.h"
#include "search/sweep.h"

namespace {

// Run labels of one arrangement: i + 1 inside clue i, -(i + 1) in the blanks
// in front of clue i (the separator after clue i is -(i + 2)), -(n + 1) after
// the last clue.
void write_labels(const LineRecord& line, const int16_t* g, int16_t* labels) {
  const int n = line.clue_count;
  int p = 0;
  for (int i = 0; i < n; ++i) {
    for (int t = 0; t < g[i]; ++t) labels[p++] = static_cast<int16_t>(-(i + 1));
    const Clue& clue = line.clues[i];
    for (int t = 0; t < clue.length; ++t) labels[p++] = static_cast<int16_t>(i + 1);
    if (clue.span != clue.length) labels[p++] = static_cast<int16_t>(-(i + 2));
  }
  for (int t = 0; t < g[n]; ++t) labels[p++] = static_cast<int16_t>(-(n + 1));
}

}  // namespace

int deduce_line(LineRecord* table, int position, SolveState& state) {
  LineRecord& line = table[position];
  int8_t cells[MAX_LINES];
  const int length = gather_line_cells(line, state, cells);

  if (place_leftmost_on(line, cells, length, line.left_gaps) != 0) {
    set_line_status(table, position, LINE_CONTRADICTION);
    return DEDUCE_LEFTMOST_FAILED;
  }
  int16_t left_labels[MAX_LINES];
  write_labels(line, line.left_gaps, left_labels);
  if (place_rightmost_on(line, cells, length, line.right_gaps) != 0) {
    set_line_status(table, position, LINE_CONTRADICTION);
    return DEDUCE_RIGHTMOST_FAILED;
  }
  int16_t right_labels[MAX_LINES];
  write_labels(line, line.right_gaps, right_labels);

  const bool is_row = line.orientation == ORIENT_ROW;
  const int width = state.width;
  // Cell index of position p: p + index * width for a row, index + p * width
  // for a column; the crossing line of position p is column p or row p.
  const int32_t first_cell = is_row ? line.index * width : line.index;
  const int32_t cell_step = is_row ? 1 : width;
  const int crossing_base = is_row ? state.height : 0;
  int agreed = 0;
  for (int p = 0; p < length; ++p) {
    const int label = left_labels[p];
    if (label != right_labels[p]) continue;
    ++agreed;
    const int8_t value = label < 0 ? CELL_BLANK : line.clues[label - 1].color;
    const int8_t known = cells[p];
    if (known != CELL_UNKNOWN) {
      if (known != value) return DEDUCE_CONFLICT;
      continue;
    }
    const int32_t cell = first_cell + p * cell_step;
    state.cells[cell] = value;
    ++state.known_cells;
    add_to_neighbours(state, cell, +1);
    mark_line_pending(table, state.line_slot[crossing_base + p]);
    if (current_level > 0) journal_push(cell);
  }
  set_line_status(table, position, agreed == length ? LINE_COMPLETE : LINE_PARTIAL);
  return DEDUCE_OK;
}
