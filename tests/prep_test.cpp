// The checks of the clues as a whole and the preparation of the lines: colour
// totals, spans, slack, the number of arrangements (against a brute-force
// count), the too-many-clues message and the order of the line table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "puzzle/line_prep.h"
#include "puzzle/puzzle_model.h"
#include "puzzle/puzzle_reader.h"
#include "picture.h"
#include "support.h"

using namespace kerol;

namespace {

// The table the last load filled.
LineRecord line_table[LINE_TABLE_SIZE];

// Keeps the texts of the messages, as kerol writes them to standard error.
class TextMessages final : public MessageSink {
 public:
  void report(const PuzzleMessage& message) override { text += message.text; }
  std::string text;
};
TextMessages messages;

// The messages given to `messages` while `action` runs.
std::string capture_stderr(const std::function<void()>& action) {
  messages.text.clear();
  action();
  return messages.text;
}

// Reads `text` into the line table from a fresh run state and sets the size
// fields as the driver does.
PuzzleLayout load(const std::string& text) {
  std::memset(line_table, 0, sizeof line_table);
  std::FILE* input = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), input);
  std::rewind(input);
  int32_t counts[2] = {0, 0};
  ColorNames names;
  const int result = read_puzzle(input, line_table, counts, names, silent_sink());
  std::fclose(input);
  EXPECT_EQ(result, 0) << text;
  PuzzleLayout state{};
  state.width = static_cast<int16_t>(counts[ORIENT_COLUMN]);
  state.height = static_cast<int16_t>(counts[ORIENT_ROW]);
  state.total_cells = counts[ORIENT_ROW] * counts[ORIENT_COLUMN];
  return state;
}

std::string repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// A puzzle of one row with the given clues and `width` columns of clue 1.
std::string one_row(const std::string& row, int width) { return row + "\n:\n" + repeat("1\n", width); }

// Runs of a line of cell codes: (length, colour) of every maximal stretch of
// one colour, blanks dropped.
std::vector<std::pair<int, int>> runs_of(const std::vector<int>& line) {
  std::vector<std::pair<int, int>> runs;
  for (size_t i = 0; i < line.size();) {
    size_t j = i;
    while (j < line.size() && line[j] == line[i]) ++j;
    if (line[i] != CELL_BLANK) runs.emplace_back(static_cast<int>(j - i), line[i]);
    i = j;
  }
  return runs;
}

// Number of colourings of a line of `width` cells whose runs are exactly the
// clues of `line`, by trying every colouring.
long brute_force_arrangements(const LineRecord& line, int width) {
  std::vector<std::pair<int, int>> clues;
  std::vector<int> alphabet = {CELL_BLANK};
  for (int k = 0; k < line.clue_count; ++k) {
    clues.emplace_back(line.clues[k].length, line.clues[k].color);
    if (std::find(alphabet.begin(), alphabet.end(), line.clues[k].color) == alphabet.end()) {
      alphabet.push_back(line.clues[k].color);
    }
  }
  const size_t base = alphabet.size();
  long total = 1;
  for (int i = 0; i < width; ++i) total *= static_cast<long>(base);
  long matches = 0;
  std::vector<int> cells(static_cast<size_t>(width));
  for (long n = 0; n < total; ++n) {
    long rest = n;
    for (int& cell : cells) {
      cell = alphabet[static_cast<size_t>(rest % static_cast<long>(base))];
      rest /= static_cast<long>(base);
    }
    if (runs_of(cells) == clues) ++matches;
  }
  return matches;
}

std::vector<int> spans_of(const LineRecord& line) {
  std::vector<int> spans;
  for (int k = 0; k < line.clue_count; ++k) spans.push_back(line.clues[k].span);
  return spans;
}

