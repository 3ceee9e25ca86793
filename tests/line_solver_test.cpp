// The line solver: leftmost and rightmost arrangements (gap arrays checked
// entry by entry), the line deduction (cells, status, crossing lines,
// journal), and a property test of all three against brute-force
// enumeration of every arrangement of short random lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "line/line_bits.h"
#include "line/line_cache.h"
#include "line/line_cells.h"
#include "line/line_solver.h"
#include "line_fixture.h"

using namespace kerol;

namespace {

using kerol_test::TestGrid;

constexpr int16_t GARBAGE = 0x5A5A;

std::vector<int16_t> gaps_of(const int16_t* gaps, int clue_count) {
  return std::vector<int16_t>(gaps, gaps + clue_count + 1);
}

// Fills entries 0 to n of a gap array with garbage, so that a builder must
// write every entry the line uses; the entries after them stay 0.
void fill_used_entries(int16_t* gaps, int clue_count) {
  std::fill(gaps, gaps + CLUE_SLOTS, int16_t{0});
  std::fill(gaps, gaps + clue_count + 1, GARBAGE);
}

// Runs one builder on the line of `grid`; nullopt for -1.
template <typename Builder>
std::optional<std::vector<int16_t>> build(Builder builder, TestGrid& grid, int8_t orientation, int index) {
  const LineRecord& line = grid.line(orientation, index);
  int16_t gaps[CLUE_SLOTS];
  fill_used_entries(gaps, line.clue_count);
  const int result = builder(line, grid.state, gaps);
  EXPECT_TRUE(result == 0 || result == -1) << result;
  if (result != 0) return std::nullopt;
  return gaps_of(gaps, line.clue_count);
}

using Gaps = std::optional<std::vector<int16_t>>;

// Every line case runs as a row and as a column.
constexpr int8_t BOTH_ORIENTATIONS[] = {ORIENT_ROW, ORIENT_COLUMN};

const char* orientation_name(int8_t orientation) { return orientation == ORIENT_ROW ? "row" : "column"; }

struct PlaceCase {
  const char* clues;
  const char* known;
  Gaps left;  // nullopt: no fitting arrangement
  Gaps right;
};

TEST(LinePlace, GapArraysOfTheTableCases) {
  const std::vector<PlaceCase> cases = {
      // No known cell: every free blank after (before) the clues.
      {"3", "??????????", std::vector<int16_t>{0, 7}, std::vector<int16_t>{7, 0}},
      {"3 1", "???????", std::vector<int16_t>{0, 0, 2}, std::vector<int16_t>{2, 0, 0}},
      {"2 r1 2", "????????", std::vector<int16_t>{0, 0, 0, 3}, std::vector<int16_t>{3, 0, 0, 0}},
      // A known black cell pulls the clue onto it (leftmost) or pushes it back onto it.
      {"3", "?????#????", std::vector<int16_t>{3, 4}, std::vector<int16_t>{5, 2}},
      // A blank inside the clue moves it past the blank; it is in front of the latest place.
      {"3", "?.????????", std::vector<int16_t>{2, 5}, std::vector<int16_t>{7, 0}},
      // Black on 6 does not match the red clue: the black clue is pulled onto it.
      {"2 r1", "??????#?", std::vector<int16_t>{5, 0, 0}, std::vector<int16_t>{5, 0, 0}},
      // The separator check pulls the first clue itself; the stretch check pushes it back.
      {"1 1", "?#???", std::vector<int16_t>{1, 0, 1}, std::vector<int16_t>{1, 1, 0}},
      // Slack 0: only the packed arrangement, and any move fails.
      {"2 1", "????", std::vector<int16_t>{0, 0, 0}, std::vector<int16_t>{0, 0, 0}},
      {"2 1", "##.#", std::vector<int16_t>{0, 0, 0}, std::vector<int16_t>{0, 0, 0}},
      {"2 1", "?.??", std::nullopt, std::nullopt},
      {"2 1", "??#?", std::nullopt, std::nullopt},
      {"b2 1 b2", "?????", std::vector<int16_t>{0, 0, 0, 0}, std::vector<int16_t>{0, 0, 0, 0}},
      // A colour that no clue has, and a colour met in front of every clue of it.
      {"1", "r??", std::nullopt, std::nullopt},
      {"2", "??r??", std::nullopt, std::nullopt},
      {"r1 2", "#????", std::nullopt, std::nullopt},
      // Runs of different colours may touch: a red cell in front of the black
      // clue fits nothing; one on 3 pulls the red clue, the black one stays.
      {"2 r1", "r???????", std::nullopt, std::nullopt},
      {"2 r1", "???r????", std::vector<int16_t>{0, 1, 4}, std::vector<int16_t>{1, 0, 4}},
      {"r1 2 r1", "???r????", std::vector<int16_t>{0, 0, 0, 4}, std::vector<int16_t>{3, 1, 0, 0}},
      // Every cell known and fitting.
      {"1 r2", ".#.rr", std::vector<int16_t>{1, 1, 0}, std::vector<int16_t>{1, 1, 0}},
  };
  for (const int8_t orientation : BOTH_ORIENTATIONS) {
    for (const PlaceCase& c : cases) {
      SCOPED_TRACE(std::string(orientation_name(orientation)) + " clues \"" + c.clues + "\" cells " + c.known);
      TestGrid grid = TestGrid::embedded(orientation, c.clues, c.known);
      EXPECT_EQ(build(place_leftmost, grid, orientation, 1), c.left);
      EXPECT_EQ(build(place_rightmost, grid, orientation, 1), c.right);
    }
  }
}

TEST(LinePlace, BuildersReadOnlyTheirLineAndWriteOnlyTheGaps) {
  // The neighbouring rows hold cells that would contradict the clue if read.
  TestGrid grid({"1", "3", "1"}, std::vector<std::string>(6, "1"), {"rr.rr.", "??#???", "r.rr.r"});
  const std::vector<int8_t> before = grid.cells();
  const LineRecord& line = grid.line(ORIENT_ROW, 1);
  LineGaps& gaps = grid.gaps(ORIENT_ROW, 1);
  ASSERT_EQ(place_leftmost(line, grid.state, gaps.left_gaps), 0);
  EXPECT_EQ(gaps_of(gaps.left_gaps, 1), (std::vector<int16_t>{0, 3}));
  ASSERT_EQ(place_rightmost(line, grid.state, gaps.right_gaps), 0);
  EXPECT_EQ(gaps_of(gaps.right_gaps, 1), (std::vector<int16_t>{2, 1}));
  EXPECT_EQ(grid.cells(), before);
}

TEST(LinePlace, BuildersClearEveryGapEntry) {
  for (const char* known : {"??????", "?#?.?#"}) {
    SCOPED_TRACE(known);
    TestGrid grid = TestGrid::single_row("2 1", known);
    const LineRecord& line = grid.line(ORIENT_ROW, 0);
    for (auto builder : {place_leftmost, place_rightmost}) {
      int16_t gaps[CLUE_SLOTS];
      std::fill(std::begin(gaps), std::end(gaps), GARBAGE);
      ASSERT_EQ(builder(line, grid.state, gaps), 0);
      EXPECT_TRUE(std::all_of(gaps + 3, gaps + CLUE_SLOTS, [](int16_t v) { return v == 0; }));
    }
  }
}

// ---------------------------------------------------------------------------
// Line deduction.

struct DeduceCase {
  const char* clues;
  const char* known;
  int result;
  const char* after;  // the line afterwards
  int8_t status;      // the line's status afterwards
};

// Deduces the line of each case as row 1 and as column 1 of a small grid whose
// lines are all LINE_PARTIAL, and checks the line's cells and status, the
// crossing lines, known_cells and the neighbour counts.
void check_deductions(const std::vector<DeduceCase>& cases) {
  for (const int8_t orientation : BOTH_ORIENTATIONS) {
    const int8_t crossing = orientation == ORIENT_ROW ? ORIENT_COLUMN : ORIENT_ROW;
    for (const DeduceCase& c : cases) {
      SCOPED_TRACE(std::string(orientation_name(orientation)) + " clues \"" + c.clues + "\" cells " + c.known);
      TestGrid grid = TestGrid::embedded(orientation, c.clues, c.known);
      grid.set_all_status(LINE_PARTIAL);
      const int length = static_cast<int>(std::string(c.known).size());
      const int known_before = grid.state.known_cells;

      EXPECT_EQ(deduce_line(grid.table(), grid.position(orientation, 1), grid.state), c.result);
      EXPECT_EQ(grid.line_text(orientation, 1), c.after);
      EXPECT_EQ(grid.status(orientation, 1), c.status);

      int newly_set = 0;
      for (int p = 0; p < length; ++p) {
        const bool set_here = c.known[p] == '?' && c.after[p] != '?';
        newly_set += set_here ? 1 : 0;
        EXPECT_EQ(grid.status(crossing, p), set_here ? LINE_PENDING : LINE_PARTIAL) << "crossing line " << p;
      }
      // The lines on either side of ours do not cross it.
      EXPECT_EQ(grid.status(orientation, 0), LINE_PARTIAL);
      EXPECT_EQ(grid.status(orientation, 2), LINE_PARTIAL);
      EXPECT_EQ(grid.state.known_cells, known_before + newly_set);
      EXPECT_EQ(grid.neighbour_counts(),
                kerol_test::neighbour_counts_for(grid.cells(), grid.state.width, grid.state.height));
      EXPECT_EQ(grid.derived_fault(), "");
      // The pending set follows the statuses.
      int first = -1;
      for (int p = 0; p < grid.line_count() && first < 0; ++p) {
        if (grid.state.line_status[p] == LINE_PENDING) first = p;
      }
      EXPECT_EQ(first_pending_line(grid.state, grid.line_count()), first);
    }
  }
}

TEST(LineDeduce, TableCases) {
  check_deductions({
      // Blanks 3 ... 6 lie behind the clue in one arrangement, in front of it in the other.
      {"3", "??????????", 0, "??????????", LINE_PARTIAL},
      {"8", "??????????", 0, "??######??", LINE_PARTIAL},
      {"3", "?????#????", 0, "...??#??..", LINE_PARTIAL},
      {"3", "?##??", 0, "?##?.", LINE_PARTIAL},
      {"2 r2", "?????", 0, "?#?r?", LINE_PARTIAL},
      // Position 2 is the separator in one arrangement and inside the first clue in the other.
      {"2 2", "??????", 0, "?#??#?", LINE_PARTIAL},
      // Equal values under different labels force nothing.
      {"r1 1 r1", "?????", 0, "?????", LINE_PARTIAL},
      // Slack 0 without separators: every position agrees.
      {"b2 1 b2", "?????", 0, "bb#bb", LINE_COMPLETE},
      {"2 r1 A2", "?????", 0, "##rAA", LINE_COMPLETE},
      // Every cell known and fitting: nothing set, no crossing line marked.
      {"2", "..##.", 0, "..##.", LINE_COMPLETE},
      // No fitting arrangement: no cell changed.
      {"2", "#.#??", DEDUCE_LEFTMOST_FAILED, "#.#??", LINE_CONTRADICTION},
      {"1 r2", "??.?.", DEDUCE_LEFTMOST_FAILED, "??.?.", LINE_CONTRADICTION},
      {"1", "r??", DEDUCE_LEFTMOST_FAILED, "r??", LINE_CONTRADICTION},
  });
}

// A separator cell that both arrangements put after the same clue carries
// the same run label in both and is forced blank.
TEST(LineDeduce, AgreedSeparatorCellsAreSet) {
  check_deductions({
      {"1 1", "?#???", 0, ".#.??", LINE_PARTIAL},
      {"2 1", "????", 0, "##.#", LINE_COMPLETE},
      {"2 1", "#???", 0, "##.#", LINE_COMPLETE},
      {"3 1", "?????", 0, "###.#", LINE_COMPLETE},
      {"r1 r1 2", "?????", 0, "r.r##", LINE_COMPLETE},
  });
}

// Lines of the greatest length, 300 cells: the builders and the deduction
// must stay inside the line at both of its ends.
TEST(LineDeduce, LongestLines) {
  const std::string unknown(300, '?');
  std::string last_black = unknown;
  last_black[299] = '#';
  std::string ones;
  for (int i = 0; i < 150; ++i) ones += i == 0 ? "1" : " 1";
  struct Case {
    std::string clues;
    std::string known;
    std::vector<int16_t> left, right;
    std::string after;
    int8_t status;
  };
  std::vector<int16_t> ones_left(151, 0), ones_right(151, 0);
  ones_left[150] = 1;
  ones_right[0] = 1;
  const std::vector<Case> cases = {
      {"1", last_black, {299, 0}, {299, 0}, std::string(299, '.') + "#", LINE_COMPLETE},
      {"300", unknown, {0, 0}, {0, 0}, std::string(300, '#'), LINE_COMPLETE},
      {"r299", unknown, {0, 1}, {1, 0}, "?" + std::string(298, 'r') + "?", LINE_PARTIAL},
      {ones, unknown, ones_left, ones_right, unknown, LINE_PARTIAL},
  };
  for (const int8_t orientation : BOTH_ORIENTATIONS) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(orientation_name(orientation)) + " clues " + c.clues.substr(0, 10));
      TestGrid grid = TestGrid::embedded(orientation, c.clues, c.known);
      EXPECT_EQ(build(place_leftmost, grid, orientation, 1), c.left);
      EXPECT_EQ(build(place_rightmost, grid, orientation, 1), c.right);
      EXPECT_EQ(deduce_line(grid.table(), grid.position(orientation, 1), grid.state), DEDUCE_OK);
      EXPECT_EQ(grid.line_text(orientation, 1), c.after);
      EXPECT_EQ(grid.status(orientation, 1), c.status);
      EXPECT_EQ(grid.derived_fault(), "");
    }
  }
}

