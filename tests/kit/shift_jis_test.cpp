// kerol's files are Shift_JIS (code page 932) and kerolkit's text is UTF-8:
// names and comments decoded on reading, encoded on writing, exact through
// webpbn XML and back, and every byte or character that does not convert
// named in a message.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/formats.h"
#include "kit/shift_jis.h"
#include "kit_support.h"

namespace {

using kit_test::test_messages;

// A puzzle of a black cell and one of letter b, with this color: name.
std::string two_cells(const std::string& name) { return "color: b=" + name + "\n1 b1\n:\n1\nb1\n/\n"; }

// The bytes of a colour name in a kerol file, in UTF-8, and back in a kerol
// file after a trip through webpbn XML ("" when the trip back is refused).
struct NameCase {
  const char* label;
  std::string kerol;
  std::string utf8;
  std::string back;
  std::string read_warning;  // what reading says, "" for nothing
  std::string refusal;       // what writing it back says, when it is refused
};

const std::string REPLACEMENT = "\xEF\xBF\xBD";

std::vector<NameCase> name_cases() {
  const std::string not_sjis =
      "kerolkit: in:1: warning: the byte 0x85 begins no Shift_JIS character; kerolkit shows "
      "it and any others as U+FFFD\n";
  return {
      {"ascii", "sky", "sky", "sky", "", ""},
      {"blue_kanji", "\x90\xC2", "\xE9\x9D\x92", "\x90\xC2", "", ""},  // 青
      // 表: its second byte is 0x5C, a backslash in ASCII.
      {"backslash_second_byte", "\x95\x5C", "\xE8\xA1\xA8", "\x95\x5C", "", ""},
      // ｱｲﾟ, one byte each.
      {"half_width_katakana", "\xB1\xB2\xDF", "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBE\x9F", "\xB1\xB2\xDF", "", ""},
      {"wave_dash", "\x81\x60", "\xEF\xBD\x9E", "\x81\x60", "", ""},  // ～, U+FF5E as Windows reads it
      // 纊, an IBM extension NEC also gave a code: back in the code Windows writes.
      {"nec_selected_ibm_extension", "\xED\x40", "\xE7\xBA\x8A", "\xFA\x5C", "", ""},
      {"mixed", "a\x90\xC2-\xB1", "a\xE9\x9D\x92-\xEF\xBD\xB1", "a\x90\xC2-\xB1", "", ""},
      // 0x85 0x40 is no character (0x40 is then read again as '@'), nor is 0x80.
      {"invalid_bytes", "\x85\x40x\x80", REPLACEMENT + "@x" + REPLACEMENT, "", not_sjis,
       "kerolkit: in: cannot write kerol's format: the colour name '" + REPLACEMENT + "@x" + REPLACEMENT +
           "' has no RGB value and Shift_JIS has no code for '" + REPLACEMENT + "'\n"},
      {"lead_byte_at_the_end", "ab\x90", "ab" + REPLACEMENT, "",
       "kerolkit: in:1: warning: the byte 0x90 begins no Shift_JIS character; kerolkit shows it and any others as "
       "U+FFFD\n",
       "kerolkit: in: cannot write kerol's format: the colour name 'ab" + REPLACEMENT +
           "' has no RGB value and Shift_JIS has no code for '" + REPLACEMENT + "'\n"},
  };
}

TEST(KitShiftJis, NamesThroughXmlAndBack) {
  ASSERT_TRUE(kit::shift_jis_available());
  for (const NameCase& c : name_cases()) {
    SCOPED_TRACE(c.label);
    kit::Messages read = test_messages();
    kit::Puzzle puzzle;
    ASSERT_EQ(kit::read_kerol(two_cells(c.kerol), puzzle, read), 0) << read.text;
    ASSERT_EQ(puzzle.palette.size(), 3u);  // white, black, b
    EXPECT_EQ(puzzle.palette[2].name, c.utf8);
    EXPECT_EQ(read.text, c.read_warning);

    kit::Messages written = test_messages();
    std::string xml;
    ASSERT_EQ(kit::write_xml(puzzle, xml, written), 0) << written.text;
    EXPECT_NE(xml.find("<color name=\"" + c.utf8 + "\" char=\"b\" fallback=\"yes\">"), std::string::npos) << xml;
    kit::Puzzle from_xml;
    ASSERT_EQ(kit::read_xml(xml, 1, from_xml, written), 0) << written.text;
    EXPECT_EQ(from_xml.palette.back().name, c.utf8);
    EXPECT_EQ(from_xml.palette.back().rgb, kit::NO_RGB);

    kit::Messages back = test_messages();
    std::string kerol;
    if (c.back.empty()) {
      EXPECT_EQ(kit::write_kerol(from_xml, kerol, back), -1);
      EXPECT_EQ(kerol, "");
      EXPECT_EQ(back.text, c.refusal);
    } else {
      ASSERT_EQ(kit::write_kerol(from_xml, kerol, back), 0) << back.text;
      EXPECT_EQ(kerol, two_cells(c.back));
      EXPECT_EQ(back.text, "");
    }
  }
}

// Names from other formats, in UTF-8, into kerol's format: encoded, with
// kerol's limit of 30 bytes counted after encoding, and refused by name
// when Shift_JIS cannot hold them.
TEST(KitShiftJis, NamesIntoKerolFormat) {
  // 青 15 and 16 times: 30 and 32 bytes of Shift_JIS, 45 and 48 of UTF-8.
  std::string fifteen, fifteen_sjis;
  for (int i = 0; i < 15; ++i) {
    fifteen += "\xE9\x9D\x92";
    fifteen_sjis += "\x90\xC2";
  }
  const std::string sixteen = fifteen + "\xE9\x9D\x92";
  const std::string refused = "kerolkit: in: cannot write kerol's format: the colour name '";
  struct Case {
    const char* label;
    kit::Colour colour;
    std::string written;  // the color: line, "" when refused
    std::string said;
  } cases[] = {
      {"kanji", {"\xE9\x9D\x92\xE7\xB7\x91", "x", kit::NO_RGB}, "color: x=\x90\xC2\x97\xCE\n", ""},  // 青緑
      {"thirty_bytes", {fifteen, "x", kit::NO_RGB}, "color: x=" + fifteen_sjis + "\n", ""},
      {"thirty_two_bytes",
       {sixteen, "x", kit::NO_RGB},
       "",
       refused + sixteen +
           "' has no RGB value and kerol would cut it or misread it (at most 30 bytes in Shift_JIS, no "
           "blank, comma or control character)\n"},
      // A newline would make the rest of the name a clue line.
      {"newline",
       {"a\nb", "x", kit::NO_RGB},
       "",
       refused + "a?b' has no RGB value and kerol would cut it or misread it (at most 30 bytes in Shift_JIS, no blank, "
                 "comma or control character)\n"},
      {"latin_letter",
       {"caf\xC3\xA9", "x", kit::NO_RGB},
       "",
       refused + "caf\xC3\xA9' has no RGB value and Shift_JIS has no code for '\xC3\xA9'\n"},
      // A byte of another encoding (a Latin-1 name) is no character at all.
      {"not_utf8",
       {"caf\xE9", "x", kit::NO_RGB},
       "",
       refused + "caf?' has no RGB value and Shift_JIS has no code for '?'\n"},
      // With an RGB value the name is not needed.
      {"latin_letter_with_rgb", {"caf\xC3\xA9", "x", 0x123456}, "color: x=#123456\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    kit::Puzzle puzzle;
    puzzle.width = 2;
    puzzle.height = 1;
    puzzle.palette = {{"white", ".", 0xffffff}, {"black", "#", 0}, c.colour};
    puzzle.rows = {{kit::Run{1, 1}, kit::Run{2, 1}}};
    puzzle.columns = {{kit::Run{1, 1}}, {kit::Run{2, 1}}};
    kit::Messages messages = test_messages();
    std::string out;
    const int status = kit::write_kerol(puzzle, out, messages);
    EXPECT_EQ(messages.text, c.said);
    if (c.written.empty()) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(out, "");
    } else {
      ASSERT_EQ(status, 0);
      EXPECT_EQ(out, c.written + "1 x1\n:\n1\nx1\n/\n");
    }
  }
}

// Comments: decoded on reading, encoded on writing with '?' for what
// Shift_JIS has no code for, and cut to kerol's line length on a character
// boundary.
TEST(KitShiftJis, Comments) {
  kit::Messages messages = test_messages();
  kit::Puzzle puzzle;
  ASSERT_EQ(kit::read_kerol("# title: \x90\xC2\x82\xA2\x8A\x47\n# \x95\x5C\n1\n:\n1\n/\n", puzzle, messages), 0);
  EXPECT_EQ(puzzle.title, "\xE9\x9D\x92\xE3\x81\x84\xE7\xB5\xB5");  // 青い絵
  EXPECT_EQ(puzzle.notes, std::vector<std::string>{"\xE8\xA1\xA8"});
  EXPECT_EQ(messages.text, "");

  puzzle.title = "\xC2\xA9 \xE9\x9D\x92";  // © 青
  puzzle.notes.clear();
  std::string out;
  ASSERT_EQ(kit::write_kerol(puzzle, out, messages), 0);
  EXPECT_EQ(out, "# title: ? \x90\xC2\n1\n:\n1\n/\n");
  EXPECT_EQ(messages.text,
            "kerolkit: in: warning: the title has characters Shift_JIS has no code for, such as '\xC2\xA9'; kerol's "
            "format gets '?' for them\n");

  // A Ctrl-Z would end kerol's input, a newline the comment.
  puzzle.title = "a\x1A\nb\tc";
  ASSERT_EQ(kit::write_kerol(puzzle, out, messages), 0);
  EXPECT_EQ(out, "# title: a  b\tc\n1\n:\n1\n/\n");

  // "# title: " and 144 of 200 two-byte characters make 297 bytes; the
  // 145th would pass kerol's 298.
  std::string long_title, kept;
  for (int i = 0; i < 200; ++i) long_title += "\xE9\x9D\x92";
  for (int i = 0; i < 144; ++i) kept += "\x90\xC2";
  puzzle.title = long_title;
  kit::Messages quiet = test_messages();
  ASSERT_EQ(kit::write_kerol(puzzle, out, quiet), 0);
  EXPECT_EQ(out, "# title: " + kept + "\n1\n:\n1\n/\n");
  kit::Puzzle back;
  ASSERT_EQ(kit::read_kerol(out, back, quiet), 0);
  EXPECT_EQ(back.title, long_title.substr(0, 144 * 3));
  EXPECT_EQ(quiet.text, "");
}

// The program itself: a Shift_JIS name reaches XML and the messages whole,
// and comes back as the same bytes.
TEST(KitShiftJis, ConvertOnTheCommandLine) {
  const std::string scratch = kit_test::scratch_dir();
  const std::string kerol = "#\ncolor: b=\x90\xC2\n1 b1\n:\n1\nb1\n/\n";
  kit_test::write_text(scratch + "/blue.txt", kerol);
  const kit_test::RunResult xml = kit_test::run_kerolkit({"convert", "--to", "xml", scratch + "/blue.txt"});
  ASSERT_EQ(xml.status, 0) << xml.err;
  // 青 is blue; the value is kerolkit's, so reading back keeps the name alone.
  EXPECT_NE(xml.out.find("<color name=\"\xE9\x9D\x92\" char=\"b\" fallback=\"yes\">0000ff</color>"), std::string::npos)
      << xml.out;
  EXPECT_EQ(xml.err, "");
  const kit_test::RunResult back = kit_test::run_kerolkit({"convert", "--from", "xml", "-"}, xml.out);
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, "color: b=\x90\xC2\n1 b1\n:\n1\nb1\n/\n");
  std::filesystem::remove_all(scratch);
}

TEST(KitShiftJis, Prefix) {
  EXPECT_EQ(kit::shift_jis_prefix("a\x90\xC2\xB1", 2), "a");
  EXPECT_EQ(kit::shift_jis_prefix("a\x90\xC2\xB1", 3), "a\x90\xC2");
  EXPECT_EQ(kit::shift_jis_prefix("a\x90\xC2\xB1", 4), "a\x90\xC2\xB1");
  EXPECT_EQ(kit::shift_jis_prefix("a\x90", 9), "a\x90");
}

}  // namespace
