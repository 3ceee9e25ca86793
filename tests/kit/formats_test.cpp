// Every reader on the same small picture, each reader's faults with their
// line numbers, and each writer's refusals.
#include <gtest/gtest.h>

#include "kit/formats.h"
#include "kit_support.h"

namespace {

using kit_test::clue_text;
using kit_test::test_messages;

// The test picture: 5 columns x 4 rows, black and red.
//   rrr..
//   r#.##
//   .###.
//   ..rr.
constexpr const char* RED_CAP_CLUES = "r3\nr1 1 2\n3\nr2\n:\nr2\nr1 2\nr1 1 r1\n2 r1\n1\n";
// The same picture with its colours dropped, so touching runs of red and black merge. Row 2,
// "r#.##", is "r1 1 2" in colour but "2 2" here, and column 3, read downwards as "r.#r", goes from
// "r1 1 r1" to "1 2".
constexpr const char* BW_CAP_CLUES = "3\n2 2\n3\n2\n:\n2\n3\n1 2\n3\n1\n";

// One text and the clues it must give, shared by the table of the test picture and the table of
// file habits. The text is a C string and is taken up to its first NUL, so a fixture cannot hold
// that byte.
struct ReaderCase {
  const char* name;
  kit::Format format;
  const char* text;
  const char* clues;  // clue_text of the result
};

// Every entry describes the test picture, so one loop can hold them all to 5 x 4. TextAndSolution
// picks entries 2 (xml) and 4 (non) by position, so a new entry goes after those, or the indexes
// there must change with it. DamagedInputs builds its broken texts from this table too, so each
// entry also lengthens that test.
const ReaderCase reader_cases[] = {
    {"kerol", kit::Format::kerol,
     "# title: Red cap\ncolor: r=#ff0000\nr3\nr1 1 2\n3\nr2\n:\nr2\nr1 2\nr1 1 r1\n2 r1\n1\n/\n", RED_CAP_CLUES},
    {"kerol_commas_and_crlf", kit::Format::kerol,
     "r3\r\nr1,1,2\r\n3\r\nr2\r\n:\r\nr2\r\nr1 2\r\nr1 1 r1\r\n2 r1\r\n1\r\n", RED_CAP_CLUES},
    {"xml", kit::Format::xml,
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<!DOCTYPE pbn SYSTEM \"http://webpbn.com/pbn-0.1.dtd\">\n"
     "<puzzleset>\n<puzzle type=\"grid\" defaultcolor=\"black\" backgroundcolor=\"white\">\n"
     "<title>Red cap &copy; us</title>\n"
     "<color name=\"white\" char=\".\">ffffff</color>\n<color name=\"black\" char=\"#\">000000</color>\n"
     "<color name=\"red\" char=\"r\">ff0000</color>\n"
     "<clues type=\"columns\">\n<line><count color=\"red\">2</count></line>\n"
     "<line><count color=\"red\">1</count><count>2</count></line>\n"
     "<line><count color=\"red\">1</count><count>1</count><count color=\"red\">1</count></line>\n"
     "<line><count>2</count><count color=\"red\">1</count></line>\n<line><count>1</count></line>\n</clues>\n"
     "<clues type=\"rows\">\n<line><count color=\"red\">3</count></line>\n"
     "<line><count color=\"red\">1</count><count color=\"black\">1</count><count>2</count></line>\n"
     "<line><count>3</count></line>\n<line><count color=\"red\">2</count></line>\n</clues>\n"
     "<solution type=\"goal\"><image>|rrr..||r#.##||.###.||..rr.|</image></solution>\n"
     "</puzzle>\n</puzzleset>\n",
     RED_CAP_CLUES},
    {"xml_goal_only", kit::Format::xml,
     "<puzzleset><puzzle><color name=\"red\" char=\"r\">f00</color><color name=\"black\" char=\"#\">000</color>"
     "<solution><image>|rrr..|\n|r#.##|\n|.###.|\n|..rr.|</image></solution></puzzle></puzzleset>",
     RED_CAP_CLUES},
    {"non", kit::Format::non,
     "title \"Red cap, black and white\"\nby \"kerol team\"\nwidth 5\nheight 4\n\nrows\n3\n2,2\n3\n2\n\n"
     "columns\n2\n3\n1,2\n3\n1\n\ngoal \"11100110110111000110\"\n",
     BW_CAP_CLUES},
    {"non_letters", kit::Format::non,
     "title \"Red cap\"\nheight 4\nwidth 5\ncolor r #ff0000\ncolumns\n2r\n1r,2\n1r,1,1r\n2,1r\n1\nrows\n3r\n1r,1,2\n"
     "3\n2r\ngoal \"rrr00r10110111000rr0\"\n",
     RED_CAP_CLUES},
    {"non_names", kit::Format::non,
     "width 5\nheight 4\ncolor black 000000 X\ncolor red FF0000 r\nrows\nred 3\nred 1 black 1, 2\n3\nred 2\n"
     "columns\nred 2\nred 1 black 2\nred 1 black 1 red 1\n2 red 1\n1\n",
     RED_CAP_CLUES},
    {"g", kit::Format::g,
     "Red cap\n#d\n   0:.  white     background\n   1:#  black\n   r:r  #FF0000   red\n: rows\n3r\n1r 1 2\n3\n2r\n"
     ": columns\n2r\n1r 2\n1r 1 1r\n2 1r\n1\n: end\n",
     RED_CAP_CLUES},
    {"g_black_and_white_right_aligned", kit::Format::g, "\n:\n  3\n2 2\n  3\n  2\n:\n2\n3\n1 2\n3\n1", BW_CAP_CLUES},
    {"mk", kit::Format::mk, "4 5\r\n3\r\n2 2\r\n3\r\n2\r\n#\r\n2\r\n3\r\n1 2\r\n3 \r\n1\r\n\r\n", BW_CAP_CLUES},
};

TEST(KitReaders, ReadTheTestPicture) {
  for (const ReaderCase& c : reader_cases) {
    SCOPED_TRACE(c.name);
    // Messages and puzzle are made anew for each entry, so nothing left by one reader can satisfy
    // or spoil the checks on the next.
    kit::Messages messages = test_messages();
    kit::Puzzle puzzle;
    kit::ReadOptions options;
    options.from = c.format;
    ASSERT_EQ(kit::read_puzzle_bytes("in", c.text, options, puzzle, messages), 0) << messages.text;
    // An empty text rules out warnings as well as errors. For the non fixtures this also ties the
    // goal to the clues, since a goal that disagrees with them is reported as a warning (see
    // non_goal_mismatch).
    EXPECT_EQ(messages.text, "");
    EXPECT_EQ(puzzle.width, 5);
    EXPECT_EQ(puzzle.height, 4);
    std::string clues = clue_text(puzzle);
    // The letter of red is the file's own; compare with 'r'.
    for (char& ch : clues) {
      // Folding every small letter to 'r' loses nothing here, because the picture has one colour
      // besides black and clue_text writes black without a letter. The lengths and the places of
      // the coloured runs are still compared exactly, and the '?' of a colour without a symbol
      // stays as it is and fails the comparison.
      if (ch >= 'a' && ch <= 'z') ch = 'r';
    }
    EXPECT_EQ(clues, c.clues);
  }
}

// The habits of real .g and .mk files, each in a small puzzle of its own.
const ReaderCase quirk_cases[] = {
    {"g_comment_after_word_and_text_after_d", kit::Format::g,
     "#deklarace barev:\n   0:   white\n   m:%  blue   modra\n:radky:\n1m\n:\n1m\n", "m1\n:\nm1\n"},
    {"g_every_number_suffixed", kit::Format::g, "\n#d\nz:z  #9CF200\nk:k  #000000\n: rows\n  1z 1k\n: columns\n1z\n1k",
     "z1 k1\n:\nz1\nk1\n"},
    {"g_special_output_chars", kit::Format::g, "#d\n0:+ white\n1:. black\n:\n2   \n:\n1 \n1\n", "2\n:\n1\n1\n"},
    {"g_empty_column_inside", kit::Format::g, "#d\n1:# black\n:\n1 1\n:\n1\n\n1\n:\n", "1 1\n:\n1\n-\n1\n"},
    {"g_lone_zero", kit::Format::g, ":\n1\n:\n0\n1\n", "1\n:\n-\n1\n"},
    {"mk_trailing_blank_lines_and_zero", kit::Format::mk, "2 2\r\n1 \r\n0\r\n#\r\n1\r\n0\r\n\r\n\r\n\r\n",
     "1\n-\n:\n1\n-\n"},
};

// Unlike the test above, this one compares the letters exactly, so the blue declared as 'm' must
// come back as "m1". Sizes and messages are not checked, so a warning alone would not fail an
// entry.
TEST(KitReaders, RealFileHabits) {
  for (const ReaderCase& c : quirk_cases) {
    SCOPED_TRACE(c.name);
    kit::Messages messages = test_messages();
    kit::Puzzle puzzle;
    kit::ReadOptions options;
    options.from = c.format;
    ASSERT_EQ(kit::read_puzzle_bytes("in", c.text, options, puzzle, messages), 0) << messages.text;
    EXPECT_EQ(clue_text(puzzle), c.clues);
  }
  // X11's names where they differ from HTML's, and the comment kept out of
  // the colour word.
  kit::Messages messages = test_messages();
  kit::Puzzle puzzle;
  // The text declares no background, yet its first colour is expected at palette entry 1 and its
  // second at entry 2.
  ASSERT_EQ(kit::read_g("#d\n1:# green  zelena\ng:g gray\n:\n1 1g\n:\n1\n1g\n", puzzle, messages), 0) << messages.text;
  EXPECT_EQ(puzzle.palette[1].name, "green");
  // X11's green is 0x00ff00 where HTML's is 0x008000, and X11's gray is 0xbebebe where HTML's is
  // 0x808080, so a lookup that prefers HTML's values fails on both.
  EXPECT_EQ(puzzle.palette[1].rgb, 0x00ff00);
  EXPECT_EQ(puzzle.palette[2].rgb, 0xbebebe);
}

// Checks what clue_text does not show: the title, the author and the stored picture.
TEST(KitReaders, TextAndSolution) {
  kit::Messages messages = test_messages();
  kit::Puzzle puzzle;
  ASSERT_EQ(kit::read_xml(reader_cases[2].text, 1, puzzle, messages), 0);
  // The fixture spells the sign as &copy; and the title must hold it as the two UTF-8 bytes C2 A9.
  EXPECT_EQ(puzzle.title, "Red cap \xC2\xA9 us");
  ASSERT_EQ(puzzle.solution.size(), 20u);
  // Cells are stored row after row, so an index is row * 5 + column, both counted from 0. Index 6
  // is row 1, column 1, the '#' of "r#.##"; index 3 is the first dot of "rrr..".
  EXPECT_EQ(puzzle.solution[0], kit::find_colour(puzzle, "red"));
  EXPECT_EQ(puzzle.solution[6], kit::find_colour(puzzle, "black"));
  EXPECT_EQ(puzzle.solution[3], kit::BACKGROUND);
  // The puzzle still holds the result of read_xml, so the title check also shows that the reader
  // replaces what was there. The xml fixture names no author, so the author can come only from
  // this text. Both pictures have 20 cells, so the size alone would not tell the two reads apart.
  ASSERT_EQ(kit::read_non(reader_cases[4].text, puzzle, messages), 0);
  EXPECT_EQ(puzzle.title, "Red cap, black and white");
  EXPECT_EQ(puzzle.author, "kerol team");
  EXPECT_EQ(puzzle.solution.size(), 20u);
}

// HTML's named references mean the same character in a document of any
// declared encoding: in an ISO-8859-1 file, "&eacute;" and the byte 0xE9
// are both "é".
TEST(KitReaders, XmlNamedReferencesInAnyEncoding) {
  // The title holds one raw byte 0xE9, and its other accents are references in plain ASCII. The
  // blank after \xE9 also ends the escape, which would otherwise take in any hex digit that
  // follows.
  const std::string rest =
      "<puzzleset><puzzle><title>caf\xE9 &eacute;t&eacute; &copy; &#233;</title>"
      "<clues type=\"columns\"><line><count>1</count></line></clues>"
      "<clues type=\"rows\"><line><count>1</count></line></clues></puzzle></puzzleset>\n";
  // The empty string stands for a document without a declaration, which XML reads as UTF-8.
  for (const char* declaration : {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", ""}) {
    SCOPED_TRACE(declaration);
    std::string text = declaration + rest;
    // The search finds the only raw 0xE9 in the text. Left in place it would be malformed UTF-8,
    // and the document would no longer be well-formed.
    if (declaration[0] == '\0') text.replace(text.find('\xE9'), 1, "\xC3\xA9");  // the same file in UTF-8
    kit::Messages messages = test_messages();
    kit::Puzzle puzzle;
    ASSERT_EQ(kit::read_xml(text, 1, puzzle, messages), 0) << messages.text;
    // Both documents must give the same UTF-8 title, whether an accent came from a raw character,
    // from &eacute; or from &#233;.
    EXPECT_EQ(puzzle.title, "caf\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC2\xA9 \xC3\xA9");
  }
}

TEST(KitReaders, PuzzleOfASet) {
  // The first puzzle is 1 x 1 and has no title; the second is 2 x 1 and has its own. Neither has
  // an author, so the checks below see both a value taken from the set and one that overrides it.
  const std::string set =
      "<puzzleset><title>Set</title><author>Set author</author>"
      "<puzzle><clues type=\"rows\"><line><count>1</count></line></clues>"
      "<clues type=\"columns\"><line><count>1</count></line></clues></puzzle>"
      "<puzzle><title>Second</title><clues type=\"rows\"><line><count>2</count></line></clues>"
      "<clues type=\"columns\"><line><count>1</count></line><line><count>1</count></line></clues></puzzle>"
      "</puzzleset>";
  kit::Messages messages = test_messages();
  kit::Puzzle puzzle;
  ASSERT_EQ(kit::read_xml(set, 2, puzzle, messages), 0) << messages.text;
  EXPECT_EQ(puzzle.width, 2);
  EXPECT_EQ(puzzle.title, "Second");
  EXPECT_EQ(puzzle.author, "Set author");
  // Choosing from a set is a note, not a fault, and the read still returns 0.
  EXPECT_EQ(messages.text, "kerolkit: in: note: the set holds 2 puzzles; this is puzzle 2 (--index chooses another)\n");
  // Drops the note of the first read. The puzzle is not cleared, so its width must go from 2 back
  // to 1 and its title from "Second" to the set's.
  messages = test_messages();
  ASSERT_EQ(kit::read_xml(set, 1, puzzle, messages), 0);
  EXPECT_EQ(puzzle.width, 1);
  EXPECT_EQ(puzzle.title, "Set");
}

TEST(KitReaders, ChoosesDetectedFormat) {
  // Only detection runs on these texts, so they need to look like their format, not to be
  // complete: "4 5\n3\n#\n1\n" counts as mk with one of the four rows it announces. An empty text
  // leaves the extension to decide, and the path "-" has none, which leaves the content.
  const struct {
    const char* path;
    const char* text;
    kit::Format format;
  } cases[] = {
      {"a.xml", "", kit::Format::xml},
      {"a.non", "", kit::Format::non},
      {"a.g", "", kit::Format::g},
      {"a.mk", "", kit::Format::mk},
      {"a.txt", "1\n:\n1\n", kit::Format::kerol},
      {"-", "\xEF\xBB\xBF<?xml version=\"1.0\"?>", kit::Format::xml},
      {"-", "title \"x\"\nwidth 5\n", kit::Format::non},
      {"-", "4 5\n3\n#\n1\n", kit::Format::mk},
      {"-", "text\n#d\n1:# black\n:\n1\n:\n1\n", kit::Format::g},
      {"-", "3\n:\n1 1 1\n", kit::Format::kerol},
      {"-", "A black-and-white puzzle\n: rows\n1\n: columns\n1\n", kit::Format::g},
      {"-", "r3\n:\nr1\nr1\nr1\n", kit::Format::kerol},
      {"-", "color: r=red\nr1\n:\nr1\n", kit::Format::kerol},
      // The content wins over an extension that names another format.
      {"a.txt", "<x/>", kit::Format::xml},
      {"cap.txt", "Red cap\n#d\n 1:# black\n:\n3\n:\n1\n1\n1\n", kit::Format::g},
      {"cap.txt", ":\n3\n:\n1\n1\n1\n", kit::Format::g},
      {"cap.txt", "1 3\n3\n#\n1\n1\n1\n", kit::Format::mk},
      {"cap.txt", "width 3\nheight 1\nrows\n3\ncolumns\n1\n1\n1\n", kit::Format::non},
      {"cap.mk", "# a kerol file\n3\n:\n1\n1\n1\n", kit::Format::kerol},
      {"cap.non", "3\n:\n1\n1\n1\n", kit::Format::kerol},
      {"cap.xml", "title \"x\"\nwidth 5\n", kit::Format::non},
      // Damaged files of the extension's format still go to its reader.
      {"bad.mk", "4\n", kit::Format::mk},
      {"bad.txt", "1\n", kit::Format::kerol},
      {"bad.non", "width 0\n", kit::Format::non},
      {"bad.g", "#d\nr\n:\n", kit::Format::g},
      {"bad.xml", "<puzzleset>\n<puzzle>\n", kit::Format::xml},
      // No format at all: nothing is guessed.
      {"hello.txt", "# Hello\n[clues]\nrows = 1 1, 2\ncolumns = 1, 2, 1\n", kit::Format::unknown},
      {"cap.pbm", "P1\n3 1\n1 1 1\n", kit::Format::unknown},
      {"cap.pbm", "P4\n3 1\n\xe0\x01", kit::Format::unknown},
      {"-", "just some words\n", kit::Format::unknown},
      {"notes.txt", "a:b\nfree text\n", kit::Format::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.text);
    EXPECT_EQ(kit::detect_format(c.path, c.text), c.format);
  }
}

// A text with one fault and the exact report it must cause. The name is more than a label for
// xml_no_puzzle_2, since the loop below looks for it.
struct FaultCase {
  const char* name;
  kit::Format format;
  const char* text;
  const char* message;  // everything reported, as printed
};

// clang-format off
const FaultCase fault_cases[] = {
    {"kerol_empty_clue_line", kit::Format::kerol, "1\n \n:\n1\n", "kerolkit: in:2: a clue line without any clue\n"},
    {"kerol_bad_clue", kit::Format::kerol, "1\n:\nx\n", "kerolkit: in:3: a clue is not a number from 1 to 32767, with an optional colour letter before it\n"},
    {"kerol_no_columns", kit::Format::kerol, "1\n", "kerolkit: in: no column clues (they follow a ':' line)\n"},
    {"kerol_totals", kit::Format::kerol, "1\n:\n1\n1\n", "kerolkit: in: colour 'black' covers 1 cell in the rows but 2 in the columns\n"},
    {"kerol_too_long", kit::Format::kerol, "3\n:\n1\n1\n", "kerolkit: in: row 1: its clues need 3 cells, it has 2\n"},
    {"kerol_bad_colour_entry", kit::Format::kerol, "color: rr\n1\n:\n1\n", "kerolkit: in: warning: a color: entry is not LETTER=NAME; kerol ignores it and the rest of its line\n"},
    {"xml_not_well_formed", kit::Format::xml, "<puzzleset>\n<puzzle>\n</puzzleset>\n", "kerolkit: in:3: not well-formed XML: Start-end tags mismatch\n"},
    {"xml_wrong_root", kit::Format::xml, "<?xml version=\"1.0\"?>\n<pbn/>\n", "kerolkit: in:2: the root element is <pbn>, not <puzzleset>\n"},
    {"xml_triddler", kit::Format::xml, "<puzzleset>\n<puzzle type=\"triddler\"/>\n</puzzleset>", "kerolkit: in:2: a puzzle of type 'triddler'; only type=\"grid\" puzzles are supported\n"},
    {"xml_undeclared_colour", kit::Format::xml, "<puzzleset><puzzle>\n<clues type=\"rows\">\n<line><count color=\"red\">1</count></line></clues></puzzle></puzzleset>", "kerolkit: in:3: <count> of the undeclared colour 'red'\n"},
    {"xml_bad_count", kit::Format::xml, "<puzzleset><puzzle><clues type=\"rows\"><line>\n<count>x</count></line></clues></puzzle></puzzleset>", "kerolkit: in:2: <count> holds 'x', not a number\n"},
    {"xml_bad_rgb", kit::Format::xml, "<puzzleset><puzzle>\n<color name=\"red\">red</color></puzzle></puzzleset>", "kerolkit: in:2: colour 'red' has the value 'red', not 3 or 6 hex digits\n"},
    {"xml_no_columns", kit::Format::xml, "<puzzleset>\n<puzzle><clues type=\"rows\"><line><count>1</count></line></clues></puzzle></puzzleset>", "kerolkit: in:2: the puzzle has no <clues type=\"columns\">\n"},
    {"xml_no_puzzle_2", kit::Format::xml, "<puzzleset><puzzle/></puzzleset>", ""},
    {"non_no_width", kit::Format::non, "height 1\nrows\n1\ncolumns\n1\n", "kerolkit: in:4: the columns block comes before the width\n"},
    {"non_bad_rule", kit::Format::non, "width 1\nheight 1\nrows\n1\ncolumns\n1x\n", "kerolkit: in:6: the clue '1x' has the colour letter 'x', which is not declared\n"},
    {"non_short_block", kit::Format::non, "width 2\nheight 1\nrows\n1\ncolumns\n1\n", "kerolkit: in:5: the columns block holds 1 of the 2 lines the width says\n"},
    {"non_bad_size", kit::Format::non, "width 0\n", "kerolkit: in:1: width '0' is not a size from 1 to 4096\n"},
    {"non_goal_mismatch", kit::Format::non, "width 1\nheight 1\nrows\n1\ncolumns\n1\ngoal \"0\"\n", "kerolkit: in: warning: the goal does not match the clues of row 1; it is ignored\n"},
    {"non_goal_too_long", kit::Format::non, "width 2\nheight 1\nrows\n1\ncolumns\n1\n0\ngoal \"100\"\n", "kerolkit: in: warning: the goal holds 3 cells, not the 2 of a 2 x 1 picture; it is ignored\n"},
    {"g_bad_declaration", kit::Format::g, "#d\nr\n:\n", "kerolkit: in:2: a colour declaration is 'CHAR:SHOWN WORD', not 'r'\n"},
    {"g_triangles", kit::Format::g, "#d\n  a:a black/orange\n:\n", "kerolkit: in:2: triangle cells ('black/orange') are not supported\n"},
    {"g_triddler", kit::Format::g, "#t\n", "kerolkit: in:1: a triddler (triangular grid) is not supported\n"},
    {"g_undeclared_char", kit::Format::g, "#d\n 1:# black\n:\n1x\n:\n1\n", "kerolkit: in:4: the colour character 'x' is not declared\n"},
    {"g_no_columns", kit::Format::g, ":\n1\n", "kerolkit: in: no ':' line between the row and the column clues\n"},
    {"mk_bad_first_line", kit::Format::mk, "4\n", "kerolkit: in:1: the first line must be the number of rows and of columns, 1 to 4096\n"},
    {"mk_short_rows", kit::Format::mk, "2 1\n1\n#\n1\n", "kerolkit: in:3: the rows end after 1 of the 2 lines the first line says\n"},
    {"mk_blank_line", kit::Format::mk, "1 1\n\n#\n1\n", "kerolkit: in:2: an empty line; an empty row or column is written 0\n"},
    {"mk_no_separator", kit::Format::mk, "1 1\n1\n1\n", "kerolkit: in:3: a line starting with '#' must follow the 1 rows\n"},
};
// clang-format on

TEST(KitReaders, Faults) {
  for (const FaultCase& c : fault_cases) {
    SCOPED_TRACE(c.name);
    kit::Messages messages = test_messages();
    kit::Puzzle puzzle;
    kit::ReadOptions options;
    options.from = c.format;
    // The entry that asks for puzzle 2 of a set of one is picked out by its name. Under another
    // name it would ask for puzzle 1, an empty <puzzle/>, and meet a different fault.
    options.index = std::string(c.name) == "xml_no_puzzle_2" ? 2 : 1;
    const int rc = kit::read_puzzle_bytes("in", c.text, options, puzzle, messages);
    // What decides is the expected message, not the actual report. An entry that expects a warning
    // leaves the return value unchecked; the others, including the one with an empty message, must
    // return -1.
    if (std::string(c.message).find("warning:") == std::string::npos) {
      EXPECT_EQ(rc, -1);
    }
    if (c.message[0] != '\0') {
      // The whole text is compared, so a wrong line number fails the entry, and so does a second
      // report after the expected one.
      EXPECT_EQ(messages.text, c.message);
    } else {
      // An empty message in the table stands for this text, not for silence.
      EXPECT_EQ(messages.text, "kerolkit: in: the set holds 1 puzzle; there is no puzzle 2\n");
    }
  }
}

}  // namespace

namespace {

// Every prefix of every fixture, and every fixture with one byte changed,
// through every reader: each either reads a puzzle that passes the model's
// checks or reports a fault; none crashes or hangs.
TEST(KitReaders, DamagedInputs) {
  // Each damaged text goes to all five readers, not only to the one it was written for, so every
  // reader also meets the syntax of the other formats.
  const kit::Format formats[] = {kit::Format::kerol, kit::Format::xml, kit::Format::non, kit::Format::g,
                                 kit::Format::mk};
  // The array is a list of characters, not a string literal, so it has no terminator of its own
  // and its sizeof is 10, the number of replacements.
  const char replacements[] = {'\0', '\n', ':', '#', '0', '9', 'r', '<', ' ', ','};
  for (const ReaderCase& c : reader_cases) {
    SCOPED_TRACE(c.name);
    // A std::string keeps its length when a byte becomes NUL, so that replacement does not cut the
    // text short.
    const std::string text = c.text;
    std::vector<std::string> damaged;
    // Prefixes run from the empty text to the one that lacks only the last byte.
    for (size_t n = 0; n < text.size(); ++n) damaged.push_back(text.substr(0, n));
    // Every third byte is changed, each in a copy of its own. As 3 and 10 share no factor, the
    // replacement index runs 0, 3, 6, 9, 2 and so on through all ten: byte 0 becomes NUL, byte 3
    // '#', byte 6 'r', byte 9 ','. The mk fixture has 42 bytes, so it gives 42 prefixes and 14
    // changed copies, and 280 reads over the five readers.
    for (size_t at = 0; at < text.size(); at += 3) {
      std::string changed = text;
      changed[at] = replacements[at % sizeof replacements];
      damaged.push_back(changed);
    }
    for (const std::string& input : damaged) {
      for (kit::Format format : formats) {
        kit::Messages messages = test_messages();
        kit::Puzzle puzzle;
        kit::ReadOptions options;
        options.from = format;
        // Neither outcome is demanded for a given input, because damage can leave a valid puzzle:
        // a cut that removes only the final newline may change nothing.
        if (kit::read_puzzle_bytes("in", input, options, puzzle, messages) == 0) {
          // The model's check reports into messages of its own, apart from any warnings of the
          // reader.
          kit::Messages check = test_messages();
          EXPECT_EQ(kit::check_puzzle(puzzle, check), 0) << input;
        } else {
          // A bare -1 is not enough: a reader that gives up must also have counted an error.
          EXPECT_GT(messages.errors, 0) << input;
        }
      }
    }
  }
}

}  // namespace