TEST(LineDeduce, AnyCrossingStatusBecomesPendingAndTheLineItselfNever) {
  TestGrid grid = TestGrid::single_row("3 r2", "?????");
  const int8_t statuses[5] = {LINE_PARTIAL, LINE_COMPLETE, LINE_CONTRADICTION, LINE_PENDING, LINE_COMPLETE};
  for (int x = 0; x < 5; ++x) grid.status(ORIENT_COLUMN, x) = statuses[x];
  grid.status(ORIENT_ROW, 0) = LINE_PENDING;
  sync_pending_lines(grid.state, grid.line_count());
  ASSERT_EQ(deduce_line(grid.table(), grid.position(ORIENT_ROW, 0), grid.state), 0);
  EXPECT_EQ(grid.line_text(ORIENT_ROW, 0), "###rr");
  EXPECT_EQ(grid.status(ORIENT_ROW, 0), LINE_COMPLETE);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(grid.status(ORIENT_COLUMN, x), LINE_PENDING) << x;
  EXPECT_GE(first_pending_line(grid.state, grid.line_count()), 0);
  // Deducing again finds nothing new and marks no crossing line.
  grid.set_all_status(LINE_PARTIAL);
  ASSERT_EQ(deduce_line(grid.table(), grid.position(ORIENT_ROW, 0), grid.state), 0);
  EXPECT_EQ(grid.status(ORIENT_ROW, 0), LINE_COMPLETE);
  EXPECT_EQ(first_pending_line(grid.state, grid.line_count()), -1);
}

