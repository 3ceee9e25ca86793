#include "puzzle/puzzle_model.h"

#include "puzzle/run_options.h"

#include <cstring>

LineRecord line_table[LINE_TABLE_SIZE];
GridMirror grid_mirror;
char color_names[CELL_CODES][COLOR_NAME_SIZE];

namespace {

// Bit p of the set is on when table position p is LINE_PENDING.
constexpr int PENDING_WORDS = (LINE_TABLE_SIZE + 63) / 64;
uint64_t pending_set[PENDING_WORDS];

void set_default_color_names() {
  std::memset(color_names, 0, sizeof color_names);
  std::strcpy(color_names[0], "white");
  std::strcpy(color_names[1], "white");
  std::strcpy(color_names[2], "black");
  std::strcpy(color_names['b' - LETTER_CODE_OFFSET], "blue");
  std::strcpy(color_names['c' - LETTER_CODE_OFFSET], "cyan");
  std::strcpy(color_names['g' - LETTER_CODE_OFFSET], "green");
  std::strcpy(color_names['m' - LETTER_CODE_OFFSET], "magenta");
  std::strcpy(color_names['r' - LETTER_CODE_OFFSET], "red");
  std::strcpy(color_names['y' - LETTER_CODE_OFFSET], "yellow");
}

// The defaults are in place before main runs, as for a static initialiser.
const bool names_ready = (set_default_color_names(), true);

}  // namespace

void set_line_status(LineRecord* table, int position, int8_t status) {
  table[position].status = status;
  const uint64_t bit = uint64_t{1} << (position & 63);
  if (status == LINE_PENDING) {
    pending_set[position >> 6] |= bit;
  } else {
    pending_set[position >> 6] &= ~bit;
  }
}

void mark_line_pending(LineRecord* table, int position) {
  table[position].status = LINE_PENDING;
  pending_set[position >> 6] |= uint64_t{1} << (position & 63);
}

int first_pending_line(int count) {
  const int words = (count + 63) >> 6;
  for (int w = 0; w < words; ++w) {
    if (pending_set[w] != 0) {
      const int position = (w << 6) + __builtin_ctzll(pending_set[w]);
      return position < count ? position : -1;
    }
  }
  return -1;
}

void sync_pending_lines(const LineRecord* table, int count) {
  std::memset(pending_set, 0, sizeof pending_set);
  for (int p = 0; p < count; ++p) {
    if (table[p].status == LINE_PENDING) {
      pending_set[p >> 6] |= uint64_t{1} << (p & 63);
    }
  }
}

void attach_grid_mirror(const SolveState& state, int8_t* column_cells) {
  grid_mirror.column_cells = column_cells;
  grid_mirror.row_reciprocal = state.width > 0 ? ((uint64_t{1} << 32) + state.width - 1) / state.width : 0;
}

void reset_puzzle_model() {
  grid_mirror = GridMirror{nullptr, 0};
  std::memset(line_table, 0, sizeof line_table);
  std::memset(pending_set, 0, sizeof pending_set);
  set_default_color_names();
  (void)names_ready;
}

uint32_t option_flags = 0;
int32_t search_level = 1;
