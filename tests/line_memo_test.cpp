// The line memo against deductions without it: short lines replayed from the
// near table, long lines from the far log, lines kept packed in words, and
// the far log going round its reserve, each step giving exactly what the
// same step without a memo gives.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "line/line_cache.h"
#include "line/line_solver.h"
#include "line_fixture.h"

using namespace kerol;

namespace {

using kerol_test::TestGrid;

// One line (row 1 or column 1 of an embedded grid) on two grids built alike:
// `memo` deduces through a line memo, `plain` without one. Both deduce at
// depth 1, as inside a trial, where the memo is used. `packed`: both take
// the packed line keys where the picture allows them, as a run does.
class MemoPair {
 public:
  MemoPair(int8_t orientation, const std::string& clues, int length, LineCache& cache, bool packed = false)
      : orientation_(orientation),
        memo_(TestGrid::embedded(orientation, clues, std::string(static_cast<size_t>(length), '?'))),
        plain_(TestGrid::embedded(orientation, clues, std::string(static_cast<size_t>(length), '?'))) {
    for (TestGrid* grid : {&memo_, &plain_}) {
      std::vector<int32_t>& stack = grid == &memo_ ? memo_stack_ : plain_stack_;
      stack.assign(static_cast<size_t>(grid->state.total_cells), 0);
      grid->state.journal.journal_cells = stack.data();
      if (packed) choose_line_keys(grid->state, grid->table());
    }
    memo_.state.memo = &cache;
    // The memo side keeps the lines' deductions at depth 0, as a solve does.
    zero_lines_.assign(static_cast<size_t>(memo_.line_count()), ZeroLine{});
    memo_.state.zero_lines = zero_lines_.data();
  }
  bool packed() const { return memo_.state.packed_lines; }
  bool words() const { return memo_.state.packed_words != nullptr; }

  // Makes the cells of `known` ('?' for unknown) the permanent cells of the
  // line on both grids, as depth-0 work would leave them.
  void set_line(const std::string& known) {
    for (TestGrid* grid : {&memo_, &plain_}) {
      for (size_t p = 0; p < known.size(); ++p) {
        const int x = orientation_ == ORIENT_ROW ? static_cast<int>(p) : 1;
        const int y = orientation_ == ORIENT_ROW ? 1 : static_cast<int>(p);
        const int8_t old_code = grid->at(x, y);
        const int8_t new_code = kerol_test::cell_code(known[p]);
        if (old_code == new_code) continue;
        grid->set(x, y, new_code);
        const int delta = new_code == CELL_UNKNOWN ? -1 : (old_code == CELL_UNKNOWN ? 1 : 0);
        grid->state.known_cells += delta;
        if (delta != 0) add_to_neighbours(grid->state, x, y, delta);
      }
    }
  }

  // Deduces the line at depth 0 on each grid, where its cells stay, and
  // compares the results; returns the line as the step left it.
  std::string deduce_at_depth_zero() {
    for (TestGrid* grid : {&memo_, &plain_}) {
      grid->set_all_status(LINE_PARTIAL);
      grid->state.current_level = 0;
    }
    const int position = memo_.position(orientation_, 1);
    EXPECT_EQ(deduce_line(memo_.table(), position, memo_.state), deduce_line(plain_.table(), position, plain_.state));
    EXPECT_EQ(memo_.line_text(orientation_, 1), plain_.line_text(orientation_, 1));
    return memo_.line_text(orientation_, 1);
  }