TEST(LineDeduce, CellsAreJournalledOnlyAboveDepthZero) {
  for (int32_t level : {0, 1, 3}) {
    SCOPED_TRACE(level);
    TestGrid grid = TestGrid::embedded(ORIENT_COLUMN, "8", "??????????");
    std::vector<int32_t> stack(static_cast<size_t>(grid.state.total_cells), -1);
    grid.state.journal.journal_cells = stack.data();
    grid.state.current_level = level;
    ASSERT_EQ(deduce_line(grid.table(), grid.position(ORIENT_COLUMN, 1), grid.state), 0);
    if (level == 0) {
      EXPECT_EQ(grid.state.journal.journal_top, 0);
      for (int32_t count : grid.state.journal.journal_counts) EXPECT_EQ(count, 0);
      continue;
    }
    // Column 1 of a 3-wide grid, positions 2 to 7: cells 1 + 3p, each once.
    std::vector<int32_t> expected;
    for (int p = 2; p <= 7; ++p) expected.push_back(1 + 3 * p);
    ASSERT_EQ(grid.state.journal.journal_top, 6);
    EXPECT_EQ(std::vector<int32_t>(stack.begin(), stack.begin() + 6), expected);
    for (int d = 0; d <= MAX_LEVEL; ++d) EXPECT_EQ(grid.state.journal.journal_counts[d], d == level ? 6 : 0) << d;
    // Deducing again sets nothing and pushes nothing.
    ASSERT_EQ(deduce_line(grid.table(), grid.position(ORIENT_COLUMN, 1), grid.state), 0);
    EXPECT_EQ(grid.state.journal.journal_top, 6);
  }
}

