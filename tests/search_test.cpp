// The line sweep and the trial search: traces derived by hand, and unit work
// on puzzles loaded the way the driver loads them (reader, clue checks, line
// order, fresh grids), with the search's effects checked against counts
// recomputed from the grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "puzzle/puzzle_messages.h"
#include "line_fixture.h"
#include "puzzle/line_prep.h"
#include "puzzle/puzzle_model.h"
#include "puzzle/puzzle_reader.h"
#include "puzzle/run_options.h"
#include "search/sweep.h"
#include "search/trial.h"
#include "solve/solve_grids.h"
#include "support.h"

using namespace kerol;

namespace {

// ---------------------------------------------------------------------------
// Fixtures. Rows first, then ':' and the columns.

// 14 x 2. Every column holds one black cell (2 arrangements each), the
// second row "1 1 1 1 5" has 6 arrangements and the first row, five single
// cells with slack 5, has 252.
const char* const WIDE_STRIP = "1 1 1 1 1\n1 1 1 1 5\n:\n1\n1\n1\n1\n1\n1\n1\n1\n1\n1\n1\n1\n1\n1\n/\n";

// 3 x 4. The two full rows and the columns fix the third row as '?', ' ',
// '#', which its clue "2" cannot take: the leftmost arrangement fails there.
const char* const BROKEN_THIRD_ROW = "3\n3\n2\n1\n:\n2\n2 1\n4\n/\n";

// 3 x 4. After the first sweep cell (1, 1) is open with one known neighbour,
// fewer than any other open cell; its row uses only red, its column only
// black.
const char* const DISJOINT_COLOURS = "1\nr1\n1 1\nr1 1\n:\nr1 1 r1\n1\n2\n/\n";

// 6 x 2. Row 0 is "1 2 r1" (black twice, then red); column 4 is "r1 1".
const char* const ROW_WITH_REPEATED_BLACK = "1 2 r1\n1 2\n:\n1\n1\n1\n1\nr1 1\n1\n/\n";

// 6 x 3, two solutions, which differ only in columns 4 and 5 of rows 0 and 2:
//   ' r## r'   '#    r'   ' rr#r '
//   ' r##r '   '#    r'   ' rr# r'
const char* const TWO_SOLUTIONS = "r1 2 r1\n1 r1\nr2 1 r1\n:\n1\nr1 r1\n1 r1\n1 1\nr1\nr2\n/\n";

// 4 x 5 with two independent 2 x 2 knots: line logic leaves eight cells
// open, each knot can be filled either way, so four solutions.
const char* const TWO_KNOTS = "1\n2 1\n1\n1\n3\n:\n1 1\n2 1\n1 1\n1 1\n/\n";

// 6 x 5: the pass with limit 1 fixes one cell at depth 0, then stalls.
const char* const FIXES_THEN_STALLS = "1 1\n1 1\n3\n1 1\n2 2\n:\n1 1\n1 1\n1\n1 1\n2 1\n3\n/\n";

// ---------------------------------------------------------------------------
// A puzzle prepared as the driver prepares it, with grids of its own.

// The table and the colour names the last load filled.
LineRecord line_table[LINE_TABLE_SIZE];
ColorNames color_names;

struct Loaded {
  SolveState state{};
  SolveGrids grids;
  SearchStorage search;

  // Copies of the cell grid and of the bordered neighbour counts.
  std::vector<int8_t> cells() const { return std::vector<int8_t>(state.cells, state.cells + state.total_cells); }
  std::vector<uint8_t> counts() const {
    return std::vector<uint8_t>(state.neighbour_counts,
                                state.neighbour_counts + (state.width + 2) * (state.height + 2));
  }

