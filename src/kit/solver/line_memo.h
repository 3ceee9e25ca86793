// A bounded store of line-solver results keyed by the line and the colours its
// cells could take, so that a search coming back to a line state it has seen
// (after undoing a probe or a branch) does not solve it again. When the store
// is full it is emptied and starts over; the result is never stale because the
// key is compared in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/solver/line_dp.h"

namespace kit {

struct LineMemo {
  size_t word_budget = size_t{1} << 21;  // most 64-bit words the entries may take
  std::vector<uint64_t> arena;           // entries: hash, line * 2 + solvable, key, result
  std::vector<uint32_t> slots;           // open addressing: arena offset + 1, 0 = empty
  size_t entries = 0;
};

// The hash of a line state.
uint64_t line_state_hash(int32_t line, const uint64_t* cells, int32_t length);

// Looks the state up. Returns 0 when unknown, 1 when known solvable (the
// result copied to `out`), -1 when known to have no arrangement.
int memo_find(const LineMemo& memo, uint64_t hash, int32_t line, const uint64_t* cells, int32_t length, uint64_t* out);

// Stores a result (`out` is read only when `solvable`).
void memo_store(LineMemo& memo, uint64_t hash, int32_t line, const uint64_t* cells, int32_t length, bool solvable,
                const uint64_t* out);

// solve_line_middle for line number `line`, answered from the memo when the
// memo is given and knows the state, and stored in it when not.
bool solve_line_remembered(LineMemo* memo, LineScratch& scratch, int32_t line, const LineClue* clues,
                           int32_t clue_count, const uint64_t* cells, int32_t length, uint64_t* out);

}  // namespace kit
