// The puzzle file reader: tokenising of clue lines, colour lines, the fields
// of the records, line numbering and line pieces, and the text-stream rules
// (CRLF, Ctrl-Z, NUL), checked on inputs held in temporary streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "puzzle/puzzle_model.h"
#include "puzzle/puzzle_reader.h"
#include "support.h"

using namespace kerol;

namespace {

int code(char letter) { return letter - LETTER_CODE_OFFSET; }

// The table and the colour names the last read_text filled.
LineRecord line_table[LINE_TABLE_SIZE];
ColorNames color_names;

// What one call of read_puzzle did.
struct Read {
  int result;
  int32_t rows;
  int32_t columns;
  std::string err;                            // the texts of the messages, as kerol writes them to standard error
  std::vector<std::pair<int, int>> messages;  // (code, line) of each message
};

// Keeps the messages of one reading.
class KeptMessages final : public MessageSink {
 public:
  void report(const PuzzleMessage& message) override {
    read.err += message.text;
    read.messages.emplace_back(message.code, message.line);
  }
  Read read{};
};

// Runs read_puzzle on `text` (any bytes) into a zeroed table.
Read read_text(const std::string& text) {
  std::memset(line_table, 0, sizeof line_table);
  std::memset(&color_names, 0x55, sizeof color_names);  // the reader starts from the defaults itself
  std::FILE* input = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), input);
  std::rewind(input);
  int32_t counts[2] = {0, 0};
  KeptMessages kept;
  const int result = read_puzzle(input, line_table, counts, color_names, kept);
  std::fclose(input);
  Read read = kept.read;
  read.result = result;
  read.rows = counts[ORIENT_ROW];
  read.columns = counts[ORIENT_COLUMN];
  // A failure returns the negative code of its message, the last one given.
  if (result != 0) {
    EXPECT_FALSE(read.messages.empty());
    if (!read.messages.empty()) {
      EXPECT_EQ(result, -read.messages.back().first);
    }
  }
  return read;
}

using Clues = std::vector<std::pair<int, int>>;  // (length, colour code)

Clues clues_of(const LineRecord& line) {
  Clues clues;
  for (int k = 0; k < line.clue_count; ++k) clues.emplace_back(line.clues[k].length, line.clues[k].color);
  return clues;
}

const std::string BAD_COLOR = sjis("警告：色の指定が正しくありません\n");
const std::string LONG_COLOR = sjis("警告：色の名前が長すぎます\n");

std::string repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

constexpr int B = CELL_BLACK;

struct ClueCase {
  std::string line;  // one clue line, without its newline
  Clues clues;       // expected clues; empty when the line is rejected
  std::string err;   // expected message
};

TEST(ReaderTokens, ClueLinesAreCutAndConverted) {
  const std::vector<ClueCase> cases = {
      {"1\t2", {{1, B}, {2, B}}, ""},    // the tab ends the first token
      {"1 2\t3", {{1, B}, {2, B}}, ""},  // later on '2\t3' is one token, read as 2
      {"1 \t2", {{1, B}, {2, B}}, ""},   // '\t2': leading white space of the number
      {"1 \t", {}, invalid(1)},          // '\t' alone: no digits
      {" \t,1", {{1, B}}, ""},           // leading separators skipped
      {"1,2 3", {{1, B}, {2, B}, {3, B}}, ""},
      {",,1,, 2,", {{1, B}, {2, B}}, ""},
      {"b2,r1", {{2, code('b')}, {1, code('r')}}, ""},
      {"B2 b2", {{2, 4}, {2, 36}}, ""},
      {"A1 Z1 a1 z1", {{1, 3}, {1, 28}, {1, 35}, {1, 60}}, ""},
      {"+3", {{3, B}}, ""},
      {"r+2", {{2, code('r')}}, ""},
      {"2b", {{2, B}}, ""},
      {"1.5", {{1, B}}, ""},
      {"32767", {{32767, B}}, ""},
      {"b", {}, invalid(1)},
      {"0", {}, invalid(1)},
      {"00", {}, invalid(1)},
      {"x0", {}, invalid(1)},
      {"-3", {}, invalid(1)},
      {"40000", {}, invalid(1)},
      {"32768", {}, invalid(1)},
      {"99999999999999999999", {}, invalid(1)},
      {"-99999999999999999999", {}, invalid(1)},
      {"1 \x82\xA0", {}, invalid(1)},  // a Shift_JIS character: no letter, no number
      {"\x82\x50", {}, invalid(1)},    // full-width digit one
      {" #note", {}, invalid(1)},      // not a comment: the '#' is not in the first column
      {"", {}, no_data(1)},
      {"   ", {}, no_data(1)},
      {", ,,", {}, no_data(1)},
      {"\t", {}, no_data(1)},
  };
  for (const ClueCase& c : cases) {
    SCOPED_TRACE("line '" + c.line + "'");
    const Read read = read_text(c.line + "\n");
    EXPECT_EQ(read.err, c.err);
    if (c.clues.empty()) {
      EXPECT_LT(read.result, 0);
      EXPECT_EQ(read.rows, 0);
    } else {
      EXPECT_EQ(read.result, 0);
      EXPECT_EQ(read.rows, 1);
      EXPECT_EQ(clues_of(line_table[0]), c.clues);
    }
  }
}