  // Deduces the line once on each grid, compares everything the step leaves
  // behind, and takes the step back on both. `full` adds the whole grid, its
  // mirror and the neighbour counts to the comparison. The gap arrays are
  // compared when the memo side built the line (`built`): a replay leaves
  // them as they were, since nothing reads them after a step but the next
  // build of the same line, which writes them first. Returns the line as
  // the step left it.
  std::string deduce_and_compare(bool full, bool built) {
    for (TestGrid* grid : {&memo_, &plain_}) {
      grid->set_all_status(LINE_PARTIAL);
      grid->state.current_level = 1;
    }
    const int position = memo_.position(orientation_, 1);
    const int memo_result = deduce_line(memo_.table(), position, memo_.state);
    const int plain_result = deduce_line(plain_.table(), position, plain_.state);
    EXPECT_EQ(memo_result, plain_result);
    EXPECT_EQ(memo_.line_text(orientation_, 1), plain_.line_text(orientation_, 1));
    EXPECT_EQ(memo_.status(orientation_, 1), plain_.status(orientation_, 1));
    const int gap_count = memo_.line(orientation_, 1).clue_count + 1;
    const LineGaps& memo_gaps = memo_.gaps(orientation_, 1);
    const LineGaps& plain_gaps = plain_.gaps(orientation_, 1);
    if (built) {
      EXPECT_EQ(std::vector<int16_t>(memo_gaps.left_gaps, memo_gaps.left_gaps + gap_count),
                std::vector<int16_t>(plain_gaps.left_gaps, plain_gaps.left_gaps + gap_count));
      EXPECT_EQ(std::vector<int16_t>(memo_gaps.right_gaps, memo_gaps.right_gaps + gap_count),
                std::vector<int16_t>(plain_gaps.right_gaps, plain_gaps.right_gaps + gap_count));
    }
    EXPECT_EQ(memo_.state.known_cells, plain_.state.known_cells);
    EXPECT_EQ(memo_.state.journal.journal_top, plain_.state.journal.journal_top);
    EXPECT_EQ(std::vector<int32_t>(memo_stack_.begin(), memo_stack_.begin() + memo_.state.journal.journal_top),
              std::vector<int32_t>(plain_stack_.begin(), plain_stack_.begin() + plain_.state.journal.journal_top));
    if (full) {
      EXPECT_EQ(memo_.cells(), plain_.cells());
      EXPECT_EQ(memo_.neighbour_counts(), plain_.neighbour_counts());
      EXPECT_EQ(memo_.derived_fault(), "");
      for (int p = 0; p < memo_.line_count(); ++p) {
        EXPECT_EQ(memo_.state.line_status[p], plain_.state.line_status[p]) << "table position " << p;
      }
      EXPECT_EQ(first_pending_line(memo_.state, memo_.line_count()),
                first_pending_line(plain_.state, plain_.line_count()));
    }
    std::string after = memo_.line_text(orientation_, 1);
    for (TestGrid* grid : {&memo_, &plain_}) journal_undo_level(grid->state);
    return after;
  }