TEST(LineDeduce, FailedLeftmostChangesNoCellAndKeepsRightGaps) {
  TestGrid grid = TestGrid::single_row("2", "??#??");
  const LineGaps& gaps = grid.gaps(ORIENT_ROW, 0);
  ASSERT_EQ(deduce_line(grid.table(), grid.position(ORIENT_ROW, 0), grid.state), 0);
  const std::vector<int16_t> right = gaps_of(gaps.right_gaps, 1);
  EXPECT_EQ(right, (std::vector<int16_t>{2, 1}));
  grid.set(4, 0, CELL_BLACK);  // now no arrangement fits: # at 2 and at 4
  ++grid.state.known_cells;
  const std::vector<int8_t> before = grid.cells();
  const int known_before = grid.state.known_cells;
  grid.set_all_status(LINE_PARTIAL);
  EXPECT_EQ(deduce_line(grid.table(), grid.position(ORIENT_ROW, 0), grid.state), DEDUCE_LEFTMOST_FAILED);
  EXPECT_EQ(grid.status(ORIENT_ROW, 0), LINE_CONTRADICTION);
  EXPECT_EQ(grid.cells(), before);
  EXPECT_EQ(grid.state.known_cells, known_before);
  EXPECT_EQ(gaps_of(gaps.right_gaps, 1), right);
  EXPECT_EQ(first_pending_line(grid.state, grid.line_count()), -1);
}

// ---------------------------------------------------------------------------
// Property test against brute force.

// Random lines have at most this many cells and clues.
constexpr int MAX_RANDOM_LENGTH = 14;
constexpr int MAX_RANDOM_CLUES = 7;