  int index(int x, int y) const { return x + y * state.width; }
  int8_t at(int x, int y) const { return state.cells[index(x, y)]; }
  // Neighbour-count entry of cell (x, y); -1 and width / height reach the
  // border of the grid.
  uint8_t count_at(int x, int y) const { return state.neighbour_counts[(x + 1) + (y + 1) * (state.width + 2)]; }
  int row_slot(int y) const { return state.line_slot[y]; }
  int column_slot(int x) const { return state.line_slot[state.height + x]; }
  int lines() const { return state.width + state.height; }
};

void load(const std::string& text, Loaded& p) {
  std::memset(line_table, 0, sizeof line_table);
  std::string buffer = text;
  std::FILE* input = fmemopen(buffer.data(), buffer.size(), "r");
  ASSERT_NE(input, nullptr);
  int32_t line_counts[2] = {0, 0};
  const int read = read_puzzle(input, line_table, line_counts, color_names, silent_sink());
  std::fclose(input);
  ASSERT_EQ(read, 0);
  SolveState& s = p.state;
  s.height = static_cast<int16_t>(line_counts[ORIENT_ROW]);
  s.width = static_cast<int16_t>(line_counts[ORIENT_COLUMN]);
  s.total_cells = s.width * s.height;
  ASSERT_EQ(check_color_totals(line_table, s, silent_sink()), 0);
  ASSERT_EQ(prepare_lines(line_table, s, silent_sink()), 0);
  order_lines(line_table, s);
  // The grids as a run creates them: padded cells, the column mirror, the
  // neighbour counts with the picture's edge, the gap arrays, the line keys,
  // and a journal with room for every cell.
  p.grids.attach(s);
  choose_line_keys(s, line_table);
  p.grids.attach_journal(s);
  s.search = &p.search;
  s.message_out = stderr;  // the trace and the messages, as kerol writes them
  sync_pending_lines(s, p.lines());
}

void first_sweep(Loaded& p) { ASSERT_EQ(sweep_lines(line_table, p.state), 0); }

// The bordered neighbour counts that the grid implies: edge sides of picture
// cells plus every known orthogonal neighbour, border entries included.
std::vector<uint8_t> recounted(const Loaded& p) {
  const int w = p.state.width;
  const int h = p.state.height;
  std::vector<uint8_t> expected(static_cast<size_t>((w + 2) * (h + 2)), 0);
  auto known = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && p.at(x, y) != CELL_UNKNOWN; };
  for (int j = -1; j <= h; ++j) {
    for (int i = -1; i <= w; ++i) {
      int n = known(i + 1, j) + known(i - 1, j) + known(i, j + 1) + known(i, j - 1);
      if (i >= 0 && j >= 0 && i < w && j < h) n += (j == 0) + (j == h - 1) + (i == 0) + (i == w - 1);
      expected[static_cast<size_t>((i + 1) + (j + 1) * (w + 2))] = static_cast<uint8_t>(n);
    }
  }
  return expected;
}

int known_in_grid(const Loaded& p) {
  const std::vector<int8_t> cells = p.cells();
  return static_cast<int>(std::count_if(cells.begin(), cells.end(), [](int8_t c) { return c != CELL_UNKNOWN; }));
}

// Sets cell (x, y) by hand the way a deduction does: known count and the
// four neighbour entries.
void set_known(Loaded& p, int x, int y, int8_t value) {
  write_cell(p.state, p.index(x, y), x, y, value);
  ++p.state.known_cells;
  add_to_neighbours(p.state, p.index(x, y), +1);
}

void mark_all_lines(Loaded& p, int8_t status) {
  for (int position = 0; position < p.lines(); ++position) p.state.line_status[position] = status;
  sync_pending_lines(p.state, p.lines());
}

// The grid as the plain rendering prints it ('?' for open cells).
std::string plain(const Loaded& p) {
  std::string text;
  for (int y = 0; y < p.state.height; ++y) {
    for (int x = 0; x < p.state.width; ++x) {
      const int8_t c = p.at(x, y);
      text += c == CELL_UNKNOWN ? '?'
              : c == CELL_BLANK ? ' '
              : c == CELL_BLACK ? '#'
                                : static_cast<char>(c + LETTER_CODE_OFFSET);
    }
    text += '\n';
  }
  return text;
}

bool journal_empty(const Loaded& p) {
  if (p.state.journal.journal_top != 0) return false;
  for (int level = 0; level <= MAX_LEVEL; ++level) {
    if (p.state.journal.journal_counts[level] != 0) return false;
  }
  return true;
}

int8_t code_of(char glyph) {
  return glyph == ' '   ? CELL_BLANK
         : glyph == '#' ? CELL_BLACK
         : glyph == '?' ? CELL_UNKNOWN
                        : static_cast<int8_t>(glyph - LETTER_CODE_OFFSET);
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text)) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Every test here loads its puzzle into a table of its own.
class SearchFixture : public ::testing::Test {};

using Sweep = SearchFixture;
using Search = SearchFixture;

// ---------------------------------------------------------------------------
// Sweep