 private:
  int8_t orientation_;
  TestGrid memo_;
  TestGrid plain_;
  std::vector<int32_t> memo_stack_;
  std::vector<int32_t> plain_stack_;
  std::vector<ZeroLine> zero_lines_;
};

// A line of `length` unknown cells with a black cell at `first` and at
// `second` and, for `variant` 1 and 2, a blank cell at the first or the last
// position.
std::string pattern(int length, int first, int second, int variant) {
  std::string known(static_cast<size_t>(length), '?');
  if (variant == 1) known.front() = '.';
  if (variant == 2) known.back() = '.';
  known[static_cast<size_t>(first)] = '#';
  known[static_cast<size_t>(second)] = '#';
  return known;
}

// Every state deduced twice in a row: the first time the memo stores the
// outcome, the second time it replays it, and both must match the plain
// deduction cell for cell (and gap for gap when built).
TEST(LineMemo, ReplaysMatchDeductionsWithoutTheMemo) {
  // Short lines: the outcome fits a near-table entry, or an entry of the
  // packed table when the lines are packed (codes up to 3: 'A' is 3).
  for (const bool packed : {false, true}) {
    for (const int8_t orientation : {ORIENT_ROW, ORIENT_COLUMN}) {
      SCOPED_TRACE(std::string(orientation == ORIENT_ROW ? "short row" : "short column") + (packed ? ", packed" : ""));
      const LineCachePtr cache = make_line_cache();
      MemoPair pair(orientation, packed ? "2 A3 1" : "2 r3 1", 20, *cache, packed);
      ASSERT_EQ(pair.packed(), packed);
      std::set<std::string> states;
      for (int variant = 0; variant < 3; ++variant) {
        for (int first = 0; first < 20; ++first) {
          for (int second = first; second < 20; second += 3) {
            const std::string known = pattern(20, first, second, variant);
            if (!states.insert(known).second) continue;
            pair.set_line(known);
            pair.deduce_and_compare(true, true);   // stored
            pair.deduce_and_compare(true, false);  // replayed
          }
        }
      }
      EXPECT_EQ(line_cache_stats(*cache).hits, states.size());
      EXPECT_EQ(line_cache_stats(*cache).lookups, 2 * states.size());
    }
  }

  // Longer lines of black and colour A, which the grid keeps packed in
  // words of two bits a cell: three words (a direct-mapped table) and ten
  // (the log); and lines of black, A and B, in words of four bits a cell:
  // two words and nineteen.
  struct WordsLine {
    int8_t orientation;
    int length;
    const char* clues;
  };
  for (const WordsLine& line : {WordsLine{ORIENT_ROW, 75, "2 A30 1 A3"}, WordsLine{ORIENT_COLUMN, 300, "2 A30 1 A3"},
                                WordsLine{ORIENT_COLUMN, 30, "2 B3 1 A3"}, WordsLine{ORIENT_ROW, 300, "2 B30 1 A3"}}) {
    const int8_t orientation = line.orientation;
    const int length = line.length;
    SCOPED_TRACE(std::to_string(length) + " cells of " + line.clues + " in words");
    const LineCachePtr cache = make_line_cache();
    MemoPair pair(orientation, line.clues, length, *cache, true);
    ASSERT_TRUE(pair.words());
    std::set<std::string> states;
    for (int variant = 0; variant < 3; ++variant) {
      for (int first = 0; first < length; first += 7) {
        for (int second = first; second < length; second += 29) {
          const std::string known = pattern(length, first, second, variant);
          if (!states.insert(known).second) continue;
          pair.set_line(known);
          pair.deduce_and_compare(true, true);
          pair.deduce_and_compare(true, false);
        }
      }
    }
    EXPECT_EQ(line_cache_stats(*cache).hits, states.size());
  }

  // A column of 300 cells: its outcomes go to the far log, which is given a
  // small reserve here so that it soon goes round and replaces its oldest
  // entries.
  SCOPED_TRACE("long column");
  line_cache_set_reserve_limit(size_t{1} << 20);
  const LineCachePtr cache = make_line_cache();
  line_cache_set_reserve_limit(0);
  MemoPair pair(ORIENT_COLUMN, "2 190 3", 300, *cache);
  const std::string first_state = pattern(300, 4, 4, 0);
  uint64_t states = 0;
  int after_turn = -1;  // states deduced since the log first went round
  for (int variant = 0; variant < 3 && after_turn < 50; ++variant) {
    for (int distance = 0; distance < 190 && after_turn < 50; ++distance) {
      for (int first = 4; first + distance < 294 && after_turn < 50; ++first) {
        pair.set_line(pattern(300, first, first + distance, variant));
        const bool full = states % 101 == 0 || after_turn >= 0;
        pair.deduce_and_compare(full, true);
        pair.deduce_and_compare(full, false);
        ++states;
        if (states == 1) {
          EXPECT_EQ(line_cache_stats(*cache).hits, 1u);
        }
        if (after_turn >= 0) {
          ++after_turn;
        } else if (line_cache_stats(*cache).far_turns > 0) {
          after_turn = 0;
        }
      }
    }
  }
  ASSERT_GE(after_turn, 0) << "the far log never went round";
  EXPECT_EQ(line_cache_stats(*cache).far_turns, 1u);
  EXPECT_EQ(line_cache_stats(*cache).hits, states);

  // The first state was the first entry the log replaced: deduced again, it
  // is built anew (no hit), stored again, and then replayed.
  const uint64_t hits = line_cache_stats(*cache).hits;
  pair.set_line(first_state);
  pair.deduce_and_compare(true, true);
  EXPECT_EQ(line_cache_stats(*cache).hits, hits);
  pair.deduce_and_compare(true, false);
  EXPECT_EQ(line_cache_stats(*cache).hits, hits + 1);
}

// A random line of `length` cells in the colours of `palette` ('#' black):
// its clues, in the form TestGrid takes, and its cells.
std::pair<std::string, std::string> random_line(std::mt19937& rng, int length, const std::string& palette) {
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::string cells;
  std::string clues;
  char last = '.';
  while (static_cast<int>(cells.size()) < length) {
    const int blanks = last != '.' && uniform(0, 2) == 0 ? 0 : uniform(1, 4);
    cells.append(static_cast<size_t>(std::min(blanks, length - static_cast<int>(cells.size()))), '.');
    if (blanks > 0) last = '.';
    const int room = length - static_cast<int>(cells.size());
    if (room == 0) break;
    char colour = palette[static_cast<size_t>(uniform(0, static_cast<int>(palette.size()) - 1))];
    if (colour == last) {
      cells += '.';
      last = '.';
      continue;
    }
    const int run = std::min(uniform(1, 9), room);
    cells.append(static_cast<size_t>(run), colour);
    clues +=
        (clues.empty() ? "" : " ") + (colour == '#' ? std::string() : std::string(1, colour)) + std::to_string(run);
    last = colour;
  }
  if (clues.empty()) clues = "0";
  return {clues, cells};
}

// A line deduced again once it holds more cells, among them every cell of
// its last build or not, and always every cell of its deduction at depth 0:
// each step gives what the same step gives without a memo, gap array for
// gap array, whether the build kept an arrangement of the last build or of
// the one at depth 0, or built it anew. The cells come from the line's own
// picture, with now and then one that is wrong, which no arrangement fits.
TEST(LineMemo, BuildsOnMoreCellsMatchDeductionsWithoutTheMemo) {
  struct WordsLine {
    int8_t orientation;
    int length;
    const char* palette;
  };
  std::mt19937 rng(20261221);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (const WordsLine& kind : {WordsLine{ORIENT_ROW, 75, "#A"}, WordsLine{ORIENT_COLUMN, 130, "#"},
                                WordsLine{ORIENT_ROW, 90, "#AB"}, WordsLine{ORIENT_COLUMN, 40, "AB"}}) {
    for (int round = 0; round < 40; ++round) {
      const auto [clues, truth] = random_line(rng, kind.length, kind.palette);
      SCOPED_TRACE("clues \"" + clues + "\" picture " + truth);
      const LineCachePtr cache = make_line_cache();
      MemoPair pair(kind.orientation, clues, kind.length, *cache, true);
      ASSERT_TRUE(pair.words());
      std::string known(static_cast<size_t>(kind.length), '?');
      for (size_t p = 0; p < known.size(); ++p) {
        if (uniform(0, 9) == 0) known[p] = truth[p];
      }
      pair.set_line(known);
      known = pair.deduce_at_depth_zero();
      for (int step = 0; step < 30 && known.find('?') != std::string::npos; ++step) {
        // One to three more cells, now and then a wrong one; every state is
        // new, so that the memo side builds each.
        bool wrong = false;
        for (int added = uniform(1, 3); added > 0 && known.find('?') != std::string::npos;) {
          const auto p = static_cast<size_t>(uniform(0, kind.length - 1));
          if (known[p] != '?') continue;
          const bool this_wrong = uniform(0, 40) == 0;
          known[p] = this_wrong ? (truth[p] == '.' ? kind.palette[0] : '.') : truth[p];
          wrong = wrong || this_wrong;
          --added;
        }
        SCOPED_TRACE("cells " + known);
        pair.set_line(known);
        const std::string after = pair.deduce_and_compare(false, true);
        if (wrong) break;
        // Go on from the cells the step set (the line then holds every cell
        // of its build) or from the cells before it.
        if (uniform(0, 2) != 0) known = after;
      }
    }
  }
}

}  // namespace