TEST(PrepLines, SpansSlackAndCombinations) {
  struct Case {
    std::string row;
    int width;
    std::vector<int> spans;
    int slack;
    double combinations;
  };
  std::vector<int> spans149(148, 2);  // 149 black clues of 1, the most a line holds
  spans149.push_back(1);
  const std::vector<Case> cases = {
      {"1 1", 5, {2, 1}, 2, 6},
      {"2", 5, {2}, 3, 4},
      {"b2 1 b2", 5, {2, 1, 2}, 0, 1},
      {"1 1 1", 5, {2, 2, 1}, 0, 1},
      {"r1 r1 1", 6, {2, 1, 1}, 2, 10},
      {"1 b1 1 b1", 4, {1, 1, 1, 1}, 0, 1},
      {"1 b1 1 b1", 10, {1, 1, 1, 1}, 6, 210},
      {"b1 b1 r2 r1", 9, {2, 1, 3, 1}, 2, 15},
      {"B1 b1", 3, {1, 1}, 1, 3},
      {"3", 3, {3}, 0, 1},
      {"1", 1, {1}, 0, 1},
      {"1", 300, {1}, 299, 300},
      {repeat("1 ", 148) + "1", 297, spans149, 0, 1},
      {repeat("1 ", 148) + "1", 300, spans149, 3, 150 * 151 * 152 / 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.substr(0, 20) + " in " + std::to_string(c.width));
    const PuzzleLayout state = load(one_row(c.row, c.width));
    ASSERT_EQ(state.width, c.width);
    int result = -2;
    const std::string err = capture_stderr([&] { result = prepare_lines(line_table, state, messages); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err, "");
    const LineRecord& row = line_table[0];
    EXPECT_EQ(spans_of(row), c.spans);
    EXPECT_EQ(row.slack, c.slack);
    EXPECT_EQ(row.combinations, c.combinations);
    if (c.width <= 10) {
      EXPECT_EQ(row.combinations, static_cast<double>(brute_force_arrangements(row, c.width)));
    }
    // The columns (clue 1 in a column of 1 cell) are prepared too.
    EXPECT_EQ(line_table[c.width].slack, 0);
    EXPECT_EQ(line_table[c.width].combinations, 1.0);
  }
}

TEST(PrepLines, LargeCombinationsFollowTheProductThenQuotientOrder) {
  // 100 clues of 1 in a row of 300 cells: slack 101, C(201, 100).
  const PuzzleLayout state = load(one_row(repeat("1 ", 99) + "1", 300));
  ASSERT_EQ(prepare_lines(line_table, state, messages), 0);
  const LineRecord& row = line_table[0];
  EXPECT_EQ(row.slack, 101);
  const int n = 201;
  const int m = 101;
  double expected = 1.0;
  for (int j = n; j > m; --j) expected = j * expected;
  for (int j = n - m; j >= 2; --j) expected = expected / j;
  EXPECT_EQ(row.combinations, expected);
  const double exact = std::exp(std::lgamma(202.0) - std::lgamma(101.0) - std::lgamma(102.0));
  EXPECT_NEAR(row.combinations / exact, 1.0, 1e-9);
}

TEST(PrepLines, TooManyCluesMessage) {
  const std::string head = sjis("data format error: ヒントの数が大き過ぎます ");
  struct Case {
    std::string text;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"1 1\n:\n1\n1\n", head + sjis("横1\n")},
      {"1\n1 1\n:\n1\n1\n", head + sjis("横2\n")},
      {"1\n1\n:\n1 1\n", head + sjis("縦1\n")},
      {"1\n1\n:\n1\n1 1\n1\n", head + sjis("縦2\n")},
      {"1 1\n:\n1 1\n1\n", head + sjis("横1\n")},  // the row comes first in file order
      // Clues far longer than any line: the remainder must not wrap around.
      {"32767\n:\n32767\n", head + sjis("横1\n")},
      {"32767 32767\n:\n32767 32767\n", head + sjis("横1\n")},
      {"b32767 32767\n:\n1\n1\n", head + sjis("横1\n")},
      {"1\n:\n32767 32767\n", head + sjis("縦1\n")},
      {repeat("1\n", 3) + ":\n" + repeat("32767 ", 40) + "\n", head + sjis("縦1\n")},
      {one_row(repeat("1 ", 148) + "1", 296), head + sjis("横1\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const PuzzleLayout state = load(c.text);
    int result = 0;
    const std::string err = capture_stderr([&] { result = prepare_lines(line_table, state, messages); });
    EXPECT_EQ(result, -MSG_CLUES_TOO_LONG);
    EXPECT_EQ(err, c.err);
  }
}

TEST(PrepLines, LinesAfterTheFaultStayUnprepared) {
  const PuzzleLayout state = load("1\n1 1\n1\n:\n1\n1\n");
  int result = 0;
  capture_stderr([&] { result = prepare_lines(line_table, state, messages); });
  EXPECT_EQ(result, -MSG_CLUES_TOO_LONG);
  EXPECT_EQ(line_table[0].combinations, 2.0);
  EXPECT_EQ(line_table[0].slack, 1);
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ(line_table[i].combinations, 0.0) << i;
    EXPECT_EQ(line_table[i].clues[0].span, 0) << i;
  }
}

TEST(PrepColors, ColorTotals) {
  struct Case {
    std::string text;
    std::string err;  // "" when the totals agree
  };
  const std::vector<Case> cases = {
      {"r3\n1 1\nb2 1 b2\n3\n:\nb1\nr1 1 b1 1\nr1 2\nr1 1 b1 1\nb1\n", ""},
      {"3\n3\n:\n2\n3\n", "color=# 横=6 縦=5"},
      // Colours are checked in the order first met; only the first mismatch
      // is reported.
      {"r1 b1\nb1\n:\nb1\nr2\n", "color=r 横=1 縦=2"},
      {"b1 r1\nb1\n:\nb1\nr2\n", "color=b 横=2 縦=1"},
      {"r1 b2\n:\nr1\nb1\n", "color=b 横=2 縦=1"},
      {"B1\n:\nb1\n", "color=B 横=1 縦=0"},
      // Colours that only the columns use come after those of the rows.
      {"1\n:\n1\ng2\n", "color=g 横=0 縦=2"},
      {"2\n:\n1\ng1\n", "color=# 横=2 縦=1"},
      {"1\n:\n1\ny1 g1\n", "color=y 横=0 縦=1"},
      {"g1 1\n:\ny1\n1\ng1\n", "color=y 横=0 縦=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const PuzzleLayout state = load(c.text);
    int result = -2;
    const std::string err = capture_stderr([&] { result = check_color_totals(line_table, state, messages); });
    if (c.err.empty()) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(result, -MSG_COLOR_TOTALS);
      EXPECT_EQ(err, sjis("data format error: 色数不一致 " + c.err + "\n"));
    }
  }
}

TEST(PrepColors, EmptyPicture) {
  // No rows or no columns; the size is checked before any colour.
  for (const char* text : {"1\n", "r1\n2\n", ":\n1\n", "1\n:\n", "/\n1\n:\n1\n", ""}) {
    SCOPED_TRACE(text);
    const PuzzleLayout state = load(text);
    int result = 0;
    const std::string err = capture_stderr([&] { result = check_color_totals(line_table, state, messages); });
    EXPECT_EQ(result, -MSG_EMPTY_PICTURE);
    EXPECT_EQ(err, "data format error (square=0)\n");
  }
}

TEST(PrepOrder, SortedStablyWithSlots) {
  // Rows 4 | 1 | 1 1 in 4 cells; columns 1 | 1 1 | 2 | 1 in 3 cells.
  // Combinations in file order: rows 1, 4, 3; columns 3, 1, 2, 3.
  PuzzleLayout state = load("4\n1\n1 1\n:\n1\n1 1\n2\n1\n");
  ASSERT_EQ(prepare_lines(line_table, state, messages), 0);
  order_lines(line_table, state);
  const std::vector<std::tuple<int, int, double>> expected = {
      {ORIENT_ROW, 0, 1},    {ORIENT_COLUMN, 1, 1}, {ORIENT_COLUMN, 2, 2}, {ORIENT_ROW, 2, 3},
      {ORIENT_COLUMN, 0, 3}, {ORIENT_COLUMN, 3, 3}, {ORIENT_ROW, 1, 4},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    const LineRecord& line = line_table[i];
    EXPECT_EQ(std::make_tuple(int{line.orientation}, int{line.index}, line.combinations), expected[i]) << i;
  }
  const std::vector<int16_t> slots(state.line_slot, state.line_slot + 7);
  EXPECT_EQ(slots, (std::vector<int16_t>{0, 6, 3, 4, 1, 2, 5}));
}

TEST(PrepOrder, WholeRecordsMoveAndEveryLineIsFound) {
  // A 23 x 17 picture in black and two colours from a fixed pseudo-random
  // sequence; every line holds at least one cell.
  const int width = 23;
  const int height = 17;
  const char glyphs[] = {'.', '#', 'r', 'g'};
  std::vector<std::string> picture(height, std::string(width, '.'));
  uint32_t seed = 12345;
  for (auto& row : picture) {
    for (char& cell : row) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t roll = (seed >> 16) % 7;
      cell = glyphs[roll < 4 ? 0 : roll - 3];
    }
  }
  for (int y = 0; y < height; ++y) picture[y][y % width] = '#';
  for (int x = 0; x < width; ++x) picture[x % height][x] = 'r';
  const std::string text = kerol_test::picture_puzzle(picture);

  PuzzleLayout state = load(text);
  ASSERT_EQ(state.width, width);
  ASSERT_EQ(state.height, height);
  EXPECT_EQ(check_color_totals(line_table, state, messages), 0);
  ASSERT_EQ(prepare_lines(line_table, state, messages), 0);
  const int lines = width + height;
  const std::vector<LineRecord> file_order(line_table, line_table + lines);
  order_lines(line_table, state);

  for (int i = 1; i < lines; ++i) {
    const LineRecord& before = line_table[i - 1];
    const LineRecord& after = line_table[i];
    ASSERT_LE(before.combinations, after.combinations) << i;
    if (before.combinations == after.combinations) {
      // Equal lines keep file order: rows by index, then columns by index.
      EXPECT_LT(std::make_pair(before.orientation, before.index), std::make_pair(after.orientation, after.index)) << i;
    }
  }
  auto same_record = [](const LineRecord& a, const LineRecord& b) {
    if (a.clue_count != b.clue_count || a.slack != b.slack || a.combinations != b.combinations) return false;
    for (int k = 0; k <= a.clue_count; ++k) {
      if (a.clues[k].length != b.clues[k].length || a.clues[k].color != b.clues[k].color ||
          a.clues[k].span != b.clues[k].span) {
        return false;
      }
    }
    return true;
  };
  for (int y = 0; y < height; ++y) {
    const LineRecord& row = line_table[state.line_slot[y]];
    EXPECT_EQ(row.orientation, ORIENT_ROW) << y;
    EXPECT_EQ(row.index, y);
    EXPECT_TRUE(same_record(row, file_order[static_cast<size_t>(y)])) << y;
  }
  for (int x = 0; x < width; ++x) {
    const LineRecord& column = line_table[state.line_slot[height + x]];
    EXPECT_EQ(column.orientation, ORIENT_COLUMN) << x;
    EXPECT_EQ(column.index, x);
    EXPECT_TRUE(same_record(column, file_order[static_cast<size_t>(height + x)])) << x;
  }
}

}  // namespace