// The example of 4 rows and 5 columns. Arrangements: row 2 (b2 1 b2) and
// columns 1 and 3 (r1 1 b1 1) have one each; row 0 (r3), row 3 (3) and
// column 2 (r1 2) three; columns 0 and 4 (b1) four; row 1 (1 1) six. With
// equal lines kept in file order the table is r2 c1 c3 r0 r3 c2 c0 c4 r1.
// Row 2 fills 5 cells, columns 1 and 3 three each, then rows 0 and 3 three
// each, column 2 one, columns 0 and 4 one each; row 1, made pending by them,
// comes last and adds nothing.
TEST_F(Sweep, TraceOfTheSmallExampleFollowsTheTable) {
  const RunResult run = run_kerol({"-p", source_path("examples/small.txt")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "[step 1] LV0 duplex 0-2 hit=0/20 comb=1.000e+000\n"
            "[step 2] LV0 duplex 1-1 hit=5/20 comb=1.000e+000\n"
            "[step 3] LV0 duplex 1-3 hit=8/20 comb=1.000e+000\n"
            "[step 4] LV0 duplex 0-0 hit=11/20 comb=3.000e+000\n"
            "[step 5] LV0 duplex 0-3 hit=14/20 comb=3.000e+000\n"
            "[step 6] LV0 duplex 1-2 hit=17/20 comb=3.000e+000\n"
            "[step 7] LV0 duplex 1-0 hit=18/20 comb=4.000e+000\n"
            "[step 8] LV0 duplex 1-4 hit=19/20 comb=4.000e+000\n"
            "[step 9] LV0 duplex 0-1 hit=20/20 comb=6.000e+000\n");
}

// The 14 columns come first and deduce nothing; row 1 then blackens columns
// 9 to 12 of its own row, which makes those four columns pending again. They
// are taken before row 0, which has been pending since the start but stands
// after them, and each blanks its cell of row 0. Row 0 (252 arrangements)
// then finds nothing more.
TEST_F(Sweep, RepeatedLinesComeBeforeLaterPendingOnes) {
  const RunResult run = run_kerol({"-p", "-e", write_temp_file(WIDE_STRIP)});
  std::string expected;
  for (int x = 0; x < 14; ++x) {
    expected +=
        "[step " + std::to_string(x + 1) + "] LV0 duplex 1-" + std::to_string(x) + " hit=0/28 comb=2.000e+000\n";
  }
  expected += "[step 15] LV0 duplex 0-1 hit=0/28 comb=6.000e+000\n";
  for (int x = 9; x <= 12; ++x) {
    expected += "[step " + std::to_string(x + 7) + "] LV0 duplex 1-" + std::to_string(x) +
                " hit=" + std::to_string(x - 5) + "/28 comb=2.000e+000\n";
  }
  expected += "[step 20] LV0 duplex 0-0 hit=8/28 comb=2.520e+002\n";
  expected += "no answer\n";
  EXPECT_EQ(run.err, expected);
  EXPECT_EQ(run.status, 1);
}

TEST_F(Sweep, CombinationsAlwaysShowThreeExponentDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.000e+000"},         {3.0, "3.000e+000"},   {252.0, "2.520e+002"},  {1e10, "1.000e+010"},
      {123456789.0, "1.235e+008"}, {1e100, "1.000e+100"}, {1.5e-3, "1.500e-003"}, {1.7e308, "1.700e+308"},
  };
  for (const auto& c : cases) {
    char buffer[64];
    const int length = format_exponent3(buffer, sizeof buffer, c.value);
    EXPECT_STREQ(buffer, c.text) << c.value;
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.text))) << c.value;
  }
}

// Rows 0 and 1 (one arrangement each) fill six cells, column 1 (2 1) adds a
// blank and a black in rows 2 and 3, column 2 (4) two blacks; row 2 (2, two
// arrangements) then meets '?', ' ', '#' and its leftmost arrangement fails.
TEST_F(Sweep, ContradictionAtDepthZeroWritesTwoLines) {
  const std::string path = write_temp_file(BROKEN_THIRD_ROW);
  const std::string failure = sjis("data format error: 前詰めで矛盾発生\n[step 5] 横3 hit=10/12\n");

  const RunResult plain_run = run_kerol({path});
  EXPECT_EQ(plain_run.status, 1);
  EXPECT_EQ(plain_run.out, "");
  EXPECT_EQ(plain_run.err, failure);

  const RunResult traced = run_kerol({"-p", path});
  EXPECT_EQ(traced.status, 1);
  EXPECT_EQ(traced.err,
            "[step 1] LV0 duplex 0-0 hit=0/12 comb=1.000e+000\n"
            "[step 2] LV0 duplex 0-1 hit=3/12 comb=1.000e+000\n"
            "[step 3] LV0 duplex 1-1 hit=6/12 comb=1.000e+000\n"
            "[step 4] LV0 duplex 1-2 hit=8/12 comb=1.000e+000\n"
            "[step 5] LV0 duplex 0-2 hit=10/12 comb=2.000e+000\n" +
                failure);
}

