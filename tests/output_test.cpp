// The renderings of the answer and the statistics report, checked byte for
// byte on hand-built grids.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "output/glyphs.h"
#include "output/output.h"
#include "puzzle/puzzle_model.h"
#include "puzzle/run_options.h"
#include "support.h"

using namespace kerol;

namespace {

// A grid written one string per row: '#' black, '.' blank, '?' unknown, a
// letter for its colour.
struct Grid {
  // Holds the cells in row-major order and owns the memory that state.cells points into, so it
  // must not grow after the constructor has taken that pointer.
  std::vector<int8_t> codes;
  SolveState state{};

  explicit Grid(const std::vector<std::string>& rows) {
    for (const std::string& row : rows) {
      for (char ch : row) {
        switch (ch) {
          case '#': codes.push_back(CELL_BLACK); break;
          case '.': codes.push_back(CELL_BLANK); break;
          case '?': codes.push_back(CELL_UNKNOWN); break;
          // Any other character counts as a letter, without a check. With the offset of 62 that
          // the glyph cases imply, 'A' (65) becomes code 3 and 'a' (97) becomes code 35.
          default: codes.push_back(static_cast<int8_t>(ch - LETTER_CODE_OFFSET)); break;
        }
      }
    }
    // The first row sets the width, and at(0) throws on an empty list. The other rows must have
    // the same length, because nothing compares them and total_cells is computed from width and
    // height, not from codes.
    state.width = static_cast<int16_t>(rows.at(0).size());
    state.height = static_cast<int16_t>(rows.size());
    state.total_cells = state.width * state.height;
    // Taken only after the last push_back, since a growing vector moves its elements and would
    // leave this pointer dangling.
    state.cells = codes.data();
  }
  // A copied state would still point into the source's codes vector. Deleting the copy operations
  // also keeps the compiler from adding move operations, so a Grid stays where it was built.
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;
};

// A grid of `width` x `height` blank cells.
std::vector<std::string> blank_rows(int width, int height) {
  return std::vector<std::string>(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '.'));
}

// Runs a printer against an in-memory stream and returns exactly the bytes it wrote, so the tests
// can compare output without touching a file.
std::string capture(const std::function<void(std::FILE*)>& print) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  print(out);
  // The stream sets data and size when it is flushed or closed, so closing must come before they
  // are read.
  std::fclose(out);
  // Built from pointer and length rather than as a C string, so a zero byte in the output would
  // not cut the text short.
  std::string text(data, size);
  // The buffer of open_memstream belongs to the caller and outlives the stream, so it is released
  // here once the bytes are copied.
  std::free(data);
  return text;
}

std::string repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Returns the lines without their newlines. Empty lines are kept, but text after the last newline
// is dropped: "a\n\nb\nc" gives "a", "" and "b". Output that ends in a newline therefore yields no
// extra empty entry, which the line counts in the marker test depend on.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The condition assigns end before the body or the step reads it, and the step moves start just
  // past the newline that was found.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The contents of the table cells of each HTML table row, in order.
std::vector<std::vector<std::string>> html_rows(const std::string& html) {
  std::vector<std::vector<std::string>> rows;
  // Walks from one "<td" to the next. The search resumes at the closing tag, which cannot match
  // again because of its slash.
  for (size_t at = 0; (at = html.find("<td", at)) != std::string::npos;) {
    // A cell directly after "<tr>" opens a new row. This needs a row tag without attributes and at
    // least four characters before the first cell, and the very first cell must open a row, or
    // rows.back() would have nothing to refer to.
    if (html.compare(at - 4, 4, "<tr>") == 0) rows.emplace_back();
    // Skips to the end of the start tag, so attributes such as colspan do not become part of the
    // contents.
    const size_t open_end = html.find('>', at) + 1;
    const size_t close = html.find("</td>", open_end);
    rows.back().push_back(html.substr(open_end, close - open_end));
    at = close;
  }
  return rows;
}

