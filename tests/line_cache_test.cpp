// The line memo: exact keys on short lines (direct-mapped tables) and long
// lines (the log), the log wrapping around, a store into the log that others
// overtake, a memo without room, several threads on one memo, and whole
// solves that print the same bytes with the memo, with a memo that keeps
// replacing its outcomes, with none, and under a limit on the address space.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/run.h"
#include "line/line_cache.h"
#include "puzzle/run_options.h"
#include "picture.h"
#include "solve_support.h"
#include "support.h"

using namespace kerol;

namespace {

// A line's cells with the 8 readable bytes after them that the memo reads.
struct Cells {
  std::vector<int8_t> bytes;
  int length = 0;
  explicit Cells(int n) : bytes(static_cast<size_t>(n) + 8, CELL_UNKNOWN), length(n) {}
  const int8_t* data() const { return bytes.data(); }
};

// The key and outcome number `i`: a line of `length` cells, each unknown,
// blank or a colour, chosen from i; the outcome fills some unknown cells,
// also chosen from i, and carries i in its status.
struct Case {
  int position;
  Cells before;
  Cells after;
  int8_t result;
  int8_t status;
  Case(uint32_t i, int length) : position(static_cast<int>(i % LINE_TABLE_SIZE)), before(length), after(length) {
    std::mt19937 rng(i);
    for (int p = 0; p < length; ++p) {
      const int8_t code = static_cast<int8_t>(rng() % 4);  // unknown, blank, black, colour 3
      before.bytes[static_cast<size_t>(p)] = code;
      const bool set = code == CELL_UNKNOWN && rng() % 3 == 0;
      after.bytes[static_cast<size_t>(p)] = set ? static_cast<int8_t>(1 + rng() % 3) : code;
    }
    result = static_cast<int8_t>(-static_cast<int>(i % 4));
    status = static_cast<int8_t>(i % 4);
  }
  uint64_t hash() const { return line_cache_hash(position, before.data(), before.length); }
  void store(LineCache& memo) const {
    line_cache_store(memo, position, before.data(), after.data(), before.length, hash(), result, status);
  }
  // The cells a found outcome leads to, applied to `before`.
  static std::vector<int8_t> applied(const StoredOutcome& found, const Cells& before) {
    std::vector<int8_t> cells(before.bytes.begin(), before.bytes.begin() + before.length);
    if (found.set_count < 0) {
      std::copy(found.after, found.after + before.length, cells.begin());
    } else {
      for (int k = 0; k < found.set_count; ++k) cells[found.set_positions[k]] = found.set_codes[k];
    }
    return cells;
  }
  // True when `found` is exactly this case's outcome.
  bool matches(const StoredOutcome& found) const {
    return found.result == result && found.status == status &&
           applied(found, before) == std::vector<int8_t>(after.bytes.begin(), after.bytes.begin() + after.length);
  }
};

// Sets the memo's reserve bound for the life of the object.
struct ReserveLimit {
  explicit ReserveLimit(size_t bytes) { line_cache_set_reserve_limit(bytes); }
  ~ReserveLimit() { line_cache_set_reserve_limit(0); }
};

void expect_counts(const LineCache& memo, uint64_t stores, uint64_t hits, uint64_t lookups) {
  const LineCacheStats stats = line_cache_stats(memo);
  EXPECT_EQ(stats.stores, stores);
  EXPECT_EQ(stats.hits, hits);
  EXPECT_EQ(stats.lookups, lookups);
}

// Lines kept packed in words: key number `i` and its outcome, `length`
// cells of `cell_bits` bits each (codes 0 to 3, or to 15) in words of 64 /
// cell_bits cells, the bits past the line clear; the outcome sets some of
// the key's unknown cells. The hash is the memo's hash of the same cells a
// byte each, as a grid has it.
struct WordsCase {
  int position;
  int cell_bits;
  int words;
  std::vector<uint64_t> before;
  std::vector<uint64_t> after;
  uint64_t hash;
  int8_t result;
  int8_t status;
  WordsCase(uint32_t i, int length, int bits = 2)
      : position(static_cast<int>(i % LINE_TABLE_SIZE)),
        cell_bits(bits),
        words((length * bits + 63) / 64),
        before(static_cast<size_t>(words), 0),
        after(static_cast<size_t>(words), 0) {
    std::mt19937 rng(i);
    Cells codes(length);
    const uint32_t code_count = uint32_t{1} << bits;
    const int per_word = 64 / bits;
    for (int p = 0; p < length; ++p) {
      const uint64_t code = rng() % code_count;
      codes.bytes[static_cast<size_t>(p)] = static_cast<int8_t>(code);
      const uint64_t later = code == 0 && rng() % 3 == 0 ? 1 + rng() % (code_count - 1) : code;
      before[static_cast<size_t>(p / per_word)] |= code << (bits * (p % per_word));
      after[static_cast<size_t>(p / per_word)] |= later << (bits * (p % per_word));
    }
    hash = line_cache_hash(position, codes.data(), length);
    result = static_cast<int8_t>(-static_cast<int>(i % 4));
    status = static_cast<int8_t>(i % 4);
  }
  void store(LineCache& memo) const {
    line_cache_store_words(memo, position, before.data(), after.data(), words, cell_bits, hash, result, status);
  }
  bool find(LineCache& memo, WordsOutcome* found) const {
    return line_cache_find_words(memo, position, before.data(), words, cell_bits, hash, found);
  }
  bool matches(const WordsOutcome& found) const {
    return std::vector<uint64_t>(found.after, found.after + words) == after && found.result == result &&
           found.status == status;
  }
};

// Lengths and widths of a cell: one to three words in direct-mapped
// tables, more in the log.
constexpr std::pair<int, int> WORDS_LENGTHS[] = {{20, 2}, {33, 2},        {64, 2},       {75, 2}, {96, 2},
                                                 {97, 2}, {150, 2},       {16, 4},       {17, 4}, {48, 4},
                                                 {49, 4}, {MAX_LINES, 4}, {MAX_LINES, 2}};

constexpr int LENGTHS[] = {1, 8, 9, LINE_CACHE_NEAR_LENGTH, LINE_CACHE_NEAR_LENGTH + 1, 120, MAX_LINES};

TEST(LineCache, FindsExactlyWhatWasStored) {
  for (int length : LENGTHS) {
    SCOPED_TRACE(length);
    const LineCachePtr memo = make_line_cache();
    ASSERT_NE(memo, nullptr);
    const Case c(7, length);
    StoredOutcome found;
    EXPECT_FALSE(line_cache_find(*memo, c.position, c.before.data(), length, c.hash(), &found));
    c.store(*memo);
    ASSERT_TRUE(line_cache_find(*memo, c.position, c.before.data(), length, c.hash(), &found));
    EXPECT_TRUE(c.matches(found));
    // Another cell, another position or a hash of other cells: no outcome.
    // (The hash only picks the slot; the key is compared whole.)
    Cells other = c.before;
    other.bytes[static_cast<size_t>(length - 1)] =
        static_cast<int8_t>(c.before.bytes[static_cast<size_t>(length - 1)] ^ 1);
    EXPECT_FALSE(line_cache_find(*memo, c.position, other.data(), length, c.hash(), &found));
    EXPECT_FALSE(line_cache_find(*memo, c.position, other.data(), length,
                                 line_cache_hash(c.position, other.data(), length), &found));
    EXPECT_FALSE(line_cache_find(*memo, c.position + 1, c.before.data(), length, c.hash(), &found));
    // The bytes after the line are not part of the key.
    Cells padded = c.before;
    std::fill(padded.bytes.begin() + length, padded.bytes.end(), int8_t{5});
    ASSERT_TRUE(line_cache_find(*memo, c.position, padded.data(), length, c.hash(), &found));
    EXPECT_TRUE(c.matches(found));
    expect_counts(*memo, 1, 2, 6);
  }
}

// Far more outcomes than a small reserve holds: every lookup finds the
// right outcome or none, the latest ones are still there, and the memo stays
// within its reserve.
TEST(LineCache, ReplacesOldOutcomesWithinItsReserve) {
  const ReserveLimit limit(size_t{512} << 10);
  for (int length : {20, 200}) {
    SCOPED_TRACE(length);
    const LineCachePtr memo = make_line_cache();
    constexpr uint32_t COUNT = 20000;
    for (uint32_t i = 0; i < COUNT; ++i) Case(i, length).store(*memo);
    int found_count = 0;
    for (uint32_t i = 0; i < COUNT; ++i) {
      const Case c(i, length);
      StoredOutcome found;
      if (line_cache_find(*memo, c.position, c.before.data(), length, c.hash(), &found)) {
        ASSERT_TRUE(c.matches(found)) << i;
        ++found_count;
      }
    }
    EXPECT_GT(found_count, 0);
    EXPECT_LT(found_count, static_cast<int>(COUNT));
    const Case last(COUNT - 1, length);
    StoredOutcome found;
    EXPECT_TRUE(line_cache_find(*memo, last.position, last.before.data(), length, last.hash(), &found));
    const LineCacheStats stats = line_cache_stats(*memo);
    EXPECT_GT(stats.reserved, 0u);
    EXPECT_LE(stats.reserved, size_t{512} << 10);
    EXPECT_LE(stats.bytes, stats.reserved);
  }
}

// Stores the cases of `make(i)` for i = 0, 1, ... until the memo's tables
// have doubled `times` times, and looks up the case whose store made them
// double each time: `found(c, memo)` is whether it is found and matches.
// With `then_stays`, 100 000 more stores leave the tables as they are.
template <typename Make, typename Found>
void expect_kept_through_doublings(int times, bool then_stays, Make make, Found found) {
  const LineCachePtr memo = make_line_cache();
  size_t bytes = 0;
  int doublings = 0;
  uint32_t i = 0;
  for (; i < 1000000 && doublings < times; ++i) {
    const auto c = make(i);
    c.store(*memo);
    const size_t now = line_cache_stats(*memo).bytes;
    if (bytes != 0 && now > bytes) {
      ++doublings;
      ASSERT_TRUE(found(c, *memo)) << i;
    }
    bytes = now;
  }
  EXPECT_EQ(doublings, times);
  if (!then_stays) return;
  for (const uint32_t last = i + 100000; i < last; ++i) make(i).store(*memo);
  EXPECT_EQ(line_cache_stats(*memo).bytes, bytes);
}

// A short-line table doubles as stores keep replacing its outcomes, and
// keeps what it holds when it does: the outcome whose store made it double
// is found afterwards too, in whichever half its hash now picks (without the
// move, every other one would be lost), up to 8 MB, past the 65 536 slots
// whose hash bits the slots keep. So do the tables of lines kept packed in
// words, but only up to those 65 536 slots.
TEST(LineCache, GrowingTableKeepsItsOutcomes) {
  for (int length : {20, LINE_CACHE_NEAR_LENGTH}) {
    SCOPED_TRACE(length);
    expect_kept_through_doublings(
        5, false, [&](uint32_t i) { return Case(i, length); },
        [&](const Case& c, LineCache& memo) {
          StoredOutcome outcome;
          return line_cache_find(memo, c.position, c.before.data(), length, c.hash(), &outcome) && c.matches(outcome);
        });
  }
  for (const auto& [length, bits] : {std::pair{50, 2}, std::pair{96, 2}, std::pair{40, 4}}) {
    SCOPED_TRACE(std::to_string(length) + " cells of " + std::to_string(bits) + " bits in words");
    expect_kept_through_doublings(
        4, true, [&](uint32_t i) { return WordsCase(i, length, bits); },
        [](const WordsCase& c, LineCache& memo) {
          WordsOutcome outcome;
          return c.find(memo, &outcome) && c.matches(outcome);
        });
  }
}

// A key whose entry the log has partly overwritten, stored again: found
// again, although its old index slot still points at what is left of the
// old entry (which must not be taken).
TEST(LineCache, KeyStoredAgainAfterTheLogWentRound) {
  const ReserveLimit limit(size_t{1} << 20);
  const LineCachePtr memo = make_line_cache();
  const Case first(5, MAX_LINES);
  first.store(*memo);
  for (uint32_t i = 100; line_cache_stats(*memo).far_turns == 0 || i % 50 != 0; ++i) {
    Case other(i, MAX_LINES);
    other.position = first.position;  // the same line with other cells
    other.store(*memo);
  }
  StoredOutcome found;
  EXPECT_FALSE(line_cache_find(*memo, first.position, first.before.data(), MAX_LINES, first.hash(), &found));
  first.store(*memo);
  ASSERT_TRUE(line_cache_find(*memo, first.position, first.before.data(), MAX_LINES, first.hash(), &found));
  EXPECT_TRUE(first.matches(found));
}

// Key number `i` of a long line whose deduction sets every unknown cell:
// its first 16 cells (blank or black) spell i and the rest are unknown, so
// that most of its entry in the log is the list of the cells set.
Case dense_case(uint32_t i, int length) {
  Case c(i, length);
  for (int p = 0; p < length; ++p) {
    const auto cell = static_cast<size_t>(p);
    c.before.bytes[cell] = p < 16 ? static_cast<int8_t>(1 + (i >> p & 1)) : CELL_UNKNOWN;
    c.after.bytes[cell] = p < 16 ? c.before.bytes[cell] : static_cast<int8_t>(1 + (i + cell) % 3);
  }
  return c;
}

// The store that LineCache.OvertakenLogStoreSpoilsNoOutcome stalls: at the
// chosen stage of the next store into the log, other stores go once round
// the log and some way past the log's start, where the stalled entry's
// place is.
struct Overtaking {
  static inline bool armed = false;
  static inline int stage = 0;
  static inline uint32_t next_key = 0;
  static void overtake(LineCache& memo, int at_stage) {
    if (!armed || at_stage != stage) return;
    armed = false;
    while (line_cache_stats(memo).far_turns == 0) dense_case(next_key++, 150).store(memo);
    for (int k = 0; k < 40; ++k) dense_case(next_key++, 150).store(memo);
  }
  Overtaking() { line_cache_set_far_store_hook(overtake); }
  ~Overtaking() { line_cache_set_far_store_hook(nullptr); }
};

// A store into the log that stalls, after it claimed its place or just
// before it writes there, while other stores go round the log and past that
// place: whatever it then does, every lookup finds the exact outcome of its
// key or none, never one mixed from two entries. What a stalled entry could
// spoil depends on where it falls among the entries that overtake it: the
// runs shift it by a few short entries before it.
TEST(LineCache, OvertakenLogStoreSpoilsNoOutcome) {
  const ReserveLimit limit(size_t{256} << 10);
  const Overtaking overtaking;
  int wrong = 0;
  int found_count = 0;
  for (int stage : {0, 1}) {
    for (uint32_t run = 0; run < 16; ++run) {
      SCOPED_TRACE(testing::Message() << "stage " << stage << ", run " << run);
      const LineCachePtr memo = make_line_cache();
      for (uint32_t k = 0; k < run; ++k) Case(100000 + k, LINE_CACHE_NEAR_LENGTH + 1).store(*memo);
      const Case stalled = dense_case(200000, MAX_LINES);
      Overtaking::stage = stage;
      Overtaking::next_key = 0;
      Overtaking::armed = true;
      stalled.store(*memo);
      ASSERT_FALSE(Overtaking::armed);
      std::vector<Case> stored;
      for (uint32_t i = 0; i < Overtaking::next_key; ++i) stored.push_back(dense_case(i, 150));
      stored.push_back(stalled);
      for (const Case& c : stored) {
        StoredOutcome found;
        if (!line_cache_find(*memo, c.position, c.before.data(), c.before.length, c.hash(), &found)) continue;
        ++found_count;
        if (!c.matches(found)) ++wrong;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(found_count, 0);
}

TEST(LineCache, WithoutRoomStoresNothing) {
  const ReserveLimit limit(1);
  const LineCachePtr memo = make_line_cache();
  for (int length : LENGTHS) {
    const Case c(3, length);
    c.store(*memo);
    StoredOutcome found;
    EXPECT_FALSE(line_cache_find(*memo, c.position, c.before.data(), length, c.hash(), &found)) << length;
  }
  const LineCacheStats stats = line_cache_stats(*memo);
  EXPECT_EQ(stats.reserved, 0u);
  EXPECT_EQ(stats.stores, 0u);
  EXPECT_EQ(stats.skipped_stores, std::size(LENGTHS));
}

// Packed lines: key number `i` and its outcome, as two packed words of
// `length` cells (2 bits each, codes 0 to 3); the outcome sets some of the
// key's unknown cells.
struct PackedCase {
  int position;
  uint64_t before = 0;
  uint64_t after = 0;
  int8_t result;
  int8_t status;
  PackedCase(uint32_t i, int length) : position(static_cast<int>(i % LINE_TABLE_SIZE)) {
    std::mt19937 rng(i);
    for (int p = 0; p < length; ++p) {
      const uint64_t code = rng() % 4;
      before |= code << (2 * p);
      after |= (code == 0 && rng() % 3 == 0 ? 1 + rng() % 3 : code) << (2 * p);
    }
    result = static_cast<int8_t>(-static_cast<int>(i % 4));
    status = static_cast<int8_t>(i % 4);
  }
  void store(LineCache& memo) const { line_cache_store_packed(memo, position, before, after, result, status); }
  bool matches(const PackedOutcome& found) const {
    return found.after == after && found.result == result && found.status == status;
  }
};

TEST(LineCache, WordsLinesFindExactlyWhatWasStored) {
  for (const auto& [length, bits] : WORDS_LENGTHS) {
    SCOPED_TRACE(std::to_string(length) + " cells of " + std::to_string(bits) + " bits");
    const LineCachePtr memo = make_line_cache();
    const WordsCase c(7, length, bits);
    WordsOutcome found;
    EXPECT_FALSE(c.find(*memo, &found));
    c.store(*memo);
    ASSERT_TRUE(c.find(*memo, &found));
    EXPECT_TRUE(c.matches(found));
    // Another cell in the last word, another position: no outcome.
    WordsCase other = c;
    other.before.back() ^= 1;
    EXPECT_FALSE(other.find(*memo, &found));
    other = c;
    ++other.position;
    EXPECT_FALSE(other.find(*memo, &found));
    // The same words as cells of the other width, or a line of fewer
    // words, at the same position and hash: no outcome.
    EXPECT_FALSE(line_cache_find_words(*memo, c.position, c.before.data(), c.words, 6 - bits, c.hash, &found));
    if (c.words > 1) {
      EXPECT_FALSE(line_cache_find_words(*memo, c.position, c.before.data(), c.words - 1, bits, c.hash, &found));
    }
    expect_counts(*memo, 1, 1, c.words > 1 ? 6 : 5);
  }
}

TEST(LineCache, PackedLinesFindExactlyWhatWasStored) {
  const LineCachePtr memo = make_line_cache();
  PackedOutcome found;
  // Nothing stored: not even the all-unknown line of position 0, which an
  // unwritten slot would look like.
  EXPECT_FALSE(line_cache_find_packed(*memo, 0, 0, &found));
  const PackedCase c(7, 32);
  c.store(*memo);
  EXPECT_FALSE(line_cache_find_packed(*memo, 0, 0, &found));
  ASSERT_TRUE(line_cache_find_packed(*memo, c.position, c.before, &found));
  EXPECT_TRUE(c.matches(found));
  EXPECT_FALSE(line_cache_find_packed(*memo, c.position, c.before ^ 1, &found));
  EXPECT_FALSE(line_cache_find_packed(*memo, c.position + 1, c.before, &found));
  const PackedCase empty_line(LINE_TABLE_SIZE, 0);  // position 0, all unknown
  ASSERT_EQ(empty_line.position, 0);
  empty_line.store(*memo);
  ASSERT_TRUE(line_cache_find_packed(*memo, 0, 0, &found));
  EXPECT_TRUE(empty_line.matches(found));
  expect_counts(*memo, 2, 2, 6);
}

TEST(LineCache, PackedLinesReplaceOldOutcomesWithinTheReserve) {
  const ReserveLimit limit(size_t{512} << 10);
  const LineCachePtr memo = make_line_cache();
  constexpr uint32_t COUNT = 40000;
  // Lines of 32 cells, so that no two keys are alike.
  for (uint32_t i = 0; i < COUNT; ++i) PackedCase(i, 32).store(*memo);
  int found_count = 0;
  for (uint32_t i = 0; i < COUNT; ++i) {
    const PackedCase c(i, 32);
    PackedOutcome found;
    if (line_cache_find_packed(*memo, c.position, c.before, &found)) {
      ASSERT_TRUE(c.matches(found)) << i;
      ++found_count;
    }
  }
  EXPECT_GT(found_count, 0);
  EXPECT_LT(found_count, static_cast<int>(COUNT));
  const LineCacheStats stats = line_cache_stats(*memo);
  EXPECT_LE(stats.reserved, size_t{512} << 10);
  EXPECT_LE(stats.bytes, stats.reserved);
}

// Threads looking up and storing the same keys on one small memo, so that
// slots are replaced under readers all the time: a lookup either misses or
// finds the exact outcome of its key.
TEST(LineCache, ThreadsShareOneMemo) {
  const ReserveLimit limit(size_t{256} << 10);
  const LineCachePtr memo = make_line_cache();
  constexpr int THREADS = 4;
  constexpr uint32_t KEYS = 3000;
  constexpr uint32_t ROUNDS = 40000;
  std::atomic<int> wrong{0};
  std::atomic<int> hits{0};
  auto worker = [&](uint32_t seed) {
    std::mt19937 rng(seed);
    for (uint32_t round = 0; round < ROUNDS; ++round) {
      const auto i = static_cast<uint32_t>(rng() % KEYS);
      if (i % 5 == 1) {
        const WordsCase c(i, i % 2 == 0 ? 75 : 200, i % 4 < 2 ? 2 : 4);
        WordsOutcome found;
        if (c.find(*memo, &found)) {
          hits.fetch_add(1, std::memory_order_relaxed);
          if (!c.matches(found)) wrong.fetch_add(1, std::memory_order_relaxed);
        } else {
          c.store(*memo);
        }
        continue;
      }
      if (i % 3 == 0) {
        const PackedCase c(i, 32);
        PackedOutcome found;
        if (line_cache_find_packed(*memo, c.position, c.before, &found)) {
          hits.fetch_add(1, std::memory_order_relaxed);
          if (!c.matches(found)) wrong.fetch_add(1, std::memory_order_relaxed);
        } else {
          c.store(*memo);
        }
        continue;
      }
      const Case c(i, i % 2 == 0 ? 24 : 150);
      StoredOutcome found;
      if (line_cache_find(*memo, c.position, c.before.data(), c.before.length, c.hash(), &found)) {
        hits.fetch_add(1, std::memory_order_relaxed);
        if (!c.matches(found)) wrong.fetch_add(1, std::memory_order_relaxed);
      } else {
        c.store(*memo);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) threads.emplace_back(worker, static_cast<uint32_t>(t + 1));
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(hits.load(), 0);
}

// ---------------------------------------------------------------------------
// Whole solves.

// A picture of black with `blocks` 2 x 2 spots that either diagonal fills,
// each in a blank frame: line logic settles everything else, and the trial
// search has to go as deep as there are spots.
std::vector<std::string> spotted_picture(int width, int height, const std::vector<std::pair<int, int>>& blocks) {
  std::vector<std::string> picture(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '#'));
  for (const auto& [bx, by] : blocks) {
    for (int y = by - 1; y <= by + 2; ++y) {
      for (int x = bx - 1; x <= bx + 2; ++x) picture[static_cast<size_t>(y)][static_cast<size_t>(x)] = '.';
    }
    picture[static_cast<size_t>(by)][static_cast<size_t>(bx)] = '#';
    picture[static_cast<size_t>(by + 1)][static_cast<size_t>(bx + 1)] = '#';
  }
  return picture;
}

// Solves `puzzle` in this process at `level` with -v and returns the status,
// the answer with the report (time line masked) and the messages.
std::string solve_text(const std::string& puzzle, int32_t level) {
  const kerol_test::PreparedPuzzle prepared = kerol_test::prepare_puzzle_text(puzzle, "spots");
  const kerol_test::SolveOutcome outcome = kerol_test::solve_prepared(prepared, OPT_VERBOSE, level);
  return "status " + std::to_string(outcome.status) + "\n" + outcome.out + outcome.messages;
}

// The same bytes with a memo, without one and with one that keeps
// replacing its outcomes.
void expect_same_bytes_whatever_the_memo_holds(const std::string& puzzle) {
  const std::string with_memo = solve_text(puzzle, 3);
  ASSERT_NE(with_memo.find("allsteps="), std::string::npos);
  std::string without_memo;
  {
    const ReserveLimit limit(1);
    without_memo = solve_text(puzzle, 3);
  }
  std::string small_memo;
  {
    const ReserveLimit limit(size_t{256} << 10);
    small_memo = solve_text(puzzle, 3);
  }
  EXPECT_EQ(without_memo, with_memo);
  EXPECT_EQ(small_memo, with_memo);
}

// Rows of 80 cells and columns of 50, six spots: at level 3 the search ends
// without an answer after some 300,000 steps, many of them on repeated
// lines. Columns 5 b to 5 b + 4 take ink b % n of the n inks (each spot
// lies in one band, so its two ways stay open): in black, or in colour r
// alone, the grid keeps the lines packed in words of two bits a cell
// (tables of three and two words); in three colours of four (the log and a
// table of four words); in sixteen colours, too many for four bits, the
// rows go to the log and the columns to a direct-mapped table.
TEST(LineCacheSolve, SameBytesWhateverTheMemoHolds) {
  for (const std::string inks : {"#", "r", "Brs", "abcdefghijklmnop"}) {
    SCOPED_TRACE("inks " + inks);
    std::vector<std::string> picture =
        spotted_picture(80, 50, {{5, 5}, {40, 20}, {20, 40}, {60, 10}, {70, 44}, {10, 30}});
    for (std::string& row : picture) {
      for (size_t x = 0; x < row.size(); ++x) {
        if (row[x] == '#') row[x] = inks[x / 5 % inks.size()];
      }
    }
    expect_same_bytes_whatever_the_memo_holds(kerol_test::picture_puzzle(picture));
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Runs the kerol binary through the shell, optionally under `ulimit -v`, and
// returns its status, standard output (time line masked) and standard error.
std::string run_limited(const std::string& puzzle_path, const std::string& limit_kib) {
  const std::string out = write_temp_file("", "limited.out");
  const std::string err = write_temp_file("", "limited.err");
  std::string command = limit_kib.empty() ? "" : "ulimit -v " + limit_kib + " && ";
  command += std::string("exec '") + KEROL_BINARY + "' -v -l 3 '" + puzzle_path + "' >'" + out + "' 2>'" + err + "'";
  const int wait_status = std::system(command.c_str());
  return "status " + std::to_string(WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1) + "\n" +
         kerol_test::mask_time(read_file(out)) + read_file(err);
}

// A 300 x 300 search needs a few MB; under a 70 MB address-space limit the
// memo takes what room there is and the run prints the same bytes.
TEST(LineCacheSolve, SameBytesUnderAnAddressSpaceLimit) {
  if (SANITIZED) GTEST_SKIP() << "sanitizers reserve more address space than the limit";
  const std::string path = write_temp_file(
      kerol_test::picture_puzzle(spotted_picture(300, 300, {{5, 5}, {150, 150}, {280, 40}})), "spots300.txt");
  const std::string free_run = run_limited(path, "");
  ASSERT_EQ(free_run.rfind("status 0\n", 0), 0u) << free_run.substr(0, 200);
  EXPECT_EQ(run_limited(path, "70000"), free_run);
  EXPECT_EQ(run_limited(path, "20000"), free_run);
}

}  // namespace
