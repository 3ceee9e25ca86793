#include <cstring>

#include "line/line_solver.h"
#include "line/line_cells.h"

namespace kerol {

// The mirror image of the leftmost builder: the pool is g[0] and clue k walks
// from n-1 down to -1. Clue starts S(i) are kept in `starts` for i > k, with
// starts[n] = L; a push or move of clue j changes only g[j+1] and the gaps in
// front of j, so S(j+1..n) stay valid when k rises to j.
int place_rightmost_on(const LineRecord& line, const int8_t* cells, int length, int16_t* g) {
  const int n = line.clue_count;
  const Clue* clues = line.clues;
  // Entries beyond n are 0 already (see the callers).
  std::memset(g, 0, static_cast<size_t>(n + 1) * sizeof(int16_t));
  g[0] = line.slack;
  int starts[CLUE_SLOTS];
  starts[n] = length;
  int k = n - 1;

  // Pushes clue j back so that its first cell lands on p; clue k becomes j.
  auto push = [&](int j, int p) {
    for (int t = k + 1 > 1 ? k + 1 : 1; t <= j; ++t) {  // g[1..k] are already 0
      g[0] = static_cast<int16_t>(g[0] + g[t]);
      g[t] = 0;
    }
    const int start = starts[j + 1] - g[j + 1] - clues[j].span;
    const int shift = start - p;
    if (shift > g[0]) return false;
    g[0] = static_cast<int16_t>(g[0] - shift);
    g[j + 1] = static_cast<int16_t>(g[j + 1] + shift);
    k = j;
    return true;
  };
  // The smallest clue index above `limit` with colour c, or -1.
  auto clue_after = [&](int limit, int8_t c) {
    for (int j = limit + 1; j < n; ++j) {
      if (clues[j].color == c) return j;
    }
    return -1;
  };

  for (;;) {
    // Stretch check: the blanks after clue k (in front of clue 0 for k = -1).
    const int stretch_end = starts[k + 1];
    const int after = stretch_end - g[k + 1];  // E(k)
    int p = find_coloured(cells, after, stretch_end);
    if (p < stretch_end) {
      const int j = clue_after(k, cells[p]);
      if (j < 0 || !push(j, p)) return -1;
      continue;
    }
    if (k == -1) return 0;

    const Clue& clue = clues[k];
    const int start = after - clue.span;

    // Separator check.
    if (clues[k + 1].color == clue.color && is_coloured(cells[after - 1])) {
      const int j = clue_after(k, cells[after - 1]);
      if (j < 0 || !push(j, after - 1)) return -1;
      continue;
    }

    // Body check.
    const int end = start + clue.length;
    p = find_mismatch(cells, start, end, clue.color);
    if (p < end) {
      const int8_t v = cells[p];
      if (v == CELL_BLANK) {
        // Move clue k back before p: it then ends at p - 1.
        const int shift = end - p;
        if (shift > g[0]) return -1;
        g[0] = static_cast<int16_t>(g[0] - shift);
        g[k + 1] = static_cast<int16_t>(g[k + 1] + shift);
      } else {
        const int j = clue_after(k, v);
        if (j < 0 || !push(j, p)) return -1;
      }
      continue;
    }
    starts[k] = start;
    --k;
  }
}

int place_rightmost(const LineRecord& line, const SolveState& state, int16_t* gaps) {
  // Any array may come in here: clear it all, as the builder's contract says;
  // the deduction passes the line's own arrays, whose entries beyond the
  // clue count are never written, and skips this.
  std::memset(gaps, 0, CLUE_SLOTS * sizeof(int16_t));
  int8_t cells[LINE_BUFFER];
  const int length = gather_line_cells(line, state, cells);
  return place_rightmost_on(line, cells, length, gaps);
}

}  // namespace kerol
