// Text readers on awkward text: .non titles that come back as they were
// written, blocks whose line count differs from the size the file declares,
// line ends of every kind, and .g declarations with wide characters.

#include <gtest/gtest.h>

#include <string>

#include "kit/formats.h"
#include "kit_support.h"

namespace {

kit::Puzzle one_cell() {
  kit::Puzzle puzzle;
  puzzle.width = 1;
  puzzle.height = 1;
  puzzle.palette = {{"white", "", 0xffffff}, {"black", "", 0}};
  puzzle.rows = {{{1, 1}}};
  puzzle.columns = {{{1, 1}}};
  return puzzle;
}

// The reader decodes character references in titles, so whatever the writer
// puts there, references and quotes included, reads back the same.
TEST(KitNonText, TitleAuthorAndCopyrightReadBack) {
  const std::string texts[] = {
      "AT&amp;T &copy;", "AT&T", "&#65;", "say \"hi\" & go", "&&;&", "caf\xC3\xA9 & \xE8\xB5\xA4",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    kit::Puzzle puzzle = one_cell();
    puzzle.title = text;
    puzzle.author = text;
    puzzle.copyright = text;
    kit::Messages messages = kit_test::test_messages();
    std::string out;
    ASSERT_EQ(kit::write_non(puzzle, out, messages), 0);
    kit::Puzzle back;
    ASSERT_EQ(kit::read_non(out, back, messages), 0) << messages.text;
    EXPECT_EQ(back.title, text) << out;
    EXPECT_EQ(back.author, text);
    EXPECT_EQ(back.copyright, text);
  }
}

}  // namespace

namespace {

// A block with fewer lines than the size ends at the next keyword, and one
// with more has a clue line after its last: both are said as such. Line ends
// may be newlines, CR LF or CR alone.
TEST(KitNonText, BlockLengthsAndLineEnds) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // "" when the file reads
  };
  const Case cases[] = {
      {"fewer_rows", "width 1\nheight 3\nrows\n1\n1\ncolumns\n2\n",
       "kerolkit: in:3: the rows block holds 2 of the 3 lines the height says\n"},
      {"fewer_columns_then_goal", "width 2\nheight 1\nrows\n1\ncolumns\n1\ngoal \"10\"\n",
       "kerolkit: in:5: the columns block holds 1 of the 2 lines the width says\n"},
      {"more_rows", "width 1\nheight 1\nrows\n1\n1\ncolumns\n1\n",
       "kerolkit: in:5: the rows block holds more than the 1 lines the height says\n"},
      {"more_rows_after_blank", "width 1\nheight 1\nrows\n1\n\n0\ncolumns\n1\n",
       "kerolkit: in:6: the rows block holds more than the 1 lines the height says\n"},
      {"more_named_clues", "width 1\nheight 1\ncolor red ff0000 r\nrows\nred 1\nred 1\ncolumns\nred 1\n",
       "kerolkit: in:6: the rows block holds more than the 1 lines the height says\n"},
      {"more_columns_at_end", "width 1\nheight 1\nrows\n1\ncolumns\n1\n1\n",
       "kerolkit: in:7: the columns block holds more than the 1 lines the width says\n"},
      {"exact", "width 1\nheight 1\nrows\n1\ncolumns\n1\n\n", ""},
      {"commas_after_rows", "width 1\nheight 1\nrows\n1\n,\ncolumns\n1\n", ""},  // no clue line: passed over
      {"cr_line_ends", "width 2\rheight 1\rrows\r2\rcolumns\r1\r1\r", ""},
      {"crlf_line_ends", "width 2\r\nheight 1\r\nrows\r\n2\r\ncolumns\r\n1\r\n1\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::Messages messages = kit_test::test_messages();
    kit::Puzzle puzzle;
    const int rc = kit::read_non(c.text, puzzle, messages);
    EXPECT_EQ(rc, c.message.empty() ? 0 : -1);
    EXPECT_EQ(messages.text, c.message);
  }
}

// A .mk file with carriage returns alone as line ends reads as with
// newlines.
TEST(KitNonText, MkWithCarriageReturnLineEnds) {
  kit::Messages messages = kit_test::test_messages();
  kit::Puzzle puzzle;
  ASSERT_EQ(kit::read_mk("1 2\r2\r#\r1\r1\r", puzzle, messages), 0) << messages.text;
  EXPECT_EQ(puzzle.width, 2);
  EXPECT_EQ(puzzle.height, 1);
}

}  // namespace

namespace {

// A .g colour declaration may show its colour as a character of several
// bytes; the colour's word after it is read whole.
TEST(KitNonText, GDeclarationWithAWideShownCharacter) {
  kit::Messages messages = kit_test::test_messages();
  kit::Puzzle puzzle;
  const std::string text =
      "#d\n 0:\xC2\xB7 white\n 1:\xE2\x96\x88 black\n r:\xF0\x9F\x9F\xA5 red my red\n:\n1 1r\n:\n1\n1r\n";
  ASSERT_EQ(kit::read_g(text, puzzle, messages), 0) << messages.text;
  EXPECT_EQ(messages.text, "");
  ASSERT_EQ(puzzle.palette.size(), 3u);
  EXPECT_EQ(puzzle.palette[0].name, "white");
  EXPECT_EQ(puzzle.palette[1].name, "black");
  EXPECT_EQ(puzzle.palette[2].name, "red");
  EXPECT_EQ(puzzle.palette[2].rgb, 0xff0000);
}

}  // namespace
