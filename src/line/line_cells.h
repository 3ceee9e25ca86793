// Access to the cells of one line, shared by the builders and the deduction.
#pragma once

#include <cstdint>
#include <cstring>

#include "solve/solve_state.h"

namespace kerol {

// A cell holds a colour: neither unknown nor blank.
inline bool is_coloured(int8_t code) { return code > CELL_BLANK; }

// Room for a line's cells plus one word of zeros, so that the scans below can
// read whole 8-byte words up to the end of any stretch.
constexpr int LINE_BUFFER = MAX_LINES + 8;

// The scans look at 8 cells at a time. Cell codes are below 64, so adding a
// constant to every byte of a word never carries into the next byte, and the
// top bit of each byte answers the question for that cell exactly.
namespace line_scan {
constexpr uint64_t ONES = 0x0101010101010101ull;
constexpr uint64_t TOPS = 0x8080808080808080ull;

inline uint64_t load(const int8_t* cells, int p) {
  uint64_t word;
  std::memcpy(&word, cells + p, 8);
  return word;
}
// Top bit set in each byte that is not 0.
inline uint64_t nonzero_bytes(uint64_t word) { return (word + 0x7F * ONES) & TOPS; }
// Top bit set in each byte above CELL_BLANK.
inline uint64_t coloured_bytes(uint64_t word) { return (word + 0x7E * ONES) & TOPS; }

template <typename Flags, typename Test>
inline int first_flagged(const int8_t* cells, int from, int to, Flags flags, Test test) {
  int p = from;
  for (; p + 8 <= to; p += 8) {
    const uint64_t m = flags(load(cells, p));
    if (m != 0) return p + (__builtin_ctzll(m) >> 3);
  }
  for (; p < to; ++p) {
    if (test(cells[p])) return p;
  }
  return to;
}
}  // namespace line_scan

// The first position in [from, to) holding a coloured cell, or `to`.
inline int find_coloured(const int8_t* cells, int from, int to) {
  return line_scan::first_flagged(
      cells, from, to, [](uint64_t w) { return line_scan::coloured_bytes(w); },
      [](int8_t v) { return v > CELL_BLANK; });
}

// The first position in [from, to) holding neither an unknown cell nor
// `color`, or `to`.
inline int find_mismatch(const int8_t* cells, int from, int to, int8_t color) {
  const uint64_t pattern = line_scan::ONES * static_cast<uint8_t>(color);
  return line_scan::first_flagged(
      cells, from, to,
      [pattern](uint64_t w) { return line_scan::nonzero_bytes(w) & line_scan::nonzero_bytes(w ^ pattern); },
      [color](int8_t v) { return v != CELL_UNKNOWN && v != color; });
}

// The line's cells as one contiguous run, position 0 first: the row in the
// grid, the column in the grid's column-major mirror. Without a mirror the
// line is copied into `buffer` (LINE_BUFFER bytes). Either way the 7 bytes
// after the last cell are readable, as whole-word scans need.
inline const int8_t* line_cells(const LineRecord& line, const SolveState& state, int8_t* buffer, int* length);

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

inline const int8_t* line_cells(const LineRecord& line, const SolveState& state, int8_t* buffer, int* length) {
  if (state.column_cells == nullptr) {
    *length = gather_line_cells(line, state, buffer);
    std::memset(buffer + *length, 0, 8);
    return buffer;
  }
  if (line.orientation == ORIENT_ROW) {
    *length = state.width;
    return state.cells + line.index * state.width;
  }
  *length = state.height;
  return state.column_cells + line.index * state.height;
}

}  // namespace kerol
