// Leftmost and rightmost arrangements of one line's clues against the cells
// already known, and the cells on which the two agree.
//
// A gap array g[0..CLUE_SLOTS-1] encodes one arrangement: g[i] (i < n) is the
// number of blank cells in front of clue i, not counting the separator that
// ends the span of clue i-1; g[n] is the number of blank cells after the last
// span. The entries sum to the line's slack.
#pragma once

#include <cstdint>

#include "line/line_cache.h"
#include "solve/solve_state.h"

namespace kerol {

// Deduction results; the sweep names the failing stage by them.
constexpr int DEDUCE_OK = 0;
constexpr int DEDUCE_LEFTMOST_FAILED = -1;
constexpr int DEDUCE_RIGHTMOST_FAILED = -2;
constexpr int DEDUCE_CONFLICT = -3;

// Packs the clues as early as the known cells allow and writes the gap array
// into `gaps`. 0 when a fitting arrangement exists, -1 otherwise.
int place_leftmost(const LineRecord& line, const SolveState& state, int16_t* gaps);

// Packs the clues as late as the known cells allow. 0 or -1 as above.
int place_rightmost(const LineRecord& line, const SolveState& state, int16_t* gaps);

// One line step: builds both arrangements of the line at `position` of the
// table into state.line_gaps[position] and sets every unknown cell on whose
// run label they agree, through the memo when state.memo is set and the step
// is inside a trial. Returns DEDUCE_OK, DEDUCE_LEFTMOST_FAILED,
// DEDUCE_RIGHTMOST_FAILED or DEDUCE_CONFLICT.
int deduce_line(const LineRecord* table, int position, SolveState& state);

// Inside a trial, after a step of `line` that pushed its cells on the
// journal from entry `first` on: starts loading the memo's first access for
// each crossing line that got a cell (state.memo must be set), so that its
// lookup later waits for one memory access less. Worth it where a lookup
// waits for two (the far log's bucket and then its entry): crossing lines
// longer than the memo's short lines.
void prefetch_crossing_memo(const LineRecord& line, const SolveState& state, int32_t first);

// Starts loading the memo's first access for the line at table position
// `position`, of `length` cells, as it stands: its slot, or its bucket in
// the far log, in the table its kind of line uses (state.memo must be set).
inline void prefetch_line_memo(const SolveState& state, int position, int length) {
  LineCache& memo = *state.memo;
  if (state.packed_lines) {
    line_cache_prefetch_packed(memo, position, state.line_hashes[position]);
    return;
  }
  const uint64_t hash = line_cache_mix(position, state.line_hashes[position]);
  if (state.packed_words != nullptr) {
    line_cache_prefetch_words(memo, packed_line_words(state, length), hash);
  } else {
    line_cache_prefetch(memo, length, hash);
  }
}

// The builders on a line's cells as one run (position p at line_cells[p]);
// the public builders gather the cells, clear the whole gap array and call
// these. They clear only entries 0 to clue_count: the entries beyond must be
// 0 already, as they always are in a line's own gap arrays.
int place_leftmost_on(const LineRecord& line, const int8_t* line_cells, int length, int16_t* gaps);
int place_rightmost_on(const LineRecord& line, const int8_t* line_cells, int length, int16_t* gaps);

}  // namespace kerol