// One arrangement, in fixed-size storage: the enumeration makes thousands.
struct Arrangement {
  std::array<int, MAX_RANDOM_CLUES> starts;      // clue starts
  std::array<int8_t, MAX_RANDOM_LENGTH> values;  // cell values
  std::array<int8_t, MAX_RANDOM_LENGTH> labels;  // run labels: i + 1 in clue i,
                                                 // -(j + 1) in a blank before clue j
};

// Every arrangement of `clues` in a line of `length` cells, by recursion over
// clue starts (independent of the gap encoding): clue i may start anywhere
// from the end of clue i - 1, plus one cell when the two have the same colour.
void enumerate(const std::vector<Clue>& clues, int length, size_t i, int from, std::vector<int>& starts,
               std::vector<Arrangement>& out) {
  if (i == clues.size()) {
    Arrangement a{};
    std::copy(starts.begin(), starts.end(), a.starts.begin());
    size_t next = 0;  // clues lying wholly in front of p
    for (int p = 0; p < length; ++p) {
      while (next < clues.size() && starts[next] + clues[next].length <= p) ++next;
      if (next < clues.size() && starts[next] <= p) {
        a.values[static_cast<size_t>(p)] = clues[next].color;
        a.labels[static_cast<size_t>(p)] = static_cast<int8_t>(next + 1);
      } else {
        a.values[static_cast<size_t>(p)] = CELL_BLANK;
        a.labels[static_cast<size_t>(p)] = static_cast<int8_t>(-static_cast<int>(next + 1));
      }
    }
    out.push_back(a);
    return;
  }
  int rest = 0;  // cells the later clues need at least, their separators included
  for (size_t t = i + 1; t < clues.size(); ++t)
    rest += clues[t].length + (clues[t].color == clues[t - 1].color ? 1 : 0);
  for (int s = from; s + clues[i].length + rest <= length; ++s) {
    starts.push_back(s);
    const int end = s + clues[i].length;
    const int next_from = i + 1 < clues.size() && clues[i + 1].color == clues[i].color ? end + 1 : end;
    enumerate(clues, length, i + 1, next_from, starts, out);
    starts.pop_back();
  }
}

bool fits(const Arrangement& a, const std::string& known) {
  for (size_t p = 0; p < known.size(); ++p) {
    const int8_t code = kerol_test::cell_code(known[p]);
    if (code != CELL_UNKNOWN && code != a.values[p]) return false;
  }
  return true;
}

// Clue starts S(i) read from a gap array: S(i) = sum over t < i of (span + g) + g[i].
std::vector<int> starts_of(const LineRecord& line, const int16_t* g) {
  std::vector<int> starts;
  int stretch = 0;
  for (int i = 0; i < line.clue_count; ++i) {
    starts.push_back(stretch + g[i]);
    stretch += g[i] + line.clues[i].span;
  }
  return starts;
}

int gap_sum(const int16_t* g, int n) {
  int sum = 0;
  for (int i = 0; i <= n; ++i) sum += g[i];
  return sum;
}

bool all_non_negative(const int16_t* g, int n) {
  return std::all_of(g, g + n + 1, [](int16_t v) { return v >= 0; });
}

const char PALETTE[4] = {'#', 'r', 'b', 'A'};

struct RandomLine {
  std::string clues;
  std::vector<Clue> parsed;
  std::string known;
};

// A random line; `all` receives every arrangement of its clues.
RandomLine random_line(std::mt19937& rng, std::vector<Arrangement>& all) {
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  RandomLine r;
  const int length = uniform(1, MAX_RANDOM_LENGTH);
  const int colours = uniform(1, 4);
  for (;;) {
    const int n = uniform(1, std::min(MAX_RANDOM_CLUES, length));
    const int max_length = std::max(1, length / n);
    r.clues.clear();
    r.parsed.clear();
    for (int i = 0; i < n; ++i) {
      const char colour = PALETTE[uniform(0, colours - 1)];
      const int run = uniform(1, max_length);
      if (!r.clues.empty()) r.clues += ' ';
      if (colour != '#') r.clues += colour;
      r.clues += std::to_string(run);
    }
    r.parsed = kerol_test::parse_clues(r.clues);
    int spans = 0;
    for (size_t i = 0; i < r.parsed.size(); ++i) {
      spans += r.parsed[i].length + (i + 1 < r.parsed.size() && r.parsed[i + 1].color == r.parsed[i].color ? 1 : 0);
    }
    if (spans <= length) break;
  }
  std::vector<int> starts;
  all.clear();
  enumerate(r.parsed, length, 0, 0, starts, all);
  const Arrangement& pick = all[static_cast<size_t>(uniform(0, static_cast<int>(all.size()) - 1))];
  const int reveal = uniform(0, 10) * uniform(0, 10);  // per cent of cells known, mostly few
  // 0: from an arrangement, 1: random, 2: an arrangement with one wrong cell.
  const int mode = std::max(0, uniform(-1, 2));
  r.known.assign(static_cast<size_t>(length), '?');
  for (int p = 0; p < length; ++p) {
    if (uniform(1, 100) > reveal) continue;
    if (mode == 1) {
      const int choice = uniform(0, colours + 1);  // blank, the clue colours, rarely a foreign one
      r.known[static_cast<size_t>(p)] = choice == 0 ? '.' : choice <= colours ? PALETTE[choice - 1] : 'z';
    } else {
      r.known[static_cast<size_t>(p)] = kerol_test::cell_char(pick.values[static_cast<size_t>(p)]);
    }
  }
  if (mode == 2) {
    const size_t p = static_cast<size_t>(uniform(0, length - 1));
    const char options[2] = {'.', PALETTE[uniform(0, colours - 1)]};
    const char wrong = options[0] == kerol_test::cell_char(pick.values[p]) ? options[1] : options[0];
    r.known[p] = wrong;
  }
  return r;
}

