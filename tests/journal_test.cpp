// The change journal: what a push records and what an undo of one depth
// takes back (cells, known_cells, every neighbour count including the
// border entries, the line hashes), checked against neighbour counts and
// hashes computed from scratch; and undos that copy back a saved grid
// leaving exactly what undos from the journal leave.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "line/line_solver.h"
#include "line_fixture.h"

using namespace kerol;

namespace {

using kerol_test::neighbour_counts_for;
using kerol_test::TestGrid;

// What a cell trial does with a cell it fixes: set it through the grid
// (which counts it and raises the neighbours around it), then record it.
void set_and_push(TestGrid& grid, int x, int y, int8_t value) {
  const int32_t cell = x + y * grid.state.width;
  set_unknown_cell(grid.state, cell, value);
  journal_push(grid.state, cell);
}

struct Snapshot {
  std::vector<int8_t> cells;
  std::vector<uint8_t> neighbours;
  std::vector<uint64_t> hashes;
  std::vector<uint64_t> packed;  // the packed lines, where kept
  int32_t known_cells;
  int32_t top;
  std::vector<int32_t> counts;

  explicit Snapshot(const TestGrid& grid)
      : cells(grid.cells()),
        neighbours(grid.neighbour_counts()),
        hashes(grid.state.line_hashes, grid.state.line_hashes + grid.line_count()),
        packed(grid.state.packed_words,
               grid.state.packed_words + (grid.state.packed_words != nullptr ? packed_word_count(grid.state) : 0)),
        known_cells(grid.state.known_cells),
        top(grid.state.journal.journal_top),
        counts(std::begin(grid.state.journal.journal_counts), std::end(grid.state.journal.journal_counts)) {}
  bool operator==(const Snapshot&) const = default;
};

void expect_consistent(const TestGrid& grid) {
  EXPECT_EQ(grid.neighbour_counts(), neighbour_counts_for(grid.cells(), grid.state.width, grid.state.height));
  int known = 0;
  for (int8_t code : grid.cells()) known += code != CELL_UNKNOWN ? 1 : 0;
  EXPECT_EQ(grid.state.known_cells, known);
  EXPECT_EQ(grid.derived_fault(), "");
}

class JournalTest : public ::testing::Test {
 protected:
  void attach(TestGrid& grid) {
    stack_.assign(static_cast<size_t>(grid.state.total_cells), -1);
    grid.state.journal.journal_cells = stack_.data();
  }
  std::vector<int32_t> stack_;
};

TEST_F(JournalTest, PushRecordsTheCellAtTheCurrentDepthOnly) {
  TestGrid grid({"1", "1", "1"}, {"1", "1", "1", "1"}, {"?#??", "????", "????"});
  attach(grid);
  grid.state.current_level = 2;
  const std::vector<uint8_t> neighbours = grid.neighbour_counts();
  journal_push(grid.state, 6);
  EXPECT_EQ(grid.state.journal.journal_top, 1);
  EXPECT_EQ(stack_[0], 6);
  for (int d = 0; d <= MAX_LEVEL; ++d) EXPECT_EQ(grid.state.journal.journal_counts[d], d == 2 ? 1 : 0) << d;
  // A push touches neither the cells nor the counts: those are the caller's.
  EXPECT_EQ(grid.neighbour_counts(), neighbours);
  EXPECT_EQ(grid.state.known_cells, 1);
}

TEST_F(JournalTest, UndoRestoresCellsKnownCellsAndBorderEntries) {
  // A 4 x 3 grid with one cell known beforehand; the trial sets a cell in
  // the first row, one in the last row's corner and one in the left column.
  TestGrid grid({"1", "1", "1"}, {"1", "1", "1", "1"}, {"????", "??r?", "????"});
  attach(grid);
  const int stride = grid.state.width + 2;
  const Snapshot before(grid);
  grid.state.current_level = 1;
  set_and_push(grid, 1, 0, CELL_BLACK);
  set_and_push(grid, 3, 2, CELL_BLANK);
  set_and_push(grid, 0, 1, kerol_test::cell_code('b'));
  expect_consistent(grid);
  EXPECT_EQ(grid.neighbour_counts()[(1 + 1) + 0 * stride], 1);  // the border entry above (1, 0)
  EXPECT_EQ(grid.neighbour_counts()[(3 + 1) + 4 * stride], 1);  // below (3, 2)
  EXPECT_EQ(grid.neighbour_counts()[(3 + 2) + 3 * stride], 1);  // right of (3, 2)
  EXPECT_EQ(grid.neighbour_counts()[0 + 2 * stride], 1);        // left of (0, 1)
  EXPECT_EQ(grid.state.journal.journal_top, 3);
  EXPECT_EQ(grid.state.journal.journal_counts[1], 3);

  journal_undo_level(grid.state);
  EXPECT_EQ(Snapshot(grid), before);
  EXPECT_EQ(grid.neighbour_counts()[(1 + 1) + 0 * stride], 0);
  expect_consistent(grid);
}

TEST_F(JournalTest, UndoTakesBackADeductionInsideATrial) {
  // Row 0 is forced full and column 0 then full: six cells, four of them in
  // the first row, all recorded at depth 1 and all cleared by the undo.
  TestGrid grid({"4", "1", "1"}, {"3", "1", "1", "1"});
  attach(grid);
  const Snapshot before(grid);
  grid.state.current_level = 1;
  ASSERT_EQ(deduce_line(grid.table(), grid.position(ORIENT_ROW, 0), grid.state), DEDUCE_OK);
  ASSERT_EQ(deduce_line(grid.table(), grid.position(ORIENT_COLUMN, 0), grid.state), DEDUCE_OK);
  EXPECT_EQ(grid.line_text(ORIENT_ROW, 0), "####");
  EXPECT_EQ(grid.line_text(ORIENT_COLUMN, 0), "###");
  EXPECT_EQ(grid.state.journal.journal_top, 6);
  EXPECT_EQ(grid.state.journal.journal_counts[1], 6);
  expect_consistent(grid);

  journal_undo_level(grid.state);
  EXPECT_EQ(Snapshot(grid), before);
  expect_consistent(grid);
}

TEST_F(JournalTest, UndoWithNothingAtTheCurrentDepthDoesNothing) {
  TestGrid grid({"1", "1"}, {"1", "1", "1"});
  // An empty journal, and no stack at all: the undo must not touch it.
  grid.state.current_level = 1;
  const Snapshot empty(grid);
  journal_undo_level(grid.state);
  EXPECT_EQ(Snapshot(grid), empty);

  // Entries of depth 1 stay when depth 2, which has none, is undone.
  attach(grid);
  set_and_push(grid, 0, 0, CELL_BLACK);
  set_and_push(grid, 2, 1, CELL_BLANK);
  grid.state.current_level = 2;
  const Snapshot pushed(grid);
  journal_undo_level(grid.state);
  EXPECT_EQ(Snapshot(grid), pushed);
}

TEST_F(JournalTest, NestedDepthsUndoOnlyTheirOwnBlock) {
  TestGrid grid({"1", "1", "1"}, {"1", "1", "1"});
  attach(grid);
  const Snapshot start(grid);
  grid.state.current_level = 1;
  set_and_push(grid, 0, 0, CELL_BLACK);
  set_and_push(grid, 1, 0, CELL_BLANK);
  const Snapshot depth1(grid);
  grid.state.current_level = 2;
  set_and_push(grid, 1, 1, CELL_BLACK);
  set_and_push(grid, 2, 2, CELL_BLANK);
  set_and_push(grid, 0, 2, CELL_BLANK);
  const Snapshot depth2(grid);
  grid.state.current_level = 3;
  set_and_push(grid, 2, 0, CELL_BLACK);
  EXPECT_EQ(grid.state.journal.journal_top, 6);
  EXPECT_EQ(grid.state.journal.journal_counts[1], 2);
  EXPECT_EQ(grid.state.journal.journal_counts[2], 3);
  EXPECT_EQ(grid.state.journal.journal_counts[3], 1);

  journal_undo_level(grid.state);
  EXPECT_EQ(Snapshot(grid), depth2);
  expect_consistent(grid);
  grid.state.current_level = 2;
  journal_undo_level(grid.state);
  EXPECT_EQ(Snapshot(grid), depth1);
  expect_consistent(grid);
  // A second undo of the same depth finds nothing left.
  journal_undo_level(grid.state);
  EXPECT_EQ(Snapshot(grid), depth1);
  grid.state.current_level = 1;
  journal_undo_level(grid.state);
  EXPECT_EQ(Snapshot(grid), start);
  expect_consistent(grid);
}

// Saves the grid at the current depth, choosing to copy it or not: the
// choice is made from the undo counts, which are set here to force it.
void save_forced(TestGrid& grid, bool copy) {
  grid.state.trial_grid_starts = 0;
  grid.state.undo_count = 0;
  grid.state.undone_cells = copy ? INT64_C(1) << 40 : 0;
  save_trial_grid(grid.state);
  ASSERT_EQ((grid.state.trial_grid_saved >> grid.state.current_level & 1) != 0, copy);
}

TEST_F(JournalTest, CopiedBackGridsLeaveWhatTheJournalLeaves) {
  // Three nested depths, each copying its grid or not, in every
  // combination; the same cells set and undone on a grid without copies.
  // On 5 columns with colour r, on 34 with colour A in a clue and on 5
  // with colours B and r in one: the grid keeps its lines packed in the
  // last two, two and four bits a cell, and the copies take them along.
  struct Picture {
    char colour;
    size_t more;             // columns beyond the fifth, each "1"
    const char* first_clue;  // the first row's clue
    int words;               // bits a cell of the packed lines, 0 for none
  };
  const Picture pictures[] = {{'r', 0, "1", 0}, {'A', 29, "A1", 2}, {'B', 0, "B1 r1", 4}};
  for (int choice = 0; choice < 24; ++choice) {
    const Picture& picture = pictures[choice / 8];
    SCOPED_TRACE(std::string("colour ") + picture.colour + ", copies at depths " + std::to_string(choice & 1) +
                 std::to_string(choice >> 1 & 1) + std::to_string(choice >> 2 & 1));
    const char colour = picture.colour;
    const size_t more = picture.more;
    const std::vector<std::string> rows = {picture.first_clue, "2", "1", "1"};
    std::vector<std::string> columns = {"1", "1", "2", "1", "1"};
    columns.insert(columns.end(), more, "1");
    std::vector<std::string> known = {"?????", std::string("??") + colour + "??", "?????", "#????"};
    for (std::string& row : known) row += std::string(more, '?');
    TestGrid copies(rows, columns, known);
    TestGrid plain(rows, columns, known);
    for (TestGrid* grid : {&copies, &plain}) choose_line_keys(grid->state, grid->table());
    ASSERT_EQ(copies.state.packed_words != nullptr, picture.words != 0);
    ASSERT_EQ(picture.words != 0 ? 1 << copies.state.packed_cell_shift : 0, picture.words);
    copies.attach_journal();
    attach(plain);
    ASSERT_NE(copies.state.trial_grids, nullptr);
    ASSERT_EQ(plain.state.trial_grids, nullptr);
    const int8_t r = kerol_test::cell_code(colour);
    const struct {
      int x, y;
      int8_t value;
    } sets[3][3] = {{{0, 0, CELL_BLACK}, {4, 3, CELL_BLANK}, {2, 2, r}},
                    {{1, 1, CELL_BLACK}, {4, 0, CELL_BLANK}, {0, 2, CELL_BLANK}},
                    {{3, 1, r}, {3, 3, CELL_BLANK}, {1, 3, CELL_BLACK}}};
    std::vector<Snapshot> before;
    for (int depth = 1; depth <= 3; ++depth) {
      before.push_back(Snapshot(plain));
      for (TestGrid* grid : {&copies, &plain}) {
        grid->state.current_level = depth;
        if (grid == &copies) save_forced(copies, (choice >> (depth - 1) & 1) != 0);
        // The trial cell is counted before the save and set after it.
        for (const auto& set : sets[depth - 1]) set_and_push(*grid, set.x, set.y, set.value);
      }
      EXPECT_EQ(Snapshot(copies), Snapshot(plain));
    }
    for (int depth = 3; depth >= 1; --depth) {
      for (TestGrid* grid : {&copies, &plain}) {
        grid->state.current_level = depth;
        journal_undo_level(grid->state);
      }
      EXPECT_EQ(Snapshot(plain), before[static_cast<size_t>(depth - 1)]) << "depth " << depth;
      EXPECT_EQ(Snapshot(copies), Snapshot(plain)) << "depth " << depth;
      expect_consistent(copies);
    }
  }
}

// The packed keys are taken only where every line has at most 32 cells and
// every clue colour a code up to 3; the hashes are then the lines packed.
// Where the codes fit but a line is longer, the grid keeps the lines packed
// beside the hashes (the fixture's check computes them from scratch).
TEST_F(JournalTest, LineKeysArePackedOnlyWhereEveryLineFits) {
  struct KeyCase {
    const char* name;
    int width, height;
    const char* colour_clue;  // the first row's clue
    bool packed;
    int words;  // bits a cell of the lines kept packed beside the hashes, 0 for none
  };
  const KeyCase cases[] = {
      {"32 x 3 black", 32, 3, "1", true, 0},      {"33 x 3 black", 33, 3, "1", false, 2},
      {"3 x 32 black", 3, 32, "1", true, 0},      {"3 x 33 black", 3, 33, "1", false, 2},
      {"4 x 3 colour A", 4, 3, "A1", true, 0},    {"4 x 3 colour B", 4, 3, "B1", false, 2},
      {"70 x 3 colour A", 70, 3, "A1", false, 2}, {"70 x 3 colour B", 70, 3, "B1", false, 2},
      {"4 x 3 colour a", 4, 3, "a1", false, 2},   {"70 x 3 colours a b", 70, 3, "a1 b1", false, 4},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> rows(static_cast<size_t>(c.height), "1");
    rows[0] = c.colour_clue;
    const std::vector<std::string> columns(static_cast<size_t>(c.width), "1");
    TestGrid grid(rows, columns);
    grid.set(1, 0, CELL_BLANK);
    choose_line_keys(grid.state, grid.table());
    EXPECT_EQ(grid.state.packed_lines, c.packed);
    EXPECT_EQ(grid.state.packed_words != nullptr, c.words != 0);
    if (c.words != 0) {
      EXPECT_EQ(1 << grid.state.packed_cell_shift, c.words);
    }
    grid.set(0, 0, CELL_BLACK);
    // Code 3 (colour A) in packed keys; in packed lines the first row's
    // colour, whose packed value is 3 (black is 2), or black.
    const bool lettered = c.colour_clue[0] > '9';
    const int8_t colour = c.words == 0 ? int8_t{3}
                          : lettered   ? kerol_test::cell_code(c.colour_clue[0])
                                       : int8_t{CELL_BLACK};
    grid.set(c.width - 1, 2, colour);
    EXPECT_EQ(grid.derived_fault(), "");
    if (c.packed) {
      const uint64_t row0 = uint64_t{CELL_BLACK} | uint64_t{CELL_BLANK} << 2;
      EXPECT_EQ(grid.state.line_hashes[grid.position(ORIENT_ROW, 0)], row0);
      EXPECT_EQ(grid.state.line_hashes[grid.position(ORIENT_COLUMN, c.width - 1)], uint64_t{3} << 4);
    }
    if (c.words != 0) {
      // Cell 64 / bits of a row is the first of its second word.
      grid.set(std::min(64 / c.words, c.width - 1), 1, CELL_BLACK);
      EXPECT_EQ(grid.derived_fault(), "");
      EXPECT_EQ(packed_row(grid.state, 0)[0] & 0xFF, uint64_t{CELL_BLACK} | uint64_t{CELL_BLANK} << c.words);
      const int last = c.width - 1;
      const int per_word = 64 / c.words;
      EXPECT_EQ(packed_row(grid.state, 2)[last / per_word] >> (c.words * (last % per_word)), lettered ? 3u : 2u);
    }
  }
}

TEST_F(JournalTest, DepthZeroDeductionsAreNotRecorded) {
  TestGrid grid({"3", "1", "1"}, {"1", "1", "1"});
  attach(grid);
  grid.state.current_level = 0;
  ASSERT_EQ(deduce_line(grid.table(), grid.position(ORIENT_ROW, 0), grid.state), DEDUCE_OK);
  EXPECT_EQ(grid.line_text(ORIENT_ROW, 0), "###");
  EXPECT_EQ(grid.state.journal.journal_top, 0);
  for (int32_t count : grid.state.journal.journal_counts) EXPECT_EQ(count, 0);
  // A later trial's undo leaves them in place.
  grid.state.current_level = 1;
  set_and_push(grid, 0, 1, CELL_BLANK);
  journal_undo_level(grid.state);
  EXPECT_EQ(grid.line_text(ORIENT_ROW, 0), "###");
  EXPECT_EQ(grid.state.known_cells, 3);
  expect_consistent(grid);
}

// grid_consistent, the debug check of the grid's invariants, agrees with
// the independent check on a grid written through the grid's functions, and
// fails on each way of writing past them.
TEST_F(JournalTest, GridCheckFindsEveryWriteThatBypassesTheGrid) {
  auto make = [](TestGrid& grid) {
    grid.set_all_status(LINE_PARTIAL);
    mark_line_pending(grid.state, grid.position(ORIENT_COLUMN, 2));
    set_unknown_cell(grid.state, 0, CELL_BLACK);                         // (0, 0)
    set_unknown_cell(grid.state, 2 + 2 * grid.state.width, CELL_BLANK);  // (2, 2)
  };
  {
    TestGrid grid({"1", "1", "1"}, {"1", "1", "1", "1"}, {"????", "??r?", "????"});
    make(grid);
    expect_consistent(grid);
    EXPECT_TRUE(grid_consistent(grid.state, grid.line_count()));
  }
  struct Fault {
    const char* name;
    std::function<void(SolveState&)> apply;
  };
  const std::vector<Fault> faults = {
      {"a cell without its mirror or hashes", [](SolveState& s) { s.cells[5] = CELL_BLACK; }},
      {"the mirror alone", [](SolveState& s) { s.column_cells[1 * s.height + 1] = CELL_BLACK; }},
      {"a cell and its lines but not its count", [](SolveState& s) { write_cell(s, 5, CELL_BLACK); }},
      {"known_cells alone", [](SolveState& s) { ++s.known_cells; }},
      {"a neighbour count", [](SolveState& s) { ++s.neighbour_counts[(3 + 1) + (1 + 1) * (s.width + 2)]; }},
      {"a line hash", [](SolveState& s) { s.line_hashes[s.line_slot[1]] ^= 4; }},
      {"a status without its pending bit", [](SolveState& s) { s.line_status[s.line_slot[0]] = LINE_PENDING; }},
      {"a pending bit without its status", [](SolveState& s) { s.pending_set[0] |= uint64_t{1} << s.line_slot[0]; }},
  };
  for (const Fault& fault : faults) {
    TestGrid grid({"1", "1", "1"}, {"1", "1", "1", "1"}, {"????", "??r?", "????"});
    make(grid);
    fault.apply(grid.state);
    EXPECT_FALSE(grid_consistent(grid.state, grid.line_count())) << fault.name;
  }
  // A grid that keeps its lines packed: consistent as written, and not
  // once a packed word changes alone.
  TestGrid grid({"1", "1", "1"}, std::vector<std::string>(40, "1"));
  choose_line_keys(grid.state, grid.table());
  ASSERT_NE(grid.state.packed_words, nullptr);
  make(grid);
  EXPECT_TRUE(grid_consistent(grid.state, grid.line_count()));
  packed_column(grid.state, 39)[0] ^= 1;
  EXPECT_FALSE(grid_consistent(grid.state, grid.line_count())) << "a packed word";
}

}  // namespace
