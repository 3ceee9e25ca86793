// kerol's colour letters through a conversion: every letter keeps its
// colour, or its lack of one, and only black goes unlettered.

#include <gtest/gtest.h>

#include <string>

#include "kit/colours.h"
#include "kit/formats.h"
#include "kit_support.h"

namespace {

// kerol files that the writer gives back byte for byte.
TEST(KitKerolLetters, KerolFilesComeBackAsTheyWere) {
  const char* const files[] = {
      "color: A=navy\nA1\n:\nA1\n/\n",        "A1\n:\nA1\n/\n", "color: A=navy\nA1 1\n:\nA1\n1\n/\n", "r1\n:\nr1\n/\n",
      "color: q=#123456\nq2\n:\nq1\nq1\n/\n",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    kit::Messages messages = kit_test::test_messages();
    kit::Puzzle puzzle;
    ASSERT_EQ(kit::read_kerol(file, puzzle, messages), 0) << messages.text;
    std::string out;
    ASSERT_EQ(kit::write_kerol(puzzle, out, messages), 0) << messages.text;
    EXPECT_EQ(out, file);
    EXPECT_EQ(out.find("unlettered"), std::string::npos);
  }
}

// A one-colour puzzle of another format keeps its colour in kerol's: a
// letter and a color: entry, not black clues and a comment.
TEST(KitKerolLetters, OnlyColourOfAnotherFormatKeepsItsLetter) {
  struct Case {
    kit::Format format;
    const char* text;
    const char* kerol;
  };
  const Case cases[] = {
      {kit::Format::non, "width 1\nheight 1\ncolor n #000080\nrows\n1n\ncolumns\n1n\n",
       "color: n=#000080\nn1\n:\nn1\n/\n"},
      {kit::Format::g, "#d\n 1:# red\n:\n2\n:\n1\n1\n", "r2\n:\nr1\nr1\n/\n"},
      {kit::Format::non, "width 1\nheight 1\nrows\n1\ncolumns\n1\n", "1\n:\n1\n/\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    kit::Messages messages = kit_test::test_messages();
    kit::Puzzle puzzle;
    kit::ReadOptions options;
    options.from = c.format;
    ASSERT_EQ(kit::read_puzzle_bytes("in", c.text, options, puzzle, messages), 0) << messages.text;
    std::string out;
    ASSERT_EQ(kit::write_kerol(puzzle, out, messages), 0) << messages.text;
    EXPECT_EQ(out, c.kerol);
    kit::Puzzle back;
    ASSERT_EQ(kit::read_kerol(out, back, messages), 0) << messages.text;
    EXPECT_EQ(kit::display_rgb(back, back.rows[0][0].color), kit::display_rgb(puzzle, puzzle.rows[0][0].color));
  }
}

}  // namespace
