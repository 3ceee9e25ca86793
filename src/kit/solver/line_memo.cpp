/*
 * Remembers line solves in one flat word array, indexed by an open-addressing table of offsets
 * into it. solve_line_remembered hashes the line state once, looks it up, and on a miss solves the
 * line and appends the answer, unsolvable states included. Entries are not dropped singly: the
 * whole store is emptied when the next one would pass the word budget.
 */
#include "kit/solver/line_memo.h"

#include <algorithm>
#include <cstring>

namespace kit {

namespace {

constexpr size_t FIRST_SLOTS = 1024;

size_t memo_slot_mask(const LineMemo& memo) { return memo.slots.size() - 1; }

// The hash is compared first, so the cells are seldom read for a mismatch. The length is not
// stored, so a line number must keep one length for the life of the memo.
bool same_key(const LineMemo& memo, uint32_t slot, uint64_t hash, int32_t line, const uint64_t* cells, int32_t length) {
  const uint64_t* entry = memo.arena.data() + (slot - 1);
  return entry[0] == hash && static_cast<int32_t>(entry[1] >> 1) == line &&
         std::memcmp(entry + 2, cells, sizeof(uint64_t) * length) == 0;
}

void clear_memo(LineMemo& memo) {
  memo.arena.clear();
  std::fill(memo.slots.begin(), memo.slots.end(), 0);
  memo.entries = 0;
}

void grow_slots(LineMemo& memo) {
  std::vector<uint32_t> old;
  old.swap(memo.slots);
  memo.slots.assign(std::max(FIRST_SLOTS, old.size() * 2), 0);
  for (uint32_t slot : old) {
    if (slot == 0) continue;
    // An entry's first word is its hash, so rehashing needs no look at the cells.
    size_t at = memo.arena[slot - 1] & memo_slot_mask(memo);
    while (memo.slots[at] != 0) at = (at + 1) & memo_slot_mask(memo);
    memo.slots[at] = slot;
  }
}

}  // namespace

uint64_t line_state_hash(int32_t line, const uint64_t* cells, int32_t length) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(line);
  for (int32_t i = 0; i < length; ++i) {
    h = (h ^ cells[i]) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  return h ^ (h >> 32);
}

int memo_find(const LineMemo& memo, uint64_t hash, int32_t line, const uint64_t* cells, int32_t length, uint64_t* out) {
  if (memo.slots.empty()) return 0;
  for (size_t at = hash & memo_slot_mask(memo);; at = (at + 1) & memo_slot_mask(memo)) {
    const uint32_t slot = memo.slots[at];
    if (slot == 0) return 0;
    if (!same_key(memo, slot, hash, line, cells, length)) continue;
    const uint64_t* entry = memo.arena.data() + (slot - 1);
    if (!(entry[1] & 1)) return -1;
    std::memcpy(out, entry + 2 + length, sizeof(uint64_t) * length);
    return 1;
  }
}

void memo_store(LineMemo& memo, uint64_t hash, int32_t line, const uint64_t* cells, int32_t length, bool solvable,
                const uint64_t* out) {
  // For 3 cells, a solvable state takes 2 + 3 + 3 = 8 words and an unsolvable one 5.
  const size_t words = 2 + static_cast<size_t>(length) * (solvable ? 2 : 1);
  if (words > memo.word_budget) return;
  if (memo.arena.size() + words > memo.word_budget) clear_memo(memo);
  // At most half the slots are taken, so probing always meets an empty slot and ends. The 513th
  // entry turns 1024 slots into 2048.
  if ((memo.entries + 1) * 2 > memo.slots.size()) grow_slots(memo);
  // Read only after the possible clear, which moves the end of the arena back to 0.
  const size_t offset = memo.arena.size();
  memo.arena.push_back(hash);
  memo.arena.push_back(static_cast<uint64_t>(line) << 1 | (solvable ? 1 : 0));
  memo.arena.insert(memo.arena.end(), cells, cells + length);
  if (solvable) memo.arena.insert(memo.arena.end(), out, out + length);
  size_t at = hash & memo_slot_mask(memo);
  while (memo.slots[at] != 0) at = (at + 1) & memo_slot_mask(memo);
  memo.slots[at] = static_cast<uint32_t>(offset + 1);
  ++memo.entries;
}

bool solve_line_remembered(LineMemo* memo, LineScratch& scratch, int32_t line, const LineClue* clues,
                           int32_t clue_count, const uint64_t* cells, int32_t length, uint64_t* out) {
  if (memo == nullptr) return solve_line_middle(scratch, clues, clue_count, cells, length, out);
  const uint64_t hash = line_state_hash(line, cells, length);
  const int known = memo_find(*memo, hash, line, cells, length, out);
  if (known != 0) return known > 0;
  const bool solvable = solve_line_middle(scratch, clues, clue_count, cells, length, out);
  memo_store(*memo, hash, line, cells, length, solvable, out);
  return solvable;
}

}  // namespace kit