// Widens the seconds before multiplying, so the product is computed in 64 bits. {1002, 0} gives
// 1002000 and {1000, 954} gives 1000954, which are 1046 ms apart.
int64_t milliseconds_of(const TimeStamp& t) { return int64_t{t.seconds} * 1000 + t.milliseconds; }

// A grid's state starts with the default colour names, no options and level
// limit 0; a test that renames a colour does so in its own table.
class OutputTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so a renamed colour cannot leak into
  // another test. Within one test the name stays until the next case overwrites it.
  ColorNames names_ = DEFAULT_COLOR_NAMES;
};

using OutputGlyphs = OutputTest;
using OutputPlain = OutputTest;
using OutputOptions = OutputTest;
using OutputWideText = OutputTest;
using OutputHtml = OutputTest;
using OutputMarkers = OutputTest;
using OutputReport = OutputTest;
using OutputElapsed = OutputTest;

TEST_F(OutputGlyphs, FixedEntries) {
  struct Case {
    int code;
    char ascii;
    const char* wide;
  };
  // Samples both ends of each range. Codes 3 and 28 bound the capitals, 35 and 60 the small
  // letters, and 29 and 34 the gap between them, which comes from the six ASCII characters between
  // 'Z' (90) and 'a' (97).
  const Case cases[] = {
      {0, '?', "\x81\x48"},                                          // ？
      {1, ' ', "\x81\x40"},                                          // ideographic space
      {2, '#', "\x81\xA1"},                                          // ■
      {3, 'A', "\x82\x60"},                                          // Ａ
      {28, 'Z', "\x82\x79"},                                         // Ｚ
      {29, '\0', ""},        {34, '\0', ""}, {35, 'a', "\x82\x81"},  // ａ
      {60, 'z', "\x82\x9A"},                                         // ｚ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ascii_glyphs[c.code], c.ascii);
    EXPECT_STREQ(wide_glyphs[c.code], c.wide);
  }
}

// Walks the whole code range and computes each letter's expected glyphs from its code, so an entry
// out of place anywhere in the tables shows up, not only at the sampled codes.
TEST_F(OutputGlyphs, LetterCodesShowTheirLetter) {
  for (int code = 0; code < CELL_CODES; ++code) {
    SCOPED_TRACE(code);
    const bool unused = code >= 29 && code <= 34;
    if (code <= CELL_BLACK || unused) {
      // The codes that stand for no letter have no formula to derive a glyph from, so only the
      // length is checked here: one two-byte character for the unknown, blank and black cells, and
      // an empty string in the gap.
      EXPECT_EQ(std::strlen(wide_glyphs[code]), unused ? 0u : 2u);
      continue;
    }
    const char letter = static_cast<char>(code + LETTER_CODE_OFFSET);
    EXPECT_EQ(ascii_glyphs[code], letter);
    // The full-width form of an ASCII character is U+FF01 + (character - '!').
    const unsigned point = 0xFF01u + static_cast<unsigned>(letter - '!');
    // Encodes the code point as three UTF-8 bytes, which is enough because the letters fall
    // between U+FF21 and U+FF5A. For 'A' the point is 0xFF21, giving EF BC A1.
    const std::string utf8 = {static_cast<char>(0xE0 | (point >> 12)), static_cast<char>(0x80 | ((point >> 6) & 0x3F)),
                              static_cast<char>(0x80 | (point & 0x3F))};
    EXPECT_EQ(wide_glyphs[code], sjis(utf8));
  }
}