// The step counters go on past 2^31 - 1: a run that starts just below the
// limit numbers its trace lines, its contradiction line and its counts on
// without a break.
TEST_F(Sweep, StepCountersPassTheSigned32BitLimit) {
  constexpr int64_t START = INT32_MAX - 2;
  Loaded p;
  ASSERT_NO_FATAL_FAILURE(load(DISJOINT_COLOURS, p));
  p.state.step_count = START;
  p.state.level_stats[0][0] = START;
  p.state.level_stats[0][1] = START;
  p.state.option_flags |= OPT_TRACE;
  testing::internal::CaptureStderr();
  ASSERT_NO_FATAL_FAILURE(first_sweep(p));
  ASSERT_LT(p.state.known_cells, p.state.total_cells);
  p.state.level_limit = 1;
  EXPECT_EQ(search_cells(line_table, p.state), 0);
  const std::vector<std::string> trace = lines_of(testing::internal::GetCapturedStderr());
  ASSERT_GT(trace.size(), 3u);
  int64_t duplex = 0;
  int64_t trials = 0;
  for (size_t i = 0; i < trace.size(); ++i) {
    const std::string expected_start = "[step " + std::to_string(START + 1 + static_cast<int64_t>(i)) + "] LV";
    EXPECT_EQ(trace[i].rfind(expected_start, 0), 0u) << trace[i];
    duplex += trace[i].find(" duplex ") != std::string::npos ? 1 : 0;
    trials += trace[i].find(" 2Dhypo ") != std::string::npos ? 1 : 0;
  }
  EXPECT_GT(trials, 0);
  EXPECT_EQ(p.state.step_count, START + static_cast<int64_t>(trace.size()));
  EXPECT_EQ(p.state.level_stats[0][0] + p.state.level_stats[1][0], START + duplex);
  EXPECT_EQ(p.state.level_stats[0][1] + p.state.level_stats[1][1], START + trials);

  Loaded broken;
  ASSERT_NO_FATAL_FAILURE(load(BROKEN_THIRD_ROW, broken));
  broken.state.step_count = INT32_MAX;
  testing::internal::CaptureStderr();
  EXPECT_EQ(sweep_lines(line_table, broken.state), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            sjis("data format error: 前詰めで矛盾発生\n[step 2147483652] 横3 hit=10/12\n"));
}

// The same failure inside a trial is silent; the cells the failing sweep set
// were recorded at the trial's depth and go back with one undo.
TEST_F(Sweep, FailureInsideATrialIsSilentAndJournalled) {
  for (int depth : {0, 1}) {
    SCOPED_TRACE(depth);
    Loaded p;
    ASSERT_NO_FATAL_FAILURE(load(BROKEN_THIRD_ROW, p));
    const std::vector<uint8_t> initial_counts = p.counts();
    p.state.current_level = depth;
    testing::internal::CaptureStderr();
    const int result = sweep_lines(line_table, p.state);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(err, depth == 0 ? sjis("data format error: 前詰めで矛盾発生\n[step 5] 横3 hit=10/12\n") : "");
    EXPECT_EQ(p.state.step_count, 5);
    EXPECT_EQ(p.state.level_stats[depth][0], 5);
    EXPECT_EQ(p.state.known_cells, 10);
    EXPECT_EQ(p.state.line_status[p.row_slot(2)], LINE_CONTRADICTION);
    if (depth == 0) {
      EXPECT_TRUE(journal_empty(p));
    } else {
      EXPECT_EQ(p.state.journal.journal_counts[1], 10);
      EXPECT_EQ(p.state.journal.journal_top, 10);
      journal_undo_level(p.state);
      EXPECT_EQ(p.state.known_cells, 0);
      EXPECT_EQ(known_in_grid(p), 0);
      EXPECT_EQ(p.counts(), initial_counts);
      EXPECT_TRUE(journal_empty(p));
    }
  }
}

