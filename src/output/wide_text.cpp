#include "output/glyphs.h"
#include "output/output.h"

namespace kerol {

namespace {

// Frame characters, two Shift_JIS bytes each.
constexpr const char* TOP_LEFT = "\x84\xA1";      // ┌
constexpr const char* TOP_RIGHT = "\x84\xA2";     // ┐
constexpr const char* BOTTOM_LEFT = "\x84\xA4";   // └
constexpr const char* BOTTOM_RIGHT = "\x84\xA3";  // ┘
constexpr const char* COLUMN_EDGE = "\x81\x5C";   // ― (second byte is the ASCII backslash)
constexpr const char* ROW_EDGE = "\x81\x62";      // ｜

// The marker of column or row n (counted from 1): every fifth carries its
// number modulo 100 as two digits, which fill the same two display columns as
// one full-width edge character; the others show the edge.
void put_wide_marker(std::FILE* out, int n, const char* edge) {
  if (n % 5 == 0) {
    std::fprintf(out, "%02d", n % 100);
  } else {
    std::fputs(edge, out);
  }
}

void put_edge_line(std::FILE* out, int width, const char* left, const char* right) {
  std::fputs(left, out);
  for (int n = 1; n <= width; ++n) put_wide_marker(out, n, COLUMN_EDGE);
  std::fputs(right, out);
  std::fputs("\n", out);
}

}  // namespace

void print_wide_text(const SolveState& state, std::FILE* out) {
  put_edge_line(out, state.width, TOP_LEFT, TOP_RIGHT);
  for (int n = 1; n <= state.height; ++n) {
    const int8_t* row = state.cells + (n - 1) * state.width;
    put_wide_marker(out, n, ROW_EDGE);
    for (int x = 0; x < state.width; ++x) std::fputs(wide_glyphs[row[x]], out);
    put_wide_marker(out, n, ROW_EDGE);
    std::fputs("\n", out);
  }
  put_edge_line(out, state.width, BOTTOM_LEFT, BOTTOM_RIGHT);
}

}  // namespace kerol