// One random line with every arrangement that fits its known cells.
struct BruteForce {
  RandomLine line;
  std::vector<Arrangement> all;
  std::vector<const Arrangement*> fitting;
};

constexpr int PROPERTY_ROUNDS = 2000;
constexpr unsigned PROPERTY_SEED = 20240611;

// Calls `check(case, orientation, round)` for PROPERTY_ROUNDS random lines,
// placed as a row and as a column in turn; stops at the first round that
// failed.
template <typename Check>
void for_each_random_line(Check check) {
  std::mt19937 rng(PROPERTY_SEED);
  for (int round = 0; round < PROPERTY_ROUNDS; ++round) {
    BruteForce b;
    b.line = random_line(rng, b.all);
    for (const Arrangement& a : b.all) {
      if (fits(a, b.line.known)) b.fitting.push_back(&a);
    }
    SCOPED_TRACE("clues \"" + b.line.clues + "\" cells " + b.line.known);
    check(b, round % 2 == 0 ? ORIENT_ROW : ORIENT_COLUMN, round);
    if (::testing::Test::HasFailure()) return;  // one reported line is enough
  }
}

TEST(LineProperty, BuildersMatchBruteForce) {
  int with_fit = 0, without_fit = 0, single_fit = 0;
  for_each_random_line([&](const BruteForce& b, int8_t orientation, int) {
    const int n = static_cast<int>(b.line.parsed.size());
    TestGrid grid = TestGrid::embedded(orientation, b.line.clues, b.line.known);
    const LineRecord& line = grid.line(orientation, 1);
    int16_t left[CLUE_SLOTS];
    int16_t right[CLUE_SLOTS];
    fill_used_entries(left, n);
    fill_used_entries(right, n);
    const int left_result = place_leftmost(line, grid.state, left);
    const int right_result = place_rightmost(line, grid.state, right);
    if (b.fitting.empty()) {
      ++without_fit;
      EXPECT_EQ(left_result, -1);
      EXPECT_EQ(right_result, -1);
      return;
    }
    ++with_fit;
    single_fit += b.fitting.size() == 1 ? 1 : 0;
    std::vector<int> lowest(b.fitting[0]->starts.begin(), b.fitting[0]->starts.begin() + n);
    std::vector<int> highest = lowest;
    for (const Arrangement* a : b.fitting) {
      for (size_t i = 0; i < lowest.size(); ++i) {
        lowest[i] = std::min(lowest[i], a->starts[i]);
        highest[i] = std::max(highest[i], a->starts[i]);
      }
    }
    ASSERT_EQ(left_result, 0);
    EXPECT_TRUE(all_non_negative(left, n));
    EXPECT_EQ(gap_sum(left, n), line.slack);
    EXPECT_EQ(starts_of(line, left), lowest);
    ASSERT_EQ(right_result, 0);
    EXPECT_TRUE(all_non_negative(right, n));
    EXPECT_EQ(gap_sum(right, n), line.slack);
    EXPECT_EQ(starts_of(line, right), highest);
  });
  // The generator reaches every kind of line.
  EXPECT_GT(without_fit, 300);
  EXPECT_GT(single_fit, 300);
  EXPECT_GT(with_fit - single_fit, 400);
}