TEST(ReaderTokens, InvalidTokenStopsAfterEarlierClues) {
  // The clues before the bad token stay written; the record is not counted.
  const Read read = read_text("3\n4 5 0 6\n");
  EXPECT_EQ(read.result, -MSG_INVALID_CLUE);
  EXPECT_EQ(read.err, invalid(2));
  EXPECT_EQ(read.rows, 1);
  EXPECT_EQ(line_table[1].clues[0].length, 4);
  EXPECT_EQ(line_table[1].clues[1].length, 5);
  EXPECT_EQ(line_table[1].clue_count, 0);
}

TEST(ReaderRecords, FieldsCountsAndOrder) {
  const Read read = read_text(
      "#comment\n"
      "r3\n"
      "color: b=navy\n"
      "1 1\n"
      "b2 1 b2\n"
      ":columns follow\n"
      "b1\n"
      ":\n"
      "r1 1 b1 1\n"
      "/\n"
      "5 5\n");
  ASSERT_EQ(read.result, 0);
  EXPECT_EQ(read.err, "");
  EXPECT_EQ(read.rows, 3);
  EXPECT_EQ(read.columns, 2);
  struct Expected {
    int8_t orientation;
    int16_t index;
    Clues clues;
  };
  const std::vector<Expected> expected = {
      {ORIENT_ROW, 0, {{3, code('r')}}},
      {ORIENT_ROW, 1, {{1, B}, {1, B}}},
      {ORIENT_ROW, 2, {{2, code('b')}, {1, B}, {2, code('b')}}},
      {ORIENT_COLUMN, 0, {{1, code('b')}}},
      {ORIENT_COLUMN, 1, {{1, code('r')}, {1, B}, {1, code('b')}, {1, B}}},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const LineRecord& line = line_table[i];
    EXPECT_EQ(line.orientation, expected[i].orientation);
    EXPECT_EQ(line.index, expected[i].index);
    EXPECT_EQ(line.clue_count, static_cast<int16_t>(expected[i].clues.size()));
    EXPECT_EQ(clues_of(line), expected[i].clues);
    // The entry after the last clue stays empty; nothing but the read fields
    // is written.
    EXPECT_EQ(line.clues[line.clue_count].length, 0);
    EXPECT_EQ(line.clues[line.clue_count].color, 0);
    EXPECT_EQ(line.clues[0].span, 0);
    EXPECT_EQ(line.slack, 0);
    EXPECT_EQ(line.combinations, 0.0);
  }
  // Nothing after the '/' line was read.
  EXPECT_EQ(line_table[5].clue_count, 0);
  EXPECT_STREQ(color_names.names[code('b')], "navy");
}

TEST(ReaderRecords, SlashFirstGivesNoRecords) {
  const Read read = read_text("/\n1 2\n");
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(read.err, "");
  EXPECT_EQ(read.rows, 0);
  EXPECT_EQ(read.columns, 0);
  EXPECT_EQ(line_table[0].clue_count, 0);
}

