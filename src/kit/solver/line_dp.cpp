#include "kit/solver/line_dp.h"

#include <algorithm>
#include <cstring>

namespace kit {

// The state (j, i) stands for "clues 0 .. j-1 are placed in cells 0 .. i-1,
// including the background cell a same-coloured successor needs, and cell i
// may start anything". reach_front[j][i] says the prefix can be laid out that
// way; reach_back[j][i] says clues j .. end can be laid out in cells i .. end.
// A cell may hold colour c exactly when some placement step into or out of a
// state reachable from both sides puts c there.
//
// Clue j can only start between its earliest start (all earlier clues packed
// left) and its latest (all later ones packed right), so row j of both tables
// is only looked at in [first_start[j], last_start[j] + 1]; the span of that
// window is the line's slack.

bool solve_line(LineScratch& s, const LineClue* clues, int32_t clue_count, const uint64_t* cells, int32_t length,
                uint64_t* out) {
  const int32_t m = clue_count;
  const int32_t n = length;
  const int32_t stride = n + 1;

  s.first_start.resize(m + 1);
  s.last_start.resize(m + 1);
  int32_t packed = 0;
  for (int32_t j = 0; j < m; ++j) {
    s.first_start[j] = packed;
    packed += clues[j].length + clues[j].gap;
  }
  s.first_start[m] = packed;
  if (packed > n) return false;
  const int32_t slack = n - packed;
  for (int32_t j = 0; j <= m; ++j) s.last_start[j] = s.first_start[j] + slack;

  // Colour slots: one per distinct clue colour, each with the prefix count of
  // cells that cannot take it, so that "cells i .. i+len-1 may all be c" is
  // one subtraction.
  s.slot_of_clue.resize(m);
  s.slot_colour.clear();
  uint64_t seen = 0;
  int8_t slot_by_colour[64];
  for (int32_t j = 0; j < m; ++j) {
    const int32_t colour = clues[j].colour;
    if (!(seen >> colour & 1)) {
      seen |= uint64_t{1} << colour;
      slot_by_colour[colour] = static_cast<int8_t>(s.slot_colour.size());
      s.slot_colour.push_back(colour);
    }
    s.slot_of_clue[j] = slot_by_colour[colour];
  }
  const int32_t slots = static_cast<int32_t>(s.slot_colour.size());
  s.misses.resize(static_cast<size_t>(slots) * stride);
  for (int32_t k = 0; k < slots; ++k) {
    const uint64_t bit = uint64_t{1} << s.slot_colour[k];
    int32_t* miss = s.misses.data() + static_cast<size_t>(k) * stride;
    miss[0] = 0;
    for (int32_t i = 0; i < n; ++i) miss[i + 1] = miss[i] + ((cells[i] & bit) == 0);
  }

  // fits[j][i]: clue j may occupy cells i .. i+len-1, followed by its
  // background gap cell when it needs one.
  s.fits.resize(static_cast<size_t>(std::max(m, 1)) * stride);
  for (int32_t j = 0; j < m; ++j) {
    uint8_t* fit = s.fits.data() + static_cast<size_t>(j) * stride;
    const int32_t* miss = s.misses.data() + static_cast<size_t>(s.slot_of_clue[j]) * stride;
    const int32_t len = clues[j].length;
    const bool gap = clues[j].gap != 0;
    for (int32_t i = s.first_start[j]; i <= s.last_start[j]; ++i) {
      const int32_t end = i + len;
      fit[i] = miss[end] == miss[i] && (!gap || (cells[end] & 1));
    }
  }

  const size_t table = static_cast<size_t>(m + 1) * stride;
  s.reach_front.resize(table);
  s.reach_back.resize(table);
  uint8_t* front = s.reach_front.data();
  uint8_t* back = s.reach_back.data();
  for (int32_t j = 0; j <= m; ++j) {
    const int32_t lo = s.first_start[j];
    const int32_t hi = std::min(s.last_start[j] + 1, n);
    std::memset(front + static_cast<size_t>(j) * stride + lo, 0, hi - lo + 1);
  }

  front[0] = 1;
  for (int32_t j = 0; j <= m; ++j) {
    uint8_t* row = front + static_cast<size_t>(j) * stride;
    uint8_t* next = row + stride;
    const uint8_t* fit = s.fits.data() + static_cast<size_t>(j) * stride;
    const int32_t step = j < m ? clues[j].length + clues[j].gap : 0;
    const int32_t hi = s.last_start[j];
    for (int32_t i = s.first_start[j]; i <= hi; ++i) {
      if (!row[i]) continue;
      if (i < n && (cells[i] & 1)) row[i + 1] = 1;
      if (j < m && fit[i]) next[i + step] = 1;
    }
  }
  if (!front[static_cast<size_t>(m) * stride + n]) return false;

  // The backward pass marks the colours as it goes: row j of reach_back is
  // final once computed, and reach_front is complete.
  std::fill(out, out + n, 0);
  s.cover.assign(static_cast<size_t>(slots) * stride, 0);
  s.earliest_fit.assign(m, n);
  s.latest_fit.assign(m, -1);
  for (int32_t j = m; j >= 0; --j) {
    uint8_t* row = back + static_cast<size_t>(j) * stride;
    const uint8_t* next = row + stride;
    const uint8_t* frow = front + static_cast<size_t>(j) * stride;
    const uint8_t* fit = s.fits.data() + static_cast<size_t>(j) * stride;
    const int32_t lo = s.first_start[j];
    const int32_t top = std::min(s.last_start[j], n - 1);
    // Beyond its latest start row j cannot be completed; the end of the
    // line completes the last row.
    row[top + 1] = j == m && top + 1 == n ? 1 : 0;
    if (j == m) {
      for (int32_t i = top; i >= lo; --i) {
        const uint8_t value = (cells[i] & 1) && row[i + 1];
        if (value && frow[i]) out[i] |= 1;
        row[i] = value;
      }
      continue;
    }
    const int32_t len = clues[j].length;
    const int32_t step = len + clues[j].gap;
    const bool gap = clues[j].gap != 0;
    int32_t* cover = s.cover.data() + static_cast<size_t>(s.slot_of_clue[j]) * stride;
    for (int32_t i = top; i >= lo; --i) {
      uint8_t value = 0;
      if ((cells[i] & 1) && row[i + 1]) {
        value = 1;
        if (frow[i]) out[i] |= 1;  // a background cell before run j
      }
      if (fit[i] && next[i + step]) {
        value = 1;
        if (frow[i]) {  // run j may start at i
          if (s.latest_fit[j] < 0) s.latest_fit[j] = i;
          s.earliest_fit[j] = i;
          ++cover[i];
          --cover[i + len];
          if (gap) out[i + len] |= 1;
        }
      }
      row[i] = value;
    }
  }
  for (int32_t k = 0; k < slots; ++k) {
    const uint64_t bit = uint64_t{1} << s.slot_colour[k];
    const int32_t* cover = s.cover.data() + static_cast<size_t>(k) * stride;
    int32_t depth = 0;
    for (int32_t i = 0; i < n; ++i) {
      depth += cover[i];
      if (depth > 0) out[i] |= bit;
    }
  }
  return true;
}

std::vector<LineClue> line_clues(const int32_t* colours, const int32_t* lengths, int32_t count) {
  std::vector<LineClue> clues(count);
  for (int32_t j = 0; j < count; ++j) {
    clues[j].colour = colours[j];
    clues[j].length = lengths[j];
    clues[j].gap = j + 1 < count && colours[j + 1] == colours[j] ? 1 : 0;
  }
  return clues;
}

namespace {

// Whether a run of `length` cells of the one colour `colours` is the run of `clue`.
bool is_run_of(const LineClue& clue, uint64_t colours, int32_t length) {
  return colours == uint64_t{1} << clue.colour && clue.length == length;
}

}  // namespace

bool settled_line_fits(const LineClue* clues, int32_t clue_count, const uint64_t* cells, int32_t length) {
  int32_t j = 0;
  for (int32_t i = 0; i < length;) {
    if (cells[i] == 1) {
      ++i;
      continue;
    }
    const int32_t start = i;
    while (i < length && cells[i] == cells[start]) ++i;
    if (j == clue_count || !is_run_of(clues[j], cells[start], i - start)) return false;
    ++j;
  }
  return j == clue_count;
}

bool solve_line_middle(LineScratch& s, const LineClue* clues, int32_t clue_count, const uint64_t* cells, int32_t length,
                       uint64_t* out) {
  const int32_t m = clue_count;
  const int32_t n = length;
  // Settled start: runs that end before an open cell are complete; the
  // middle may begin right after any settled background cell.
  int32_t begin = 0;
  int32_t first_clue = 0;
  {
    int32_t j = 0;
    for (int32_t i = 0; i < n && one_colour(cells[i]);) {
      if (cells[i] == 1) {
        ++i;
        begin = i;
        first_clue = j;
        continue;
      }
      const int32_t start = i;
      while (i < n && cells[i] == cells[start]) ++i;
      if (i < n && !one_colour(cells[i])) break;  // the run may go on
      if (j == m || !is_run_of(clues[j], cells[start], i - start)) {
        return solve_line(s, clues, m, cells, n, out);  // it tells the contradiction
      }
      ++j;
    }
  }
  // Settled end, likewise from the right, not reaching into the start.
  int32_t end = n;
  int32_t last_clues = 0;
  {
    int32_t j = 0;
    for (int32_t i = n - 1; i >= begin && one_colour(cells[i]);) {
      if (cells[i] == 1) {
        end = i;
        last_clues = j;
        --i;
        continue;
      }
      const int32_t stop = i;
      while (i >= begin && cells[i] == cells[stop]) --i;
      if (i >= begin && !one_colour(cells[i])) break;
      const int32_t clue = m - 1 - j;
      if (clue < first_clue || !is_run_of(clues[clue], cells[stop], stop - i)) {
        return solve_line(s, clues, m, cells, n, out);
      }
      ++j;
    }
  }
  if (begin == 0 && end == n) return solve_line(s, clues, m, cells, n, out);
  if (first_clue + last_clues > m) return false;
  s.middle_clues.assign(clues + first_clue, clues + (m - last_clues));
  // The middle's last run is followed by a background cell of the line, not
  // by a clue of the middle.
  if (!s.middle_clues.empty()) s.middle_clues.back().gap = 0;
  if (begin > end) return false;
  if (!solve_line(s, s.middle_clues.data(), static_cast<int32_t>(s.middle_clues.size()), cells + begin, end - begin,
                  out + begin)) {
    return false;
  }
  std::copy(cells, cells + begin, out);
  std::copy(cells + end, cells + n, out + end);
  return true;
}

}  // namespace kit