// The deduction sets exactly the unknown cells whose run label is the same
// in every fitting arrangement, to that label's value; so every cell it sets
// is sound, and a line with one fitting arrangement comes out complete. Every
// other pair of rounds runs inside a trial (depth 1, some with the memo of
// deductions that the driver turns on there): the cells set are journalled,
// an undo restores the line, and deducing it again does the same once more.
TEST(LineProperty, DeductionMatchesBruteForce) {
  for_each_random_line([&](const BruteForce& b, int8_t orientation, int round) {
    const std::string& known = b.line.known;
    TestGrid grid = TestGrid::embedded(orientation, b.line.clues, known);
    const int8_t& status = grid.status(orientation, 1);
    const std::vector<int8_t> cells_before = grid.cells();
    const std::vector<uint8_t> neighbours_before = grid.neighbour_counts();
    const int known_before = grid.state.known_cells;

    std::string expected = known;
    for (size_t p = 0; p < known.size() && !b.fitting.empty(); ++p) {
      const int label = b.fitting[0]->labels[p];
      const bool constant =
          std::all_of(b.fitting.begin(), b.fitting.end(), [&](const Arrangement* a) { return a->labels[p] == label; });
      if (constant && known[p] == '?') expected[p] = kerol_test::cell_char(b.fitting[0]->values[p]);
    }
    int newly_set = 0;
    for (size_t p = 0; p < known.size(); ++p) newly_set += expected[p] != known[p] ? 1 : 0;

    auto deduce_and_check = [&] {
      grid.set_all_status(LINE_PARTIAL);
      const int result = deduce_line(grid.table(), grid.position(orientation, 1), grid.state);
      EXPECT_EQ(grid.line_text(orientation, 1), expected);
      EXPECT_EQ(grid.state.known_cells, known_before + newly_set);
      EXPECT_EQ(grid.neighbour_counts(),
                kerol_test::neighbour_counts_for(grid.cells(), grid.state.width, grid.state.height));
      EXPECT_EQ(grid.derived_fault(), "");
      if (b.fitting.empty()) {
        EXPECT_EQ(result, DEDUCE_LEFTMOST_FAILED);
        EXPECT_EQ(status, LINE_CONTRADICTION);
      } else {
        EXPECT_EQ(result, DEDUCE_OK);
        EXPECT_EQ(status, b.fitting.size() == 1 ? LINE_COMPLETE : LINE_PARTIAL);
        if (b.fitting.size() == 1) {
          EXPECT_EQ(expected.find('?'), std::string::npos);
        }
      }
    };

    if (round % 4 < 2) {
      deduce_and_check();
      return;
    }
    std::vector<int32_t> stack(static_cast<size_t>(grid.state.total_cells), -1);
    grid.state.journal = ChangeJournal{0, stack.data(), {}};
    // Each round that uses the memo has one of its own (every round has a
    // table of its own); creating one costs more than a deduction, so only
    // some rounds use it.
    const LineCachePtr memo = round % 8 == 7 ? make_line_cache() : nullptr;
    grid.state.memo = memo.get();
    grid.state.current_level = 1;
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "built" : "again after an undo");
      deduce_and_check();
      EXPECT_EQ(grid.state.journal.journal_top, newly_set);
      EXPECT_EQ(grid.state.journal.journal_counts[1], newly_set);
      for (int e = 0; e < grid.state.journal.journal_top; ++e) {
        EXPECT_EQ(cells_before[static_cast<size_t>(stack[static_cast<size_t>(e)])], CELL_UNKNOWN);
      }
      journal_undo_level(grid.state);
      EXPECT_EQ(grid.derived_fault(), "");
      EXPECT_EQ(grid.cells(), cells_before);
      EXPECT_EQ(grid.neighbour_counts(), neighbours_before);
      EXPECT_EQ(grid.state.known_cells, known_before);
    }
    if (memo != nullptr) {
      EXPECT_EQ(line_cache_stats(*memo).hits, 1u);  // the second pass was replayed
    }
  });
}