TEST(ReaderRecords, EndOfFileEndsTheData) {
  const Read read = read_text("1\n:\n1");  // no newline after the last line
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(read.rows, 1);
  EXPECT_EQ(read.columns, 1);
  const Read empty = read_text("");
  EXPECT_EQ(empty.result, 0);
  EXPECT_EQ(empty.rows + empty.columns, 0);
}

TEST(ReaderRecords, LongestLineHolds149Clues) {
  const std::string line = repeat("1 ", 148) + "1 ";  // 298 characters and the newline
  const Read read = read_text(line + "\n");
  ASSERT_EQ(read.result, 0);
  EXPECT_EQ(read.rows, 1);
  EXPECT_EQ(line_table[0].clue_count, 149);
  EXPECT_EQ(line_table[0].clues[149].length, 0);
}

TEST(ReaderLines, MessagesCountEveryLine) {
  struct Case {
    std::string text;
    std::string err;
  };
  const std::vector<Case> cases = {
      // Comments, colour lines (also warning ones) and ':' lines count.
      {"#a\ncolor: b=navy\n1\n:\n#b\ncolor: 3=red\n1\n:\n0\n", BAD_COLOR + invalid(9)},
      {"1\n\n:\n1\n", no_data(2)},
      {"1\n:\n1\n   \n", no_data(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Read read = read_text(c.text);
    EXPECT_LT(read.result, 0);
    EXPECT_EQ(read.err, c.err);
  }
}

TEST(ReaderLines, LongLinesAreReadInPieces) {
  const std::string chars298 = "10" + repeat(" 1", 148);
  const std::string chars299 = "100" + repeat(" 1", 148);
  ASSERT_EQ(chars298.size(), 298u);
  ASSERT_EQ(chars299.size(), 299u);

  Read read = read_text(chars298 + "\n");  // one piece
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(read.err, "");
  EXPECT_EQ(read.rows, 1);
  EXPECT_EQ(line_table[0].clue_count, 149);

  read = read_text(chars298 + "\r\n");  // the CR is dropped before the piece is cut
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(read.err, "");
  EXPECT_EQ(read.rows, 1);

  // 299 characters: the newline alone is the second piece, an empty line.
  read = read_text(chars299 + "\n");
  EXPECT_EQ(read.result, -MSG_NO_CLUE);
  EXPECT_EQ(read.err, no_data(2));
  EXPECT_EQ(read.rows, 1);
  EXPECT_EQ(line_table[0].clue_count, 149);
  EXPECT_EQ(line_table[0].clues[0].length, 100);

  // 600 characters: pieces of 299, 299 and 2 characters plus the newline.
  const std::string chars600 = repeat("1 ", 300);
  read = read_text(chars600 + "\n0\n");
  EXPECT_EQ(read.result, -MSG_INVALID_CLUE);
  EXPECT_EQ(read.err, invalid(4));
  EXPECT_EQ(read.rows, 3);
  EXPECT_EQ(line_table[0].clue_count, 150);
  EXPECT_EQ(line_table[1].clue_count, 149);
  EXPECT_EQ(line_table[2].clue_count, 1);
}

TEST(ReaderLines, MostRowsAndColumns) {
  const std::string lines300 = repeat("1\n", 300);
  Read read = read_text(lines300 + ":\n" + lines300);
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(read.err, "");
  EXPECT_EQ(read.rows, 300);
  EXPECT_EQ(read.columns, 300);
  EXPECT_EQ(line_table[599].orientation, ORIENT_COLUMN);
  EXPECT_EQ(line_table[599].index, 299);

  // The 301st row is refused before it is tokenised, even when empty.
  read = read_text("#c\n" + lines300 + "\n");
  EXPECT_EQ(read.result, -MSG_PICTURE_TOO_BIG);
  EXPECT_EQ(read.err, too_big(302));
  read = read_text(lines300 + "5 x\n");
  EXPECT_EQ(read.err, too_big(301));
  // A comment, a colour line, ':' and '/' are no 301st line.
  read = read_text(lines300 + "#c\ncolor: b=navy\n:\n1\n/\n");
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(read.err, "");
  read = read_text("1\n:\n" + lines300 + "\n");
  EXPECT_EQ(read.result, -MSG_PICTURE_TOO_BIG);
  EXPECT_EQ(read.err, too_big(303));
  EXPECT_EQ(read.columns, 300);
}

TEST(ReaderText, CarriageReturnCtrlZAndNul) {
  struct Case {
    std::string name;
    std::string text;
    int result;
    std::vector<Clues> records;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"CRLF", "1 2\r\n:\r\n3\r\n/\r\n", 0, {{{1, B}, {2, B}}, {{3, B}}}, ""},
      // A CR not before a line feed is an ordinary byte: it neither ends the
      // line nor separates tokens, but a number may skip it as white space.
      {"lone CR", "1\r2\n", 0, {{{1, B}}}, ""},
      {"lone CR token", "1 \r 2\n", -MSG_INVALID_CLUE, {}, invalid(1)},
      {"Ctrl-Z between lines",
       "1\n:\n1\n\x1A"
       "0\n",
       0,
       {{{1, B}}, {{1, B}}},
       ""},
      {"Ctrl-Z within a line",
       "1 2\x1A"
       "3\n",
       0,
       {{{1, B}, {2, B}}},
       ""},
      {"Ctrl-Z first",
       "\x1A"
       "0\n",
       0,
       {},
       ""},
      {"NUL ends the text", std::string("1\0 0\n2\n", 7), 0, {{{1, B}}, {{2, B}}}, ""},
      {"NUL first",
       std::string("1\n\0"
                   "5\n",
                   5),
       -MSG_NO_CLUE,
       {{{1, B}}},
       no_data(2)},
      // The bytes after a NUL still fill the piece: the line of 302 bytes is
      // two pieces, the second being 'xxx'.
      {"NUL in a long line",
       std::string("1\0", 2) + std::string(300, 'x') + "\n",
       -MSG_INVALID_CLUE,
       {{{1, B}}},
       invalid(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = read_text(c.text);
    EXPECT_EQ(read.result, c.result);
    EXPECT_EQ(read.err, c.err);
    ASSERT_EQ(read.rows + read.columns, static_cast<int32_t>(c.records.size()));
    for (size_t i = 0; i < c.records.size(); ++i) EXPECT_EQ(clues_of(line_table[i]), c.records[i]);
  }
}

TEST(ReaderColors, ColorLines) {
  const std::string name30(30, 'n');
  const std::string name31(31, 'n');
  struct Case {
    std::string line;
    std::string err;
    std::vector<std::pair<char, std::string>> names;  // expected afterwards
  };
  const std::vector<Case> cases = {
      {"color: b=navy,r=#c00000", "", {{'b', "navy"}, {'r', "#c00000"}}},
      {"color:b=navy", "", {{'b', "navy"}}},
      {"color: b=navy, ,r=pink", "", {{'b', "navy"}, {'r', "pink"}}},
      {"color: B=navy", "", {{'B', "navy"}, {'b', "blue"}}},
      {"color: b=x", "", {{'b', "x"}}},
      {"color: b=a=b", "", {{'b', "a=b"}}},
      {"color: b=navy\tr=pink", "", {{'b', "navy\tr=pink"}, {'r', "red"}}},  // tab is no separator
      {"color: b=navy b=teal", "", {{'b', "teal"}}},                         // last name wins
      {"color: 3=red", BAD_COLOR, {}},
      {"color: bred", BAD_COLOR, {{'b', "blue"}}},
      {"color: bb=navy", BAD_COLOR, {{'b', "blue"}}},
      {"color: b=", BAD_COLOR, {{'b', "blue"}}},
      {"color: \x82\xA0=navy", BAD_COLOR, {}},
      {"color: b=navy q", BAD_COLOR, {{'b', "navy"}}},
      {"color: b=navy q r=pink", BAD_COLOR, {{'b', "navy"}, {'r', "red"}}},  // rest of the line ignored
      {"color: b=" + name30, "", {{'b', name30}}},
      {"color: b=" + name31 + " r=pink", LONG_COLOR, {{'b', "blue"}, {'r', "red"}}},
      {"color: r=pink b=" + name31, LONG_COLOR, {{'b', "blue"}, {'r', "pink"}}},
      {"color:", "", {{'b', "blue"}}},
      {"color: ,,", "", {{'b', "blue"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The warning does not stop the reading: the clue line after it is read.
    const Read read = read_text(c.line + "\n2\n");
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.err, c.err);
    EXPECT_EQ(read.rows, 1);
    for (const auto& [letter, name] : c.names) EXPECT_EQ(std::string(color_names.names[code(letter)]), name) << letter;
    EXPECT_STREQ(color_names.names[0], "white");
    EXPECT_STREQ(color_names.names[1], "white");
    EXPECT_STREQ(color_names.names[2], "black");
  }
}

TEST(ReaderColors, LinesAnywhereAndLastWins) {
  const Read read = read_text("color: b=navy\n1\n:\ncolor: b=teal,g=lime\r\n1\ncolor: b=na\rvy\n");
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(read.rows, 1);
  EXPECT_EQ(read.columns, 1);
  EXPECT_EQ(std::string(color_names.names[code('g')]), "lime");    // no CR kept before the newline
  EXPECT_EQ(std::string(color_names.names[code('b')]), "na\rvy");  // a lone CR is part of the name
  EXPECT_EQ(std::string(color_names.names[code('y')]), "yellow");
}

TEST(ReaderColors, NotAColorLine) {
  // Only "color:" in lower case in the first column starts a colour line.
  for (const char* line : {"Color: b=navy", " color: b=navy", "colour: b=navy"}) {
    SCOPED_TRACE(line);
    const Read read = read_text(std::string(line) + "\n");
    EXPECT_EQ(read.result, -MSG_INVALID_CLUE);
    EXPECT_EQ(read.err, invalid(1));
    EXPECT_EQ(std::string(color_names.names[code('b')]), "blue");
  }
}

// Each message reaches the sink with its own code and, for the errors, the
// number of the line it names; warnings keep the reading going.
TEST(ReaderMessages, CodesAndLines) {
  using Kept = std::vector<std::pair<int, int>>;
  struct Case {
    std::string text;
    int result;
    Kept messages;
  };
  const std::vector<Case> cases = {
      {"1\n:\n1\n", 0, {}},
      {"#c\n1\nx\n", -MSG_INVALID_CLUE, {{MSG_INVALID_CLUE, 3}}},
      {"1\n\n", -MSG_NO_CLUE, {{MSG_NO_CLUE, 2}}},
      {repeat("1\n", 301), -MSG_PICTURE_TOO_BIG, {{MSG_PICTURE_TOO_BIG, 301}}},
      {"color: b\ncolor: b=" + std::string(31, 'n') + "\n1\n:\n1\n",
       0,
       {{MSG_BAD_COLOR_ENTRY, 0}, {MSG_LONG_COLOR_NAME, 0}}},
      {"color: 3=red\n1 0\n", -MSG_INVALID_CLUE, {{MSG_BAD_COLOR_ENTRY, 0}, {MSG_INVALID_CLUE, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const Read read = read_text(c.text);
    EXPECT_EQ(read.result, c.result);
    EXPECT_EQ(read.messages, c.messages);
  }
}

// Two tables read one after the other keep their own colour names.
TEST(ReaderColors, NamesBelongToTheirPuzzle) {
  const std::string navy = "color: b=navy\nb1\n:\nb1\n";
  const std::string plain = "b1\n:\nb1\n";
  std::vector<LineRecord> table(LINE_TABLE_SIZE);
  ColorNames first{}, second{};
  for (const auto& [text, names] : {std::pair{&navy, &first}, std::pair{&plain, &second}}) {
    std::FILE* input = fmemopen(const_cast<char*>(text->data()), text->size(), "rb");
    ASSERT_NE(input, nullptr);
    int32_t counts[2] = {0, 0};
    std::fill(table.begin(), table.end(), LineRecord{});
    EXPECT_EQ(read_puzzle(input, table.data(), counts, *names, silent_sink()), 0);
    std::fclose(input);
  }
  EXPECT_STREQ(first.names[code('b')], "navy");
  EXPECT_STREQ(second.names[code('b')], "blue");
  EXPECT_STREQ(DEFAULT_COLOR_NAMES.names[code('b')], "blue");
}

}  // namespace
