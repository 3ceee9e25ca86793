// The text helpers that make quoted input safe for one line of a terminal,
// and the readers' messages that use them.

#include <gtest/gtest.h>

#include <string>

#include "kit/formats.h"
#include "kit/text_util.h"
#include "kit_support.h"

namespace {

// Expects one '?' for each well-formed character that is replaced, however many bytes it takes,
// but one '?' per byte where the UTF-8 is malformed: C2 9B gives a single '?', while the cut-off
// pair E8 B5 gives two.
TEST(KitTextUtil, PrintableMapsWhatActsOnATerminal) {
  struct Case {
    const char* name;
    // A std::string, not a char pointer, because c0_and_del holds a NUL; that case passes its
    // length of 14 so the text does not end at the NUL.
    std::string text;
    std::string shown;
  };
  // Some literals are split in two because a hex escape takes in every hex digit after it: "\x9B"
  // directly followed by "31m" would read as one longer escape. The last case holds U+2065 and
  // U+206A, the code points on either side of the isolates U+2066 to U+2069, so a range check that
  // is off by one fails here.
  const Case cases[] = {
      {"plain", "Red cap", "Red cap"},
      {"accents_and_kana", "caf\xC3\xA9 \xE8\xB5\xA4", "caf\xC3\xA9 \xE8\xB5\xA4"},
      {"c0_and_del", std::string("a\0b\tc\nd\x1b[31me\x7f", 14), "a?b?c?d?[31me?"},
      {"c1_as_utf8",
       "a\xC2\x9B"
       "31m\xC2\x85z",
       "a?31m?z"},
      {"lone_csi_byte",
       "a\x9B"
       "31m",
       "a?31m"},
      {"truncated_sequence", "ab\xE8\xB5", "ab??"},
      {"overlong_slash", "\xC0\xAF", "??"},
      {"right_to_left_override", "file\xE2\x80\xAEtxt.exe", "file?txt.exe"},
      {"embeddings_and_marks", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
       "???????"},
      {"isolates", "\xE2\x81\xA6x\xE2\x81\xA7y\xE2\x81\xA8z\xE2\x81\xA9", "?x?y?z?"},
      {"line_separator",
       "a\xE2\x80\xA8"
       "b",
       "a?b"},
      {"neighbours_kept", "\xE2\x80\x94\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\x94\xE2\x81\xA5\xE2\x81\xAA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kit::printable(c.text), c.shown);
  }
}

// The limit counts characters, not bytes, and the dots come on top of it: 45 kana of 3 bytes each
// are cut to 40, which is 120 bytes plus "...". Text of exactly 40 characters stays whole.
TEST(KitTextUtil, ExcerptCutsOnACharacterBoundary) {
  EXPECT_EQ(kit::excerpt("short"), "short");
  EXPECT_EQ(kit::excerpt(std::string(40, 'x')), std::string(40, 'x'));
  EXPECT_EQ(kit::excerpt(std::string(50000000, 'x')), std::string(40, 'x') + "...");
  std::string kana;
  for (int i = 0; i < 45; ++i) kana += "\xE8\xB5\xA4";
  std::string first;
  for (int i = 0; i < 40; ++i) first += "\xE8\xB5\xA4";
  EXPECT_EQ(kit::excerpt(kana), first + "...");
  EXPECT_EQ(kit::excerpt("abcdef", 3), "abc...");
}

}  // namespace

namespace {

// A reader's message quotes at most a few dozen characters of a name or a
// token, however long it is in the file.
TEST(KitTextUtil, MessagesQuoteLongNamesInPart) {
  const std::string name(1000000, 'q');
  const std::string shown = std::string(40, 'q') + "...";
  struct Case {
    kit::Format format;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {kit::Format::non, "width 1\nheight 1\nrows\n" + name + " 1\ncolumns\n1\n",
       "kerolkit: in:4: the clue names the colour '" + shown + "', which is not declared\n"},
      {kit::Format::non, "width 1\nheight 1\ncolor " + name + " nothex\n",
       "kerolkit: in:3: the colour '" + shown + "' has the value 'nothex', not an RGB value\n"},
      {kit::Format::g, "#d\n 1:# " + name + "\n:\n1" + name + "\n:\n1\n",
       "kerolkit: in:2: warning: unknown colour '" + shown +
           "'; it gets a colour of its own\n"
           "kerolkit: in:4: the colour character 'q' is not declared\n"},
      {kit::Format::xml, "<puzzleset><puzzle><color name=\"" + name + "\">xyz</color></puzzle></puzzleset>",
       "kerolkit: in:1: colour '" + shown + "' has the value 'xyz', not 3 or 6 hex digits\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    kit::Messages messages = kit_test::test_messages();
    kit::Puzzle puzzle;
    kit::ReadOptions options;
    options.from = c.format;
    EXPECT_EQ(kit::read_puzzle_bytes("in", c.text, options, puzzle, messages), -1);
    // Compares the whole text, so an additional message fails the case as well.
    EXPECT_EQ(messages.text, c.message);
  }
}

}  // namespace