TEST_F(OutputPlain, Renderings) {
  struct Case {
    std::vector<std::string> rows;
    std::string expected;
  };
  // Each row ends in a newline and one empty line closes the picture. The grids set no option
  // flags, which makes print_answer choose this plain rendering.
  const Case cases[] = {
      {{"#.AA.#", "bb#?.#"}, "# AA #\nbb#? #\n\n"},
      {{"#..", ".#."}, "#  \n # \n\n"},  // trailing blanks are written
      {{"?"}, "?\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Grid grid(c.rows);
    EXPECT_EQ(capture([&](std::FILE* out) { print_answer(grid.state, out); }), c.expected);
  }
}

TEST_F(OutputOptions, ChooseReportAndRendering) {
  enum Rendering { NONE, PLAIN, WIDE, HTML };
  struct Case {
    uint32_t flags;
    bool report;
    Rendering rendering;
  };
  // The table fixes the precedence of the flags. OPT_NO_ANSWER silences the report as well, even
  // with OPT_VERBOSE, and OPT_WIDE_TEXT wins over OPT_HTML when both are set.
  const Case cases[] = {
      {0, false, PLAIN},
      {OPT_NO_ANSWER, false, NONE},
      {OPT_NO_ANSWER | OPT_VERBOSE, false, NONE},
      {OPT_VERBOSE, true, PLAIN},
      {OPT_WIDE_TEXT, false, WIDE},
      {OPT_WIDE_TEXT | OPT_HTML, false, WIDE},
      {OPT_HTML, false, HTML},
      {OPT_VERBOSE | OPT_HTML, true, HTML},
      {OPT_VERBOSE | OPT_WIDE_TEXT | OPT_HTML, true, WIDE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Grid grid({"#.", "A?"});
    grid.state.option_flags = c.flags;
    grid.state.level_limit = 1;
    grid.state.level_stats[0][0] = 4;
    grid.state.level_stats[1][1] = 2;
    grid.state.start_time = current_time();
    // A zero end time lies far before the clock reading taken below, so the range check fails if
    // print_answer leaves the field alone.
    grid.state.end_time = TimeStamp{0, 0};

    const TimeStamp before = current_time();
    const std::string printed = capture([&](std::FILE* out) { print_answer(grid.state, out); });
    const TimeStamp after = current_time();
    // The end of the solving time is stamped on entry, whatever the options.
    EXPECT_LE(milliseconds_of(before), milliseconds_of(grid.state.end_time));
    EXPECT_LE(milliseconds_of(grid.state.end_time), milliseconds_of(after));

    std::string expected;
    // Printed from the same state after print_answer has stamped end_time, so both reports show
    // the same elapsed time. This case checks which parts appear and in what order; the report's
    // wording is pinned by the Reports test.
    if (c.report) expected += capture([&](std::FILE* out) { print_report(grid.state, out); });
    // Written out as a literal, while the other two renderings are taken from their own print
    // functions, which have tests of their own.
    if (c.rendering == PLAIN) expected += "# \nA?\n\n";
    if (c.rendering == WIDE) expected += capture([&](std::FILE* out) { print_wide_text(grid.state, out); });
    if (c.rendering == HTML) expected += capture([&](std::FILE* out) { print_html(grid.state, out); });
    EXPECT_EQ(printed, expected);
  }
}

TEST_F(OutputWideText, Renderings) {
  struct Case {
    std::vector<std::string> rows;
    std::string expected_utf8;
  };
  // The first grid is six columns by five rows, so it reaches the fifth line both ways: "05"
  // replaces the edge character above and below column 5 and on both sides of row 5. Two ASCII
  // digits take the same two bytes as one full-width character, so the columns stay aligned.
  const Case cases[] = {
      {{"##.AA.", ".##A..", "aa..##", "..##.a", "#...##"},
       "┌――――05―┐\n"
       "｜■■　ＡＡ　｜\n"
       "｜　■■Ａ　　｜\n"
       "｜ａａ　　■■｜\n"
       "｜　　■■　ａ｜\n"
       "05■　　　■■05\n"
       "└――――05―┘\n"},
      {{"#."},
       "┌――┐\n"
       "｜■　｜\n"
       "└――┘\n"},
      {{"?"},
       "┌―┐\n"
       "｜？｜\n"
       "└―┘\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_utf8);
    Grid grid(c.rows);
    EXPECT_EQ(capture([&](std::FILE* out) { print_wide_text(grid.state, out); }), sjis(c.expected_utf8));
  }
}

// Spells the expected bytes out instead of passing them through sjis, so this check does not
// depend on the conversion helper.
TEST_F(OutputWideText, FrameBytesAreWrittenUnchanged) {
  Grid grid({"#"});
  // ┌ ― ┐ / ｜ ■ ｜ / └ ― ┘; the second byte of ― is the ASCII backslash.
  EXPECT_EQ(capture([&](std::FILE* out) { print_wide_text(grid.state, out); }),
            "\x84\xA1\x81\x5C\x84\xA2\n"
            "\x81\x62\x81\xA1\x81\x62\n"
            "\x84\xA4\x81\x5C\x84\xA3\n");
}

TEST_F(OutputHtml, Renderings) {
  const std::string column_edge = "<td>―</td>";
  // A blank row exactly six cells wide, as used by the second case: the whole row is one run and
  // so a single cell with colspan 6.
  const std::string blank_row = "<tr><td>｜</td><td colspan=6 bgcolor=white>　</td><td>｜</td>";
  struct Case {
    std::vector<std::string> rows;
    std::string expected_utf8;
  };
  // Neighbouring cells with the same code merge into one table cell. The last row of the second
  // grid, "##.rr?", gives colspans 2, 1, 2 and 1, which add up to the width of 6. Unknown cells
  // merge too, but they show their question marks and carry no bgcolor.
  const Case cases[] = {
      {{"##"},
       "<table border=0 cellspacing=0 cellpadding=0><tr><td>┌</td><td>―</td><td>―</td><td>┐</td>"
       "<tr><td>｜</td><td colspan=2 bgcolor=black>　</td><td>｜</td>"
       "<tr><td>└</td><td>―</td><td>―</td><td>┘</td></table>"},
      {{"......", "......", "......", "......", "##.rr?"},
       "<table border=0 cellspacing=0 cellpadding=0><tr><td>┌</td>" + repeat(column_edge, 4) + "<td>05</td>" +
           column_edge + "<td>┐</td>" + repeat(blank_row, 4) +
           "<tr><td>05</td><td colspan=2 bgcolor=black>　</td><td colspan=1 bgcolor=white>　</td>"
           "<td colspan=2 bgcolor=red>　</td><td colspan=1>？</td><td>05</td>"
           "<tr><td>└</td>" +
           repeat(column_edge, 4) + "<td>05</td>" + column_edge + "<td>┘</td></table>"},
      {{"???"},
       "<table border=0 cellspacing=0 cellpadding=0><tr><td>┌</td><td>―</td><td>―</td><td>―</td><td>┐</td>"
       "<tr><td>｜</td><td colspan=3>？？？</td><td>｜</td>"
       "<tr><td>└</td><td>―</td><td>―</td><td>―</td><td>┘</td></table>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_utf8);
    Grid grid(c.rows);
    EXPECT_EQ(capture([&](std::FILE* out) { print_html(grid.state, out); }), sjis(c.expected_utf8));
  }
}

TEST_F(OutputHtml, ColorNamesAsAttributeValues) {
  struct Case {
    const char* name;
    const char* written;
  };
  // The value is written without quotes, so white space or a greater-than sign would end it; such
  // bytes must come out as character references. Two-byte Shift_JIS characters have to be stepped
  // over as a unit, because their second byte can equal an ASCII character that is escaped when it
  // stands alone.
  const Case cases[] = {
      {"navy", "navy"},
      {"#c00000", "#c00000"},
      {"", ""},
      {"a&b", "a&amp;b"},
      {"x><script>", "x&gt;&lt;script&gt;"},
      {"\"'`", "&quot;&#39;&#96;"},
      {"\x90\xC2", "\x90\xC2"},                  // a Shift_JIS character (青) stays as it is
      {"\x81\x60`", "\x81\x60&#96;"},            // ～ ends in 0x60; a backquote of its own does not
      {"\x83\x60\x83\x7E", "\x83\x60\x83\x7E"},  // チミ
      {"\x81<", "\x81&lt;"},                     // 0x3C cannot end a two-byte character
      {"a\x81", "a\x81"},                        // a lead byte at the end stays as it is
      {"x\tonmouseover=alert(1)", "x&#9;onmouseover&#61;alert(1)"},
      {"\f\r\v \x01\x1F\x7F", "&#12;&#13;&#11;&#32;&#1;&#31;&#127;"},
      {"a=b", "a&#61;b"},
      {"x/y#z", "x/y#z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the name of colour b, at index 98 - 62 = 36. strcpy copies the terminator too, so
    // nothing of a longer earlier name remains, but each name in the table must fit its entry.
    std::strcpy(names_.names['b' - LETTER_CODE_OFFSET], c.name);
    Grid grid({"bb#"});
    // The state only points at the table, so the table must live until printing is done; as a
    // fixture member it does.
    grid.state.color_names = &names_;
    const std::string html = capture([&](std::FILE* out) { print_html(grid.state, out); });
    // The searched text runs from the left edge of the row to the right edge, so a stray byte in
    // the coloured cell, or in the black cell after it, makes the search fail.
    EXPECT_NE(html.find("<td>\x81\x62</td><td colspan=2 bgcolor=" + std::string(c.written) +
                        ">\x81\x40</td><td colspan=1 bgcolor=black>\x81\x40</td><td>\x81\x62</td>"),
              std::string::npos)
        << html;
  }
}

// Turns each byte into two lower-case digits, so a tab becomes "09". Attribute values can then
// hold tabs or newlines without upsetting the tab-separated, line-based format of the parsed tags.
std::string hex(const std::string& bytes) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string text;
  // Reads the bytes as unsigned; as a signed char, a byte from 0x80 up would be negative and the
  // shift would give a negative index.
  for (const unsigned char byte : bytes) {
    text += DIGITS[byte >> 4];
    text += DIGITS[byte & 15];
  }
  return text;
}

// The start tags of an HTML fragment as Python's HTML parser reads them: one
// line per tag, its name, then a tab and name=hex(value) per attribute.
std::vector<std::string> parsed_start_tags(const std::string& html) {
  const std::string input = write_temp_file(html, "fragment.html");
  // The single quotes let the paths contain spaces, but a path that itself contains a single quote
  // would break the command.
  const std::string command = "python3 '" + source_path("tests/html_tags.py") + "' < '" + input + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  // With no pipe the list is empty, which the caller notices because its count of tables then
  // comes out too small.
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return split_lines(text);
}

// Whatever bytes a colour name holds, a parser sees each run cell of the
// table with exactly the attributes colspan and bgcolor, and bgcolor's value
// is the name itself. All tables go to the parser at once, each followed by
// an <hr> tag.
TEST_F(OutputHtml, HostileColorNamesParseBackAsOneAttribute) {
  // The check needs an outside interpreter, so the test is skipped rather than failed where
  // python3 cannot be started.
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  struct Case {
    const char* what;
    std::string name;
    std::string value;  // bgcolor as parsed
  };
  const Case cases[] = {
      {"tab and an event handler", "x\tonmouseover=alert(1)", "x\tonmouseover=alert(1)"},
      {"form feed", "x\fonclick=y", "x\fonclick=y"},
      {"carriage return without line feed", "x\ronload=y", "x\ronload=y"},
      {"space", "x onclick=y", "x onclick=y"},
      {"equals sign", "x=y", "x=y"},
      {"double quote", "x\"onclick=\"y", "x\"onclick=\"y"},
      {"single quote", "x'onclick='y", "x'onclick='y"},
      {"back quote", "x`onclick=`y", "x`onclick=`y"},
      {"less-than and markup", "x<script>y", "x<script>y"},
      {"greater-than", "x>y", "x>y"},
      {"ampersand and a reference", "x&lt;y", "x&lt;y"},
      // Python's parser drops references to control characters that are not
      // white space; what matters is that they stay inside the value.
      {"control bytes and DEL", "\x01x\x1F\x7F", "x"},
      {"plain name", "#c00000", "#c00000"},
  };
  std::string fragments;
  for (const Case& c : cases) {
    // Only c.name goes into the colour table; c.value is kept apart because the parser may report
    // something else, as it does for the control bytes.
    std::strcpy(names_.names['b' - LETTER_CODE_OFFSET], c.name.c_str());
    Grid grid({"bb#"});
    grid.state.color_names = &names_;
    fragments += capture([&](std::FILE* out) { print_html(grid.state, out); }) + "<hr>";
  }
  // The same through the whole program, from a colour line of a puzzle file.
  const RunResult run = run_kerol({"-h", "-"}, std::string("color: b=x\tonmouseover=alert(1)\nb2\n:\nb1\nb1\n"));
  EXPECT_EQ(run.status, 0);
  // The program's table goes last, after those of the hand-built grids, so it sits at index
  // std::size(cases) in the loop below.
  fragments += run.out + "<hr>";

  // Starts with one empty table, and each hr tag opens another. The last hr therefore leaves an
  // empty table at the end.
  std::vector<std::vector<std::string>> tables(1);
  for (const std::string& tag : parsed_start_tags(fragments)) {
    if (tag == "hr") {
      tables.emplace_back();
    } else {
      tables.back().push_back(tag);
    }
  }
  // With 13 cases there are 14 hr tags and so 15 entries, one for each case, one for the program
  // and the empty one at the end. ASSERT stops here on a mismatch, since the loop below indexes
  // tables without a check.
  ASSERT_EQ(tables.size(), std::size(cases) + 2);
  const std::vector<std::string> frame_row(5, "td");  // corner, 3 markers, corner
  for (size_t i = 0; i <= std::size(cases); ++i) {
    // The final round checks the program's own output. Its puzzle is two cells wide and one high,
    // a single run of b, while the hand-built grid "bb#" is three wide.
    const bool whole_run = i == std::size(cases);
    SCOPED_TRACE(whole_run ? "kerol -h" : cases[i].what);
    const std::string value = whole_run ? "x\tonmouseover=alert(1)" : cases[i].value;
    // Only start tags are listed, in document order: the table and its first row, the top frame,
    // the row with its edges and runs, then the bottom frame.
    std::vector<std::string> expected = {
        "table\tborder=" + hex("0") + "\tcellspacing=" + hex("0") + "\tcellpadding=" + hex("0"), "tr"};
    // The narrower grid of the program has one column marker fewer, so one td is left out, here
    // and in the bottom frame.
    expected.insert(expected.end(), frame_row.begin(), frame_row.end() - (whole_run ? 1 : 0));
    expected.insert(expected.end(), {"tr", "td", "td\tcolspan=" + hex("2") + "\tbgcolor=" + hex(value)});
    // The black run exists only in the hand-built grids; it shows that the cell after the coloured
    // one is still parsed as a cell of its own.
    if (!whole_run) expected.push_back("td\tcolspan=" + hex("1") + "\tbgcolor=" + hex("black"));
    expected.insert(expected.end(), {"td", "tr"});
    expected.insert(expected.end(), frame_row.begin(), frame_row.end() - (whole_run ? 1 : 0));
    EXPECT_EQ(tables[i], expected);
  }
}

// Column and row n carry their number modulo 100 on every fifth, the edge
// character otherwise, in both framed renderings.
TEST_F(OutputMarkers, EveryFifthLineIsNumbered) {
  struct Case {
    int n;
    const char* label;  // nullptr: the edge character
  };
  const Case cases[] = {{1, nullptr},  {4, nullptr}, {5, "05"},      {10, "10"},  {11, nullptr},  {95, "95"},
                        {99, nullptr}, {100, "00"},  {101, nullptr}, {105, "05"}, {299, nullptr}, {300, "00"}};
  const std::string column_edge = sjis("―");
  const std::string row_edge = sjis("｜");

  // One grid is 300 columns by 1 row and the other 1 by 300, so each direction passes 100, 200 and
  // 300 without needing a large square grid.
  Grid wide_grid(blank_rows(300, 1));
  const std::vector<std::string> wide =
      split_lines(capture([&](std::FILE* out) { print_wide_text(wide_grid.state, out); }));
  Grid tall_grid(blank_rows(1, 300));
  const std::vector<std::string> tall =
      split_lines(capture([&](std::FILE* out) { print_wide_text(tall_grid.state, out); }));
  const auto wide_html = html_rows(capture([&](std::FILE* out) { print_html(wide_grid.state, out); }));
  const auto tall_html = html_rows(capture([&](std::FILE* out) { print_html(tall_grid.state, out); }));
  // A frame line above and one below are added to the rows, hence 1 + 2 and 300 + 2. These are
  // ASSERTs because the loop below indexes by position.
  ASSERT_EQ(wide.size(), 3u);
  ASSERT_EQ(tall.size(), 302u);
  ASSERT_EQ(wide_html.size(), 3u);
  ASSERT_EQ(tall_html.size(), 302u);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const size_t n = static_cast<size_t>(c.n);
    // Without a label the two directions expect different characters, the horizontal edge for a
    // column and the vertical one for a row.
    const std::string column = c.label ? c.label : column_edge;
    const std::string row = c.label ? c.label : row_edge;
    // Full-width text: each position is two bytes wide, the corner first.
    EXPECT_EQ(wide[0].substr(2 * n, 2), column);
    // The corner takes bytes 0 and 1, so column n starts at byte 2n: column 100 has its "00" at
    // byte 200.
    EXPECT_EQ(wide[2].substr(2 * n, 2), column);
    EXPECT_EQ(tall[n].substr(0, 2), row);
    EXPECT_EQ(tall[n].substr(tall[n].size() - 2), row);
    // HTML: one table cell per position, the corner first.
    EXPECT_EQ(wide_html[0][n], column);
    EXPECT_EQ(wide_html[2][n], column);
    EXPECT_EQ(tall_html[n].front(), row);
    EXPECT_EQ(tall_html[n].back(), row);
  }
}

TEST_F(OutputReport, Reports) {
  struct Case {
    uint32_t flags;
    int16_t width, height;
    int32_t limit;
    // The index in this list is the depth, and a list may run past the limit to show that the
    // extra depths are ignored.
    std::vector<std::pair<int64_t, int64_t>> stats;  // duplex and 2Dhypo counts from depth 0
    TimeStamp start, end;
    std::string expected;
  };
  // allsteps adds both counts of each listed depth, 57 + 3 + 212 + 0 = 272. The time is 1002.000 -
  // 1000.954 = 1.046 seconds.
  const std::string solved_in_pass_one =
      "===== answer (25 x 20) =====\n"
      "===== steps =====\n"
      "LV0: duplex=57 2Dhypo=3 \n"
      "LV1: duplex=212 2Dhypo=0 \n"
      "allsteps=272\n"
      "===== time 00:00:01.046=====\n";
  const std::string with_breaks =
      "===== answer (25 x 20) =====<br>\n"
      "===== steps =====<br>\n"
      "LV0: duplex=57 2Dhypo=3 <br>\n"
      "LV1: duplex=212 2Dhypo=0 <br>\n"
      "allsteps=272<br>\n"
      "===== time 00:00:01.046=====<br>\n";
  const std::vector<std::pair<int64_t, int64_t>> stats_25x20 = {{57, 3}, {212, 0}};
  // In the case with limit 2 the total is 40 + 9 + 100 + 20 + 300 = 469, without the 14 steps of
  // depth 3, and 3723 seconds read as 01:02:03. The last case adds up to 7294967296, which needs
  // 64-bit counters and 64-bit printing.
  const Case cases[] = {
      {0, 25, 20, 1, stats_25x20, {1000, 954}, {1002, 0}, solved_in_pass_one},
      {OPT_HTML, 25, 20, 1, stats_25x20, {1000, 954}, {1002, 0}, with_breaks},
      // -h decides the line end also when -t chooses the full-width picture.
      {OPT_HTML | OPT_WIDE_TEXT, 25, 20, 1, stats_25x20, {1000, 954}, {1002, 0}, with_breaks},
      // Finished by the first sweep: one depth line.
      {0,
       5,
       3,
       0,
       {{12, 0}},
       {7, 0},
       {7, 3},
       "===== answer (5 x 3) =====\n"
       "===== steps =====\n"
       "LV0: duplex=12 2Dhypo=0 \n"
       "allsteps=12\n"
       "===== time 00:00:00.003=====\n"},
      // Counts of depths beyond the limit are neither listed nor added up.
      {0,
       1,
       300,
       2,
       {{40, 9}, {100, 20}, {300, 0}, {7, 7}},
       {0, 0},
       {3723, 450},
       "===== answer (1 x 300) =====\n"
       "===== steps =====\n"
       "LV0: duplex=40 2Dhypo=9 \n"
       "LV1: duplex=100 2Dhypo=20 \n"
       "LV2: duplex=300 2Dhypo=0 \n"
       "allsteps=469\n"
       "===== time 01:02:03.450=====\n"},
      // Counts at and beyond 2^31, and a total beyond 2^32, print in full.
      {0,
       4,
       4,
       1,
       {{2147483647, 2147483648}, {3000000000, 1}},
       {0, 0},
       {1, 0},
       "===== answer (4 x 4) =====\n"
       "===== steps =====\n"
       "LV0: duplex=2147483647 2Dhypo=2147483648 \n"
       "LV1: duplex=3000000000 2Dhypo=1 \n"
       "allsteps=7294967296\n"
       "===== time 00:00:01.000=====\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Built without a Grid and with no cells assigned, since the report is expected to need only
    // the flags, size, limit, counters and times.
    SolveState state{};
    state.option_flags = c.flags;
    state.level_limit = c.limit;
    state.width = c.width;
    state.height = c.height;
    for (size_t level = 0; level < c.stats.size(); ++level) {
      state.level_stats[level][0] = c.stats[level].first;
      state.level_stats[level][1] = c.stats[level].second;
    }
    state.start_time = c.start;
    state.end_time = c.end;
    EXPECT_EQ(capture([&](std::FILE* out) { print_report(state, out); }), c.expected);
  }
}

TEST_F(OutputElapsed, TimeText) {
  struct Case {
    TimeStamp start, end;
    const char* expected;
  };
  // In the first case 100 - 900 is -800 ms, so one second is borrowed and 2 s becomes 1 s and 200
  // ms. In the fifth, 90061 seconds less one day of 86400 leave 3661, or 01:01:01. An end before
  // the start gives zero rather than a negative time.
  const Case cases[] = {
      {{10, 900}, {12, 100}, "00:00:01.200"},  // milliseconds borrow a second
      {{10, 100}, {12, 900}, "00:00:02.800"},
      {{5, 5}, {5, 5}, "00:00:00.000"},
      {{0, 0}, {86399, 999}, "23:59:59.999"},
      {{100, 0}, {100 + 86400 + 3600 + 60 + 1, 5}, "01:01:01.005"},  // whole days dropped
      {{12, 0}, {10, 0}, "00:00:00.000"},                            // clock set back
      {{10, 500}, {10, 400}, "00:00:00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    char text[32];
    // Leaves no zero byte in the buffer, so the terminator that the comparison relies on has to
    // come from format_elapsed itself.
    std::memset(text, 'x', sizeof text);
    format_elapsed(text, static_cast<int>(sizeof text), c.start, c.end);
    EXPECT_STREQ(text, c.expected);
  }
}

}  // namespace
