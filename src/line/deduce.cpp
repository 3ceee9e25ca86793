#include <algorithm>
#include <cstring>

#include "line/line_bits.h"
#include "line/line_cache.h"
#include "line/line_cells.h"
#include "line/line_solver.h"

namespace kerol {

namespace {

// Where a deduction writes: position p of the line is cell (x, y) with x = p
// for a row and y = p for a column; its crossing line is column p or row p.
struct LineWriter {
  SolveState& state;
  bool is_row;
  int index;
  int own_position;
  int32_t first_cell;
  int32_t cell_step;
  int crossing_base;

  LineWriter(SolveState& s, const LineRecord& line, int position)
      : state(s),
        is_row(line.orientation == ORIENT_ROW),
        index(line.index),
        own_position(position),
        first_cell(is_row ? line.index * s.width : line.index),
        cell_step(is_row ? 1 : s.width),
        crossing_base(is_row ? s.height : 0) {}

  // Sets an unknown cell: the cell, the line hashes, known_cells, the four
  // neighbour counts, the crossing line pending, and the journal inside a
  // trial.
  void set(int p, int8_t value) const {
    const int32_t cell = first_cell + p * cell_step;
    const int x = is_row ? p : index;
    const int y = is_row ? index : p;
    const int crossing = state.line_slot[crossing_base + p];
    set_unknown_cell(state, cell, x, y, is_row ? own_position : crossing, is_row ? crossing : own_position, value);
    mark_line_pending(state, crossing);
    if (state.current_level > 0) journal_push(state, cell);
  }
};

// Where the run labels of the two arrangements agree. Label i + 1 covers
// clue i; label -(i + 1) covers the blanks in front of clue i together with
// the separator after clue i - 1. Each clue starts no later in the leftmost
// arrangement (SL) than in the rightmost one (SR), so in ascending positions
// the agreeing stretches are, for i = 0 .. n:
//   blanks  [ER(i-1), SL(i))        with ER(-1) = 0 and SL(n) = L,
//   clue i  [SR(i), SL(i) + length)  for i < n,
// where ER(i-1) = SR(i-1) + length of clue i-1: its separator belongs to the
// blanks that follow. Walking these stretches visits exactly the positions
// whose labels agree, in ascending order, without building label arrays.
// `cells` may be the live line: each position is read before it is written.
int intersect(const LineRecord& line, const LineGaps& gaps, const int8_t* cells, int length, const LineWriter& writer,
              int8_t* status) {
  auto force = [&](int from, int to, int8_t value) {
    for (int p = from; p < to; ++p) {
      const int8_t known = cells[p];
      if (known != CELL_UNKNOWN) {
        if (known != value) return false;
        continue;
      }
      writer.set(p, value);
    }
    return true;
  };
  const int n = line.clue_count;
  const int16_t* left = gaps.left_gaps;
  const int16_t* right = gaps.right_gaps;
  int agreed = 0;
  int left_start = 0;   // SL(i) as the walk goes
  int right_start = 0;  // SR(i)
  int right_end = 0;    // ER(i-1)
  for (int i = 0; i <= n; ++i) {
    left_start += left[i];
    right_start += right[i];
    const int blank_end = i < n ? left_start : length;
    if (blank_end > right_end) {
      agreed += blank_end - right_end;
      if (!force(right_end, blank_end, CELL_BLANK)) return DEDUCE_CONFLICT;
    }
    if (i == n) break;
    const Clue& clue = line.clues[i];
    const int clue_end = left_start + clue.length;
    if (clue_end > right_start) {
      agreed += clue_end - right_start;
      if (!force(right_start, clue_end, clue.color)) return DEDUCE_CONFLICT;
    }
    left_start += clue.span;
    right_end = right_start + clue.length;
    right_start += clue.span;
  }
  *status = agreed == length ? LINE_COMPLETE : LINE_PARTIAL;
  return DEDUCE_OK;
}

// The deduction proper; `status` records how it ended.
// A line is built on bit masks of its cells (line/line_bits.h), which finds
// the same arrangements, unless its clues average under three cells of line
// each: the mask builders pay per clue
// what the builders on cell codes pay per clue and per cell, so on lines
// packed with short clues (a checkerboard's) the cell codes are cheaper.
// With `left_kept` (`right_kept`) the gap array holds the leftmost
// (rightmost) arrangement of these cells already, and is not built again.
int build_and_intersect(const LineRecord& line, LineGaps& gaps, const int8_t* cells, int length,
                        const LineWriter& writer, int8_t* status, bool left_kept = false, bool right_kept = false) {
  int left_result;
  int right_result;
  if (line.clue_count * 3 <= length) {
    LineMasks masks;
    // Both kept: the masks are not needed. A kept leftmost arrangement
    // fits the cells, so none has a colour of no clue.
    left_result = left_kept && right_kept                    ? 0
                  : !line_masks(line, cells, length, &masks) ? -1
                  : left_kept                                ? 0
                                                             : place_leftmost_bits(line, masks, gaps.left_gaps);
    right_result = left_result != 0 ? -1 : right_kept ? 0 : place_rightmost_bits(line, masks, gaps.right_gaps);
  } else {
    left_result = left_kept ? 0 : place_leftmost_on(line, cells, length, gaps.left_gaps);
    right_result = left_result != 0 ? -1 : right_kept ? 0 : place_rightmost_on(line, cells, length, gaps.right_gaps);
  }
  if (left_result != 0) {
    *status = LINE_CONTRADICTION;
    return DEDUCE_LEFTMOST_FAILED;
  }
  if (right_result != 0) {
    *status = LINE_CONTRADICTION;
    return DEDUCE_RIGHTMOST_FAILED;
  }
  return intersect(line, gaps, cells, length, writer, status);
}

// Replays a stored outcome: the cells the deduction set, in ascending
// order, as it set them.
int replay(const StoredOutcome& outcome, const LineWriter& writer) {
  if (outcome.set_count >= 0) {
    for (int i = 0; i < outcome.set_count; ++i) writer.set(outcome.set_positions[i], outcome.set_codes[i]);
    return outcome.result;
  }
  for (int m = 0; m < LINE_CACHE_MASK_WORDS; ++m) {
    for (uint64_t set = outcome.set_mask[m]; set != 0; set &= set - 1) {
      const int p = 64 * m + __builtin_ctzll(set);
      writer.set(p, outcome.after[p]);
    }
  }
  return outcome.result;
}

// Cells of `cell_bits` bits (2 or 4) packed in 64-bit words.
template <int cell_bits>
struct PackedCells {
  static constexpr int SHIFT = cell_bits == 2 ? 1 : 2;  // cell_bits == 1 << SHIFT
  static constexpr int PER_WORD = 64 / cell_bits;
  static constexpr uint64_t LOW_BITS = cell_bits == 2 ? 0x5555555555555555ull : 0x1111111111111111ull;
  static constexpr uint64_t VALUE_MASK = (uint64_t{1} << cell_bits) - 1;
};

// The low bit of each cell of a word of packed cells is set where the cell
// is not 0: not unknown, or, for the difference of two words, changed.
template <int cell_bits>
uint64_t known_cells_of(uint64_t word) {
  if constexpr (cell_bits == 2) return (word | word >> 1) & PackedCells<2>::LOW_BITS;
  return (word | word >> 1 | word >> 2 | word >> 3) & PackedCells<4>::LOW_BITS;
}

// The packed words of the line (the grid keeps its lines packed in words),
// and their number in `words` when asked for.
const uint64_t* line_words(const LineRecord& line, const SolveState& state, int* words = nullptr) {
  const bool is_row = line.orientation == ORIENT_ROW;
  if (words != nullptr) *words = is_row ? state.packed_row_words : state.packed_column_words;
  return is_row ? packed_row(state, line.index) : packed_column(state, line.index);
}

// Replays a stored outcome of a packed line: the cells whose two bits differ
// between the key and the cells after, in ascending order.
int replay_packed(uint64_t key, const PackedOutcome& outcome, const LineWriter& writer) {
  const uint64_t changed = key ^ outcome.after;
  for (uint64_t set = known_cells_of<2>(changed); set != 0; set &= set - 1) {
    const int bit = __builtin_ctzll(set);
    writer.set(bit >> 1, static_cast<int8_t>(outcome.after >> bit & 3));
  }
  return outcome.result;
}

// Replays a stored outcome of a line kept packed in words of cells of
// `cell_bits` bits: the cells whose bits differ between the line's words
// now and the words after, in ascending order, each set to the code of its
// packed value; only the words the outcome marks as changed are looked at.
// The differences of a word are taken before its first write; the writes of
// its cells change no other word of the line.
template <int cell_bits>
int replay_words(const uint64_t* now, const WordsOutcome& outcome, const LineWriter& writer) {
  using Cells = PackedCells<cell_bits>;
  const int8_t* codes = writer.state.packed_code;
  for (uint32_t changed = outcome.changed; changed != 0; changed &= changed - 1) {
    const int w = __builtin_ctz(changed);
    for (uint64_t set = known_cells_of<cell_bits>(now[w] ^ outcome.after[w]); set != 0; set &= set - 1) {
      const int bit = __builtin_ctzll(set);
      writer.set(Cells::PER_WORD * w + (bit >> Cells::SHIFT), codes[outcome.after[w] >> bit & Cells::VALUE_MASK]);
    }
  }
  return outcome.result;
}

// The deduction on the line's cells as they stand; out of line, so that the
// replays of packed lines, which never read the cells, stay small.
[[gnu::noinline]] int build_line(const LineRecord& line, int position, SolveState& state, const LineWriter& writer,
                                 int8_t* status) {
  int8_t buffer[LINE_BUFFER];
  int length;
  const int8_t* cells = line_cells(line, state, buffer, &length);
  LineGaps& gaps = state.line_gaps[position];
  gaps.basis_words = 0;
  return build_and_intersect(line, gaps, cells, length, writer, status);
}

// The cells known in `now` and unknown in `basis`, the low bit of each set
// in `fresh`; false when a cell known in the basis holds another value or
// none in `now`.
template <int cell_bits>
bool fresh_cells(const uint64_t* basis, const uint64_t* now, int words, uint64_t* fresh) {
  uint64_t lost = 0;
  for (int w = 0; w < words; ++w) {
    const uint64_t before = known_cells_of<cell_bits>(basis[w]);
    lost |= before & known_cells_of<cell_bits>(basis[w] ^ now[w]);
    fresh[w] = known_cells_of<cell_bits>(now[w]) & ~before;
  }
  return lost == 0;
}

// Whether the arrangement of gap array `gaps` fits the `fresh` cells of
// `now`: each lies under a clue of its colour, or under none when blank.
template <int cell_bits>
bool fits_fresh_cells(const LineRecord& line, const int16_t* gaps, const uint64_t* fresh, const uint64_t* now,
                      int words, const int8_t* codes) {
  using Cells = PackedCells<cell_bits>;
  const int n = line.clue_count;
  int i = 0;            // the first clue that ends after the cells met so far
  int start = gaps[0];  // where clue i starts
  for (int w = 0; w < words; ++w) {
    for (uint64_t set = fresh[w]; set != 0; set &= set - 1) {
      const int bit = __builtin_ctzll(set);
      const int p = Cells::PER_WORD * w + (bit >> Cells::SHIFT);
      while (i < n && start + line.clues[i].length <= p) {
        start += line.clues[i].span + gaps[i + 1];
        ++i;
      }
      const int8_t under = i < n && start <= p ? line.clues[i].color : CELL_BLANK;
      if (under != codes[now[w] >> bit & Cells::VALUE_MASK]) return false;
    }
  }
  return true;
}

// Which arrangements of a build with this basis (see LineGaps) the line's
// words `now` keep, of those asked for (`left`, `right`).
template <int cell_bits>
void kept_arrangements(const LineRecord& line, const LineGaps& built, const uint64_t* now, int words,
                       const int8_t* codes, bool left, bool right, bool* left_kept, bool* right_kept) {
  uint64_t fresh[PACKED_WORDS_MAX];
  if (!fresh_cells<cell_bits>(built.basis, now, words, fresh)) return;
  *left_kept = left && fits_fresh_cells<cell_bits>(line, built.left_gaps, fresh, now, words, codes);
  *right_kept = right && fits_fresh_cells<cell_bits>(line, built.right_gaps, fresh, now, words, codes);
}

// Whether the line's words `now` hold every cell known in `basis` and each
// of their known cells has the value it has in `cells`.
template <int cell_bits>
bool holds_cells(const uint64_t* basis, const uint64_t* cells, const uint64_t* now, int words) {
  uint64_t differ = 0;
  for (int w = 0; w < words; ++w) {
    differ |= known_cells_of<cell_bits>(basis[w]) & known_cells_of<cell_bits>(basis[w] ^ now[w]);
    differ |= known_cells_of<cell_bits>(now[w]) & known_cells_of<cell_bits>(now[w] ^ cells[w]);
  }
  return differ == 0;
}

// Which arrangements of the line's last build (its basis, see LineGaps)
// and of its last deduction at depth 0 (SolveState::zero_lines) the line's
// words `now` keep; an arrangement kept from depth 0 is copied into `gaps`.
template <int cell_bits>
void keep_arrangements(const LineRecord& line, const ZeroLine* zero, LineGaps& gaps, const uint64_t* now, int words,
                       const int8_t* codes, bool* left_kept, bool* right_kept) {
  if (gaps.basis_words == words) {
    kept_arrangements<cell_bits>(line, gaps, now, words, codes, true, true, left_kept, right_kept);
  }
  if ((*left_kept && *right_kept) || zero == nullptr || zero->gaps.basis_words != words) return;
  const size_t entries = static_cast<size_t>(line.clue_count + 1) * sizeof(int16_t);
  if (!*left_kept && holds_cells<cell_bits>(zero->gaps.basis, zero->left_cells, now, words)) {
    std::memcpy(gaps.left_gaps, zero->gaps.left_gaps, entries);
    *left_kept = true;
  }
  if (!*right_kept && holds_cells<cell_bits>(zero->gaps.basis, zero->right_cells, now, words)) {
    std::memcpy(gaps.right_gaps, zero->gaps.right_gaps, entries);
    *right_kept = true;
  }
}

// The deduction of a line kept packed in words, whose words before it are
// `key`. The line's last build left its arrangements and the words after it
// as its basis; while the line holds every cell of the basis, each fitting
// arrangement of its cells fits the basis too, so the leftmost arrangement
// of the basis lies at or before each of them, clue by clue, and when it
// fits the cells it is their leftmost arrangement (likewise from the end).
// Such an arrangement is kept instead of built; so is one of the line's
// last build at depth 0 (SolveState::zero_lines), whose basis every state of
// a trial holds, where the last build's own does not fit.
[[gnu::noinline]] int build_words_line(const LineRecord& line, int position, SolveState& state,
                                       const LineWriter& writer, int8_t* status, const uint64_t* key, int words) {
  LineGaps& gaps = state.line_gaps[position];
  bool left_kept = false;
  bool right_kept = false;
  const ZeroLine* zero = state.zero_lines != nullptr ? &state.zero_lines[position] : nullptr;
  if (state.packed_cell_shift == 1) {
    keep_arrangements<2>(line, zero, gaps, key, words, state.packed_code, &left_kept, &right_kept);
  } else {
    keep_arrangements<4>(line, zero, gaps, key, words, state.packed_code, &left_kept, &right_kept);
  }
  int8_t buffer[LINE_BUFFER];
  int length;
  const int8_t* cells = line_cells(line, state, buffer, &length);
  const int result = build_and_intersect(line, gaps, cells, length, writer, status, left_kept, right_kept);
  if (result == DEDUCE_OK) {
    // The cells set fit both arrangements: they are where the two agree.
    std::memcpy(gaps.basis, line_words(line, state), static_cast<size_t>(words) * sizeof *gaps.basis);
    gaps.basis_words = words;
  } else {
    gaps.basis_words = 0;
  }
  return result;
}

// The cells of the arrangement of gap array `gaps`, packed like the line:
// blank, or the colour of the clue over the cell; each run is written a
// word at a time.
template <int cell_bits>
void paint_arrangement(const LineRecord& line, const int16_t* gaps, int words, const uint8_t* values, uint64_t* cells) {
  using Cells = PackedCells<cell_bits>;
  for (int w = 0; w < words; ++w) cells[w] = Cells::LOW_BITS;  // every cell blank (value 1)
  int start = gaps[0];
  for (int i = 0; i < line.clue_count; ++i) {
    const Clue& clue = line.clues[i];
    const uint64_t pattern = Cells::LOW_BITS * values[static_cast<uint8_t>(clue.color)];  // the value in every cell
    const int end = start + clue.length;
    for (int w = start / Cells::PER_WORD; w * Cells::PER_WORD < end; ++w) {
      const int from = std::max(start - w * Cells::PER_WORD, 0) * cell_bits;
      const int to = std::min(end - w * Cells::PER_WORD, Cells::PER_WORD) * cell_bits;
      const uint64_t range = (to == 64 ? ~uint64_t{0} : (uint64_t{1} << to) - 1) & ~((uint64_t{1} << from) - 1);
      cells[w] = (cells[w] & ~range) | (pattern & range);
    }
    start = end - clue.length + clue.span + gaps[i + 1];
  }
}

// After a build at depth 0 of a line kept packed in words: the line's
// record of its last deduction at depth 0, which has a basis when the build
// fitted.
void keep_zero_line(const LineRecord& line, int position, SolveState& state, int result) {
  ZeroLine& zero = state.zero_lines[position];
  if (result != DEDUCE_OK) {
    zero.gaps.basis_words = 0;
    return;
  }
  const LineGaps& gaps = state.line_gaps[position];
  const size_t entries = static_cast<size_t>(line.clue_count + 1) * sizeof(int16_t);
  std::memcpy(zero.gaps.left_gaps, gaps.left_gaps, entries);
  std::memcpy(zero.gaps.right_gaps, gaps.right_gaps, entries);
  int words;
  const uint64_t* after = line_words(line, state, &words);
  std::memcpy(zero.gaps.basis, after, static_cast<size_t>(words) * sizeof *zero.gaps.basis);
  zero.gaps.basis_words = words;
  if (state.packed_cell_shift == 1) {
    paint_arrangement<2>(line, gaps.left_gaps, words, state.packed_value, zero.left_cells);
    paint_arrangement<2>(line, gaps.right_gaps, words, state.packed_value, zero.right_cells);
  } else {
    paint_arrangement<4>(line, gaps.left_gaps, words, state.packed_value, zero.left_cells);
    paint_arrangement<4>(line, gaps.right_gaps, words, state.packed_value, zero.right_cells);
  }
}

// A line that is not packed, with or without a memo.
[[gnu::noinline]] int deduce_unpacked(const LineRecord& line, int position, SolveState& state, LineCache* memo,
                                      const LineWriter& writer, int8_t* status) {
  LineGaps& gaps = state.line_gaps[position];
  gaps.basis_words = 0;
  int8_t buffer[LINE_BUFFER];
  int length;
  const int8_t* cells = line_cells(line, state, buffer, &length);
  if (memo == nullptr) {
    const int result = build_and_intersect(line, gaps, cells, length, writer, status);
    if (state.current_level == 0 && state.zero_lines != nullptr && state.packed_words != nullptr) {
      keep_zero_line(line, position, state, result);
    }
    return result;
  }
  const uint64_t hash = line_cache_mix(position, state.line_hashes[position]);
  StoredOutcome stored;
  if (line_cache_find(*memo, position, cells, length, hash, &stored)) {
    *status = stored.status;
    return replay(stored, writer);
  }
  // The key is the line as it was before this deduction set any cell.
  int8_t key[LINE_BUFFER];
  std::memcpy(key, cells, static_cast<size_t>(length) + 8);
  const int result = build_and_intersect(line, gaps, key, length, writer, status);
  int after_length;
  const int8_t* after = line_cells(line, state, buffer, &after_length);
  line_cache_store(*memo, position, key, after, length, hash, static_cast<int8_t>(result), *status);
  return result;
}

// A line the grid keeps packed in words, with a memo: the words are the key.
[[gnu::noinline]] int deduce_words(const LineRecord& line, int position, SolveState& state, LineCache& memo,
                                   const LineWriter& writer, int8_t* status) {
  int words;
  const uint64_t* now = line_words(line, state, &words);
  const int cell_bits = 1 << state.packed_cell_shift;
  const uint64_t hash = line_cache_mix(position, state.line_hashes[position]);
  WordsOutcome stored;
  if (line_cache_find_words(memo, position, now, words, cell_bits, hash, &stored)) {
    *status = stored.status;
    return cell_bits == 2 ? replay_words<2>(now, stored, writer) : replay_words<4>(now, stored, writer);
  }
  // The key is the line as it was before this deduction set any cell.
  uint64_t key[PACKED_WORDS_MAX];
  std::memcpy(key, now, static_cast<size_t>(words) * sizeof *key);
  const int result = build_words_line(line, position, state, writer, status, key, words);
  line_cache_store_words(memo, position, key, now, words, cell_bits, hash, static_cast<int8_t>(result), *status);
  return result;
}

}  // namespace

int deduce_line(const LineRecord* table, int position, SolveState& state) {
  const LineRecord& line = table[position];
  // Outcomes are memorised inside trials only, where undone trials bring
  // lines back to states they had before; depth-0 work never repeats.
  LineCache* memo = state.current_level > 0 ? state.memo : nullptr;
  const LineWriter writer(state, line, position);
  int8_t status = LINE_PENDING;
  int result;

  if (memo != nullptr && state.packed_lines) {
    // The line's hash is its cells packed, and so is the hash after the
    // deduction: the key and the outcome.
    const uint64_t key = state.line_hashes[position];
    PackedOutcome stored;
    if (line_cache_find_packed(*memo, position, key, &stored)) {
      result = replay_packed(key, stored, writer);
      status = stored.status;
    } else {
      result = build_line(line, position, state, writer, &status);
      line_cache_store_packed(*memo, position, key, state.line_hashes[position], static_cast<int8_t>(result), status);
    }
  } else if (memo != nullptr && state.packed_words != nullptr) {
    result = deduce_words(line, position, state, *memo, writer, &status);
  } else {
    result = deduce_unpacked(line, position, state, memo, writer, &status);
  }
  // A conflict (-3) leaves the line's status as it was.
  if (result != DEDUCE_CONFLICT) set_line_status(state, position, status);
  return result;
}

void prefetch_crossing_memo(const LineRecord& line, const SolveState& state, int32_t first) {
  const bool is_row = line.orientation == ORIENT_ROW;
  const int crossing_length = is_row ? state.height : state.width;
  const int crossing_base = is_row ? state.height : 0;
  const int32_t first_cell = is_row ? line.index * state.width : line.index;
  const int32_t cell_step = is_row ? 1 : state.width;
  for (int32_t e = first; e < state.journal.journal_top; ++e) {
    const int p = (state.journal.journal_cells[e] - first_cell) / cell_step;
    prefetch_line_memo(state, state.line_slot[crossing_base + p], crossing_length);
  }
}

}  // namespace kerol