TEST_F(Sweep, NothingPendingTakesNoStep) {
  Loaded p;
  ASSERT_NO_FATAL_FAILURE(load("r3\n1 1\nb2 1 b2\n3\n:\nb1\nr1 1 b1 1\nr1 2\nr1 1 b1 1\nb1\n/\n", p));
  mark_all_lines(p, LINE_PARTIAL);
  p.state.option_flags |= OPT_TRACE;
  testing::internal::CaptureStderr();
  EXPECT_EQ(sweep_lines(line_table, p.state), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(p.state.step_count, 0);
  EXPECT_EQ(p.state.level_stats[0][0], 0);
  EXPECT_EQ(p.state.known_cells, 0);

  // After a sweep to the fixed point a second one has nothing to do either.
  mark_all_lines(p, LINE_PENDING);
  p.state.option_flags = 0;
  ASSERT_NO_FATAL_FAILURE(first_sweep(p));
  const int64_t steps = p.state.step_count;
  const std::vector<int8_t> grid = p.cells();
  EXPECT_EQ(sweep_lines(line_table, p.state), 0);
  EXPECT_EQ(p.state.step_count, steps);
  EXPECT_EQ(p.state.level_stats[0][0], steps);
  EXPECT_EQ(p.cells(), grid);
}

// ---------------------------------------------------------------------------
// Search: one trial

// Row 1 "r1" and column 1 "1" share no colour, so blank is the only
// candidate: it is taken without a test, no sweep runs and no step is taken.
TEST_F(Search, NoSharedColourFixesBlankWithoutASweep) {
  Loaded p;
  ASSERT_NO_FATAL_FAILURE(load(DISJOINT_COLOURS, p));
  ASSERT_NO_FATAL_FAILURE(first_sweep(p));
  ASSERT_EQ(plain(p), "?? \n???\n# #\nr??\n");
  const int64_t steps = p.state.step_count;
  const int known = p.state.known_cells;
  mark_all_lines(p, LINE_PARTIAL);
  p.state.level_limit = 1;

  EXPECT_EQ(try_cell(line_table, p.state, p.index(1, 1)), 0);
  EXPECT_EQ(p.at(1, 1), CELL_BLANK);
  EXPECT_EQ(p.state.known_cells, known + 1);
  EXPECT_EQ(p.state.step_count, steps);
  EXPECT_EQ(p.state.level_stats[1][0], 0);
  EXPECT_EQ(p.counts(), recounted(p));
  EXPECT_EQ(kerol_test::derived_fault(p.state), "");
  EXPECT_EQ(p.state.line_status[p.row_slot(1)], LINE_PENDING);
  EXPECT_EQ(p.state.line_status[p.column_slot(1)], LINE_PENDING);
  EXPECT_EQ(p.state.line_status[p.row_slot(0)], LINE_PARTIAL);
  EXPECT_EQ(p.state.current_level, 0);
  EXPECT_TRUE(journal_empty(p));
}

// A search inside a trial (depth 1) takes the same cell first (fewest known
// neighbours): its trial runs no sweep (the next trace line is already the
// search's own sweep at depth 1), the fix is recorded at depth 1, and one undo
// at depth 1 takes back everything the search did.
TEST_F(Search, SearchInsideATrialRecordsItsFixAndSweeps) {
  Loaded p;
  ASSERT_NO_FATAL_FAILURE(load(DISJOINT_COLOURS, p));
  ASSERT_NO_FATAL_FAILURE(first_sweep(p));
  const std::vector<int8_t> grid = p.cells();
  const std::vector<uint8_t> counts = p.counts();
  const int known = p.state.known_cells;
  const int64_t step = p.state.step_count + 1;
  p.state.current_level = 1;
  p.state.level_limit = 2;
  p.state.option_flags |= OPT_TRACE;

  testing::internal::CaptureStderr();
  EXPECT_EQ(search_cells(line_table, p.state), 0);
  const std::vector<std::string> trace = lines_of(testing::internal::GetCapturedStderr());
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[0], "[step " + std::to_string(step) + "] LV1 2Dhypo 1:1 hit=" + std::to_string(known) + "/12 ar=1");
  EXPECT_EQ(trace[1].rfind("[step " + std::to_string(step + 1) + "] LV1 duplex ", 0), 0u) << trace[1];
  EXPECT_EQ(p.at(1, 1), CELL_BLANK);
  EXPECT_EQ(p.state.current_level, 1);

  // Every cell that became known is on the journal at depth 1, the fixed
  // cell first.
  std::set<int> newly_known;
  for (int c = 0; c < p.state.total_cells; ++c) {
    if (grid[static_cast<size_t>(c)] == CELL_UNKNOWN && p.cells()[static_cast<size_t>(c)] != CELL_UNKNOWN)
      newly_known.insert(c);
  }
  EXPECT_EQ(p.state.journal.journal_top, static_cast<int>(newly_known.size()));
  EXPECT_EQ(p.state.journal.journal_counts[1], p.state.journal.journal_top);
  EXPECT_EQ(p.state.known_cells, known + p.state.journal.journal_top);
  EXPECT_EQ(p.state.journal.journal_cells[0], p.index(1, 1));
  EXPECT_EQ(std::set<int>(p.state.journal.journal_cells, p.state.journal.journal_cells + p.state.journal.journal_top),
            newly_known);

  journal_undo_level(p.state);
  EXPECT_EQ(p.cells(), grid);
  EXPECT_EQ(p.counts(), counts);
  EXPECT_EQ(p.state.known_cells, known);
  EXPECT_TRUE(journal_empty(p));
}