// The builders on bit masks against the builders on cell codes, on random
// lines of one colour and of several, up to the longest (several mask
// words): the same result and, when an arrangement fits, the same gap
// arrays. The cells are revealed from a random arrangement, some changed, or
// drawn at random, sometimes with a cell of a colour no clue has, which no
// arrangement fits.
TEST(LineProperty, BitBuildersMatchCellBuilders) {
  std::mt19937 rng(PROPERTY_SEED + 1);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // The palettes of the rounds: one colour, a few, or many (whose masks
  // are filled run by run); 'z' is no clue's.
  const std::string palettes[] = {"#",    "r",       "#r",          "#rg",
                                  "rgbc", "#rgbcde", "abcdefghijk", "#abcdefghijklmnopqrstuvwxy"};
  constexpr int PALETTES = sizeof palettes / sizeof palettes[0];
  int fitting = 0, failing = 0, foreign = 0, several = 0;
  for (int round = 0; round < 1000 * PALETTES; ++round) {
    const int length = uniform(1, round % 4 == 0 ? MAX_LINES : 130);
    const std::string& palette = palettes[round % PALETTES];
    auto pick = [&] { return palette[static_cast<size_t>(uniform(0, static_cast<int>(palette.size()) - 1))]; };
    const int wanted = uniform(1, std::max(1, std::min(length / 2 + 1, uniform(1, 40))));
    // Clue colours and lengths that fit (a blank parts two runs of one
    // colour only), then the slack spread over the n + 1 gaps.
    std::vector<char> colours;
    std::vector<int> runs;
    int used = 0;
    for (int i = 0; i < wanted; ++i) {
      const char colour = pick();
      const int separator = i > 0 && colours.back() == colour ? 1 : 0;
      if (used + separator + 1 > length) break;
      used += separator + 1;
      colours.push_back(colour);
      runs.push_back(1);
    }
    const int n = static_cast<int>(runs.size());
    int slack = length - used;
    for (int& run : runs) {
      const int extra = uniform(0, std::min(slack, uniform(0, 12)));
      run += extra;
      slack -= extra;
    }
    std::vector<int> gaps(static_cast<size_t>(n + 1), 0);
    for (int t = 0; t < slack; ++t) ++gaps[static_cast<size_t>(uniform(0, n))];
    std::string truth;
    std::string clues;
    for (int i = 0; i < n; ++i) {
      const char colour = colours[static_cast<size_t>(i)];
      const bool separator = i > 0 && colours[static_cast<size_t>(i - 1)] == colour;
      truth += std::string(static_cast<size_t>(gaps[static_cast<size_t>(i)] + (separator ? 1 : 0)), '.');
      truth += std::string(static_cast<size_t>(runs[static_cast<size_t>(i)]), colour);
      clues += (i > 0 ? " " : "") + std::string(colour == '#' ? "" : std::string(1, colour)) +
               std::to_string(runs[static_cast<size_t>(i)]);
    }
    truth += std::string(static_cast<size_t>(gaps[static_cast<size_t>(n)]), '.');
    ASSERT_EQ(static_cast<int>(truth.size()), length);
    const int reveal = uniform(0, 10) * uniform(0, 10);
    const int mode = uniform(0, 3);  // 0, 1: the arrangement; 2: changed cells; 3: random cells
    std::string known(static_cast<size_t>(length), '?');
    for (size_t p = 0; p < known.size(); ++p) {
      if (uniform(1, 100) > reveal) continue;
      if (mode == 3) {
        known[p] = uniform(0, 1) == 0 ? '.' : pick();
      } else if (mode == 2 && uniform(0, 30) == 0) {
        known[p] = truth[p] == '.' || uniform(0, 1) == 0 ? pick() : '.';
      } else {
        known[p] = truth[p];
      }
    }
    if (uniform(0, 40) == 0) known[static_cast<size_t>(uniform(0, length - 1))] = 'z';
    SCOPED_TRACE("clues \"" + clues + "\" cells " + known);

    TestGrid grid = TestGrid::single_row(clues, known);
    const LineRecord& line = grid.line(ORIENT_ROW, 0);
    several += line.one_color == 0 ? 1 : 0;
    int8_t buffer[LINE_BUFFER];
    int cells_length;
    const int8_t* cells = line_cells(line, grid.state, buffer, &cells_length);
    int16_t left_cells[CLUE_SLOTS] = {};
    int16_t right_cells[CLUE_SLOTS] = {};
    int16_t left_bits[CLUE_SLOTS] = {};
    int16_t right_bits[CLUE_SLOTS] = {};
    const int left_expected = place_leftmost_on(line, cells, cells_length, left_cells);
    const int right_expected = place_rightmost_on(line, cells, cells_length, right_cells);
    LineMasks masks;
    const bool own_colours = line_masks(line, cells, cells_length, &masks);
    foreign += own_colours ? 0 : 1;
    const int left_result = own_colours ? place_leftmost_bits(line, masks, left_bits) : -1;
    const int right_result = own_colours ? place_rightmost_bits(line, masks, right_bits) : -1;
    ASSERT_EQ(left_result, left_expected);
    ASSERT_EQ(right_result, right_expected);
    if (left_expected != 0) {
      ++failing;
      continue;
    }
    ++fitting;
    ASSERT_EQ(gaps_of(left_bits, n), gaps_of(left_cells, n));
    ASSERT_EQ(gaps_of(right_bits, n), gaps_of(right_cells, n));
  }
  EXPECT_GT(fitting, 2000);
  EXPECT_GT(failing, 600);
  EXPECT_GT(foreign, 40);
  EXPECT_GT(several, 2500);
}

}  // namespace
