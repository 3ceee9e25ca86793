#include <cstring>

#include "line/line_solver.h"
#include "line/line_cells.h"

namespace kerol {

// The pool of free blanks is g[n]; clue k walks from 0 up to n. Stretch
// starts G(i) are kept in `stretch` for i <= k instead of being summed again
// after every change: a pull or move of clue j changes only g[j] and the
// gaps behind it, so G(0..j) stay valid when k falls back to j.
int place_leftmost_on(const LineRecord& line, const int8_t* cells, int /*length*/, int16_t* g) {
  const int n = line.clue_count;
  const Clue* clues = line.clues;
  // Entries beyond n are 0 already (see the callers).
  std::memset(g, 0, static_cast<size_t>(n + 1) * sizeof(int16_t));
  g[n] = line.slack;
  int stretch[CLUE_SLOTS];
  stretch[0] = 0;
  int k = 0;

  // Pulls clue j so that its last cell lands on p; clue k becomes j.
  auto pull = [&](int j, int p) {
    const int packed_end = k < n ? k : n - 1;  // g[k+1..n-1] are already 0
    for (int t = j + 1; t <= packed_end; ++t) {
      g[n] = static_cast<int16_t>(g[n] + g[t]);
      g[t] = 0;
    }
    const int start = stretch[j] + g[j];
    const int shift = p - (start + clues[j].length - 1);
    if (shift > g[n]) return false;
    g[n] = static_cast<int16_t>(g[n] - shift);
    g[j] = static_cast<int16_t>(g[j] + shift);
    k = j;
    return true;
  };
  // The largest clue index below `limit` with colour c, or -1.
  auto clue_before = [&](int limit, int8_t c) {
    for (int j = limit - 1; j >= 0; --j) {
      if (clues[j].color == c) return j;
    }
    return -1;
  };

  for (;;) {
    // Stretch check: the blanks in front of clue k (after the last clue for k = n).
    const int stretch_start = stretch[k];
    const int start = stretch_start + g[k];
    int p = find_coloured(cells, stretch_start, start);
    if (p < start) {
      const int j = clue_before(k, cells[p]);
      if (j < 0 || !pull(j, p)) return -1;
      continue;
    }
    if (k == n) return 0;

    // Body check.
    const Clue& clue = clues[k];
    const int end = start + clue.length;
    p = find_mismatch(cells, start, end, clue.color);
    if (p < end) {
      const int8_t v = cells[p];
      if (v == CELL_BLANK) {
        // Move clue k past p: it then starts at p + 1.
        const int shift = p - start + 1;
        if (shift > g[n]) return -1;
        g[n] = static_cast<int16_t>(g[n] - shift);
        g[k] = static_cast<int16_t>(g[k] + shift);
      } else {
        const int j = clue_before(k, v);
        if (j < 0 || !pull(j, p)) return -1;
      }
      continue;
    }

    // Separator check: a coloured separator pulls the nearest clue of its
    // colour at or before k, clue k itself included.
    if (clues[k + 1].color == clue.color && is_coloured(cells[end])) {
      const int j = clue_before(k + 1, cells[end]);
      if (j < 0 || !pull(j, end)) return -1;
      continue;
    }
    stretch[k + 1] = start + clue.span;
    ++k;
  }
}

int place_leftmost(const LineRecord& line, const SolveState& state, int16_t* gaps) {
  // Any array may come in here: clear it all, as the builder's contract says;
  // the deduction passes the line's own arrays, whose entries beyond the
  // clue count are never written, and skips this.
  std::memset(gaps, 0, CLUE_SLOTS * sizeof(int16_t));
  int8_t cells[LINE_BUFFER];
  const int length = gather_line_cells(line, state, cells);
  return place_leftmost_on(line, cells, length, gaps);
}

}  // namespace kerol