// Row 0 "1 2 r1" offers black once, then red, then blank. In a grid made
// contradictory by hand every tested colour fails on the first deduction
// (column 4 holds a red below the cell, the row is black everywhere else), so
// exactly two sweeps of one step run, black and red, and blank is taken last
// without a test.
TEST_F(Search, CandidatesAreSharedRowColoursOnceThenBlank) {
  Loaded p;
  ASSERT_NO_FATAL_FAILURE(load(ROW_WITH_REPEATED_BLACK, p));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) {
      if (x == 4 && y == 0) continue;
      set_known(p, x, y, x == 4 ? code_of('r') : CELL_BLACK);
    }
  }
  mark_all_lines(p, LINE_COMPLETE);
  p.state.level_limit = 1;

  testing::internal::CaptureStderr();
  EXPECT_EQ(try_cell(line_table, p.state, p.index(4, 0)), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(p.at(4, 0), CELL_BLANK);
  EXPECT_EQ(p.state.level_stats[1][0], 2);
  EXPECT_EQ(p.state.step_count, 2);
  EXPECT_EQ(p.state.known_cells, 12);
  EXPECT_EQ(p.counts(), recounted(p));
  EXPECT_EQ(kerol_test::derived_fault(p.state), "");
  EXPECT_EQ(p.state.line_status[p.row_slot(0)], LINE_PENDING);
  EXPECT_EQ(p.state.line_status[p.column_slot(4)], LINE_PENDING);
  EXPECT_TRUE(journal_empty(p));
  EXPECT_EQ(p.state.current_level, 0);
}

// Each open cell of the two-solution puzzle after the first sweep, tried
// alone with limit 1. A cell that both solutions share is fixed to its value
// with everything the trial deduced taken back; a cell where they differ keeps
// two surviving colours and stays open.
TEST_F(Search, OneTrialFixesOnlyWhatEverySolutionShares) {
  const struct {
    int x, y;
    int result;
    char value;
    const char* why;
  } cases[] = {
      {0, 1, 0, '#', "black survives, blank fails"},        {4, 1, 0, ' ', "red fails, blank taken untested"},
      {2, 2, 0, 'r', "red survives, black and blank fail"}, {2, 0, 0, '#', "red fails, black survives, blank fails"},
      {4, 0, -1, '?', "red and blank both survive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Loaded p;
    ASSERT_NO_FATAL_FAILURE(load(TWO_SOLUTIONS, p));
    ASSERT_NO_FATAL_FAILURE(first_sweep(p));
    ASSERT_EQ(plain(p), " r?#??\n? ? ?r\n?r?#??\n");
    std::vector<int8_t> expected = p.cells();
    expected[static_cast<size_t>(p.index(c.x, c.y))] = code_of(c.value);
    const int known = p.state.known_cells;
    p.state.level_limit = 1;

    EXPECT_EQ(try_cell(line_table, p.state, p.index(c.x, c.y)), c.result);
    EXPECT_EQ(p.cells(), expected);
    EXPECT_EQ(p.state.known_cells, known + (c.result == 0 ? 1 : 0));
    EXPECT_EQ(p.counts(), recounted(p));
    EXPECT_EQ(kerol_test::derived_fault(p.state), "");
    EXPECT_GT(p.state.level_stats[1][0], 0);
    EXPECT_TRUE(journal_empty(p));
    EXPECT_EQ(p.state.current_level, 0);
    if (c.result == 0) {
      EXPECT_EQ(p.state.line_status[p.row_slot(c.y)], LINE_PENDING);
      EXPECT_EQ(p.state.line_status[p.column_slot(c.x)], LINE_PENDING);
    }
  }
}

// 4 x 4 with three solutions, which hold red, black and blank at (2, 1):
//   '   r' 'r#r ' '  # ' '   r'
//   '  r ' 'r #r' ' #  ' '   r'
//   '  r ' 'r# r' '  # ' '   r'
// Row 1 "r1 1 r1" with column 2 "r1 1" offers red, black, blank. Red and
// black both survive without completing the grid, so the trial ends
// undecided there: blank, whose sweep alone would complete the grid, is never
// tried.
TEST_F(Search, TwoSurvivingColoursEndTheTrialBeforeBlank) {
  const char* const three_ways = "r1\nr1 1 r1\n1\nr1\n:\nr1\n1\nr1 1\nr1 r1\n/\n";
  Loaded p;
  ASSERT_NO_FATAL_FAILURE(load(three_ways, p));
  ASSERT_NO_FATAL_FAILURE(first_sweep(p));
  ASSERT_EQ(p.state.known_cells, 0);
  p.state.level_limit = 1;

  EXPECT_EQ(try_cell(line_table, p.state, p.index(2, 1)), -1);
  EXPECT_EQ(known_in_grid(p), 0);
  EXPECT_EQ(p.state.known_cells, 0);
  EXPECT_EQ(p.counts(), recounted(p));
  EXPECT_EQ(kerol_test::derived_fault(p.state), "");
  EXPECT_TRUE(journal_empty(p));

  // What blank would have done.
  set_known(p, 2, 1, CELL_BLANK);
  mark_line_pending(p.state, p.row_slot(1));
  mark_line_pending(p.state, p.column_slot(2));
  p.state.current_level = 1;
  EXPECT_EQ(sweep_lines(line_table, p.state), 0);
  EXPECT_EQ(p.state.known_cells, p.state.total_cells);
  EXPECT_EQ(check_solution(three_ways, plain(p)), "");
}

// A candidate whose sweep fills the last open cell ends the trial at once:
// the grid is kept with its journal entries, later candidates are not tried.
TEST_F(Search, CandidateThatCompletesTheGridIsKept) {
  Loaded p;
  ASSERT_NO_FATAL_FAILURE(load("1\nr1\n2\n:\n1\n1 1\nr1\n/\n", p));
  ASSERT_NO_FATAL_FAILURE(first_sweep(p));
  ASSERT_EQ(plain(p), " # \n? ?\n?#?\n");
  p.state.level_limit = 1;
  EXPECT_EQ(try_cell(line_table, p.state, p.index(2, 1)), 0);
  EXPECT_EQ(plain(p), " # \n  r\n## \n");
  EXPECT_EQ(p.state.known_cells, p.state.total_cells);
  EXPECT_EQ(p.state.journal.journal_counts[1], 3);
  EXPECT_EQ(p.state.journal.journal_top, 3);
  EXPECT_EQ(p.state.current_level, 0);
  EXPECT_EQ(check_solution("1\nr1\n2\n:\n1\n1 1\nr1\n/\n", plain(p)), "");
}

// ---------------------------------------------------------------------------
// Search: whole passes

// With limit 1 every open cell of the two-knot puzzle keeps two survivors:
// each is tried exactly once (its flag keeps it out of later scans), nothing
// is fixed, and the pass leaves the journal empty and the grid and every
// count as the first sweep left them.
TEST_F(Search, UndecidedPassLeavesTheDepthZeroState) {
  Loaded p;
  ASSERT_NO_FATAL_FAILURE(load(TWO_KNOTS, p));
  ASSERT_NO_FATAL_FAILURE(first_sweep(p));
  ASSERT_EQ(plain(p), " ?? \n## #\n ?? \n?  ?\n?##?\n");
  const std::vector<int8_t> grid = p.cells();
  const std::vector<uint8_t> counts = p.counts();
  const int known = p.state.known_cells;
  p.state.level_limit = 1;

  EXPECT_EQ(search_cells(line_table, p.state), 0);
  EXPECT_EQ(p.state.level_stats[0][1], 8);
  EXPECT_EQ(p.state.level_stats[1][1], 0);
  EXPECT_EQ(p.cells(), grid);
  EXPECT_EQ(p.counts(), counts);
  EXPECT_EQ(p.counts(), recounted(p));
  EXPECT_EQ(kerol_test::derived_fault(p.state), "");
  EXPECT_EQ(p.state.known_cells, known);
  EXPECT_TRUE(journal_empty(p));
  EXPECT_EQ(p.state.current_level, 0);
}

// A pass that fixes a cell at depth 0 and then stalls keeps that cell and
// everything swept from it; nothing of its trials stays behind.
TEST_F(Search, StalledPassKeepsOnlyItsPermanentFixes) {
  Loaded p;
  ASSERT_NO_FATAL_FAILURE(load(FIXES_THEN_STALLS, p));
  ASSERT_NO_FATAL_FAILURE(first_sweep(p));
  ASSERT_EQ(plain(p), "?? #  \n??? # \n   ###\n? ?  #\n?#? ##\n");
  p.state.level_limit = 1;

  EXPECT_EQ(search_cells(line_table, p.state), 0);
  // (2, 1): black fails, so blank is fixed; the sweep after it finds nothing.
  EXPECT_EQ(plain(p), "?? #  \n??  # \n   ###\n? ?  #\n?#? ##\n");
  EXPECT_EQ(p.state.known_cells, known_in_grid(p));
  EXPECT_EQ(p.counts(), recounted(p));
  EXPECT_EQ(kerol_test::derived_fault(p.state), "");
  EXPECT_TRUE(journal_empty(p));
  EXPECT_EQ(p.state.current_level, 0);
}

// With limit 2 the first trial's first colour fills its knot; the nested
// search's first trial fills the other knot and completes the grid. Both
// calls return at once: nothing is undone, the entries of depths 1 and 2
// stay on the p.state.journal.
TEST_F(Search, CompletionInsideANestedTrialEndsEveryCall) {
  Loaded p;
  ASSERT_NO_FATAL_FAILURE(load(TWO_KNOTS, p));
  ASSERT_NO_FATAL_FAILURE(first_sweep(p));
  p.state.level_limit = 2;

  EXPECT_EQ(search_cells(line_table, p.state), 0);
  EXPECT_EQ(p.state.known_cells, p.state.total_cells);
  EXPECT_EQ(check_solution(TWO_KNOTS, plain(p)), "");
  EXPECT_EQ(p.state.level_stats[0][1], 1);
  EXPECT_EQ(p.state.level_stats[1][1], 1);
  EXPECT_EQ(p.state.journal.journal_counts[1], 3);
  EXPECT_EQ(p.state.journal.journal_counts[2], 3);
  EXPECT_EQ(p.state.journal.journal_top, 6);
  EXPECT_EQ(p.counts(), recounted(p));
  EXPECT_EQ(kerol_test::derived_fault(p.state), "");
  EXPECT_EQ(p.state.current_level, 0);
}

TEST_F(Search, GridWithoutOpenCellsTakesNoStep) {
  Loaded p;
  ASSERT_NO_FATAL_FAILURE(load("r3\n1 1\nb2 1 b2\n3\n:\nb1\nr1 1 b1 1\nr1 2\nr1 1 b1 1\nb1\n/\n", p));
  ASSERT_NO_FATAL_FAILURE(first_sweep(p));
  ASSERT_EQ(p.state.known_cells, p.state.total_cells);
  const int64_t steps = p.state.step_count;
  p.state.level_limit = 1;
  EXPECT_EQ(search_cells(line_table, p.state), 0);
  EXPECT_EQ(p.state.step_count, steps);
  EXPECT_EQ(p.state.level_stats[0][1], 0);
}

// Two-solution puzzle, limit 1, equal neighbour counts kept in cell order.
// Scan 1: (4, 0) keeps two survivors and is flagged; (2, 1) is fixed (blank).
// Only one open entry, (4, 0), stood before the fixed one, so m - 1 = 0 flags
// are cleared: scan 2 passes over (4, 0), although the sweep after the fix
// set cells in its lines (clearing m flags would retry it as step 40), and
// tries (4, 2) instead, whose first colour completes the grid.
TEST_F(Search, OnlyTheFirstMMinusOneFlagsAreCleared) {
  const RunResult run = run_kerol({"-p", "-l", "1", write_temp_file(TWO_SOLUTIONS)});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(lines_with(run.err, "2Dhypo"), (std::vector<std::string>{
                                               "[step 11] LV0 2Dhypo 4:0 hit=8/18 ar=2",
                                               "[step 25] LV0 2Dhypo 2:1 hit=8/18 ar=2",
                                               "[step 40] LV0 2Dhypo 4:2 hit=14/18 ar=3",
                                           }));
  EXPECT_EQ(check_solution(TWO_SOLUTIONS, run.out), "");
}

// Candidate order, seen through the first trial of a puzzle with several
// solutions: the first colour whose sweep completes the grid is the answer.
//   - rows 1 / 1 r1 / r1, columns the same: the centre (the only cell with no
//     known neighbour) has solutions with black, red and blank there; black
//     comes first in its row.
//   - rows 1 / r1 1 / r1, columns r1 / 1 r1 / 1: again all three values are
//     possible; the row lists red first, the column black: the row wins.
//   - 2 x 2 of r1 lines: a colour comes before blank.
TEST_F(Search, CandidateOrderDecidesTheFirstCompletion) {
  const struct {
    const char* puzzle;
    const char* first_trial;
    const char* answer;
  } cases[] = {
      {"1\n1 r1\nr1\n:\n1\n1 r1\nr1\n/\n", "[step 7] LV0 2Dhypo 1:1 hit=0/9 ar=0", "#  \n #r\n r \n\n"},
      {"1\nr1 1\nr1\n:\nr1\n1 r1\n1\n/\n", "[step 7] LV0 2Dhypo 1:1 hit=0/9 ar=0", " # \n r#\nr  \n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.puzzle);
    const RunResult run = run_kerol({"-p", write_temp_file(c.puzzle)});
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> trials = lines_with(run.err, "2Dhypo");
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_EQ(trials[0], c.first_trial);
    EXPECT_EQ(run.out, c.answer);
  }

  // In the 2 x 2 every cell ranks the same, so take the cell from the trace.
  const RunResult run = run_kerol({"-p", write_temp_file("r1\nr1\n:\nr1\nr1\n/\n")});
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> trials = lines_with(run.err, "2Dhypo");
  ASSERT_EQ(trials.size(), 1u);
  int x = -1, y = -1;
  ASSERT_EQ(std::sscanf(trials[0].c_str(), "[step 5] LV0 2Dhypo %d:%d hit=0/4 ar=2", &x, &y), 2) << trials[0];
  const std::vector<std::string> rows = lines_of(run.out);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows.at(static_cast<size_t>(y)).at(static_cast<size_t>(x)), 'r');
}

}  // namespace
