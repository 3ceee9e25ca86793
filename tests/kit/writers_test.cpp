// The writers: exact output for small puzzles, the crop of empty border
// lines, and every refusal with its message.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>

#include "kit/colours.h"
#include "kit/formats.h"
#include "kit/render.h"
#include "kit_support.h"

namespace {

using kit_test::test_messages;

// A puzzle from rows of cells: '.' background, '#' black, other letters
// colours named by `names` in letter order ("r=red").
kit::Puzzle picture(const std::vector<std::string>& rows, const std::vector<kit::Colour>& colours = {}) {
  kit::Puzzle puzzle;
  puzzle.height = static_cast<int>(rows.size());
  puzzle.width = static_cast<int>(rows[0].size());
  puzzle.palette.push_back(kit::Colour{"white", ".", 0xffffff});
  puzzle.palette.push_back(kit::Colour{"black", "#", 0x000000});
  for (const kit::Colour& colour : colours) puzzle.palette.push_back(colour);
  for (const std::string& row : rows) {
    for (char c : row) {
      int index = c == '.' ? 0 : 1;
      for (size_t k = 2; k < puzzle.palette.size(); ++k) {
        if (puzzle.palette[k].symbol == std::string(1, c)) index = static_cast<int>(k);
      }
      puzzle.solution.push_back(index);
    }
  }
  kit::derive_clues(puzzle);
  return puzzle;
}

TEST(KitWriters, KerolLettersAndColours) {
  // "blue" is not the CSS blue, so it is written as RGB; "navy" is, so it
  // keeps its name; red is kerol's default for r and needs no entry.
  kit::Puzzle puzzle =
      picture({"rx.", "#~~"}, {{"red", "r", 0xff0000}, {"blue", "x", 0x316ab2}, {"navy", "~", 0x000080}});
  puzzle.title = "Three";
  kit::Messages messages = test_messages();
  std::string out;
  ASSERT_EQ(kit::write_kerol(puzzle, out, messages), 0);
  EXPECT_EQ(out, "# title: Three\ncolor: n=navy\ncolor: x=#316ab2\nr1 x1\n1 n2\n:\nr1 1\nx1 n1\nn1\n/\n");
  EXPECT_EQ(messages.text, "");
}

TEST(KitWriters, KerolCropsEmptyBorderLines) {
  kit::Puzzle puzzle = picture({"....", ".#..", ".##.", "...."});
  kit::Messages messages = test_messages();
  std::string out;
  ASSERT_EQ(kit::write_kerol(puzzle, out, messages), 0);
  const std::string note = "cropped the empty border rows 1 and 4 and columns 1 and 4: 2 columns x 2 rows remain";
  EXPECT_EQ(out, "# " + note + "\n1\n2\n:\n2\n1\n/\n");
  EXPECT_EQ(messages.text, "kerolkit: in: note: " + note + "\n");
}

TEST(KitWriters, KerolNamesCroppedRanges) {
  kit::Puzzle puzzle = picture({"...", "...", "#..", "##."});
  kit::Messages messages = test_messages();
  std::string out;
  ASSERT_EQ(kit::write_kerol(puzzle, out, messages), 0);
  EXPECT_EQ(messages.text,
            "kerolkit: in: note: cropped the empty border rows 1-2 and column 3: 2 columns x 2 rows remain\n");
}

TEST(KitWriters, XmlAndNon) {
  kit::Puzzle puzzle = picture({"r#", ".#"}, {{"red", "r", 0xff0000}});
  puzzle.title = "A & B";
  kit::Messages messages = test_messages();
  std::string out;
  ASSERT_EQ(kit::write_xml(puzzle, out, messages), 0);
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<puzzleset>\n"
            "<puzzle type=\"grid\" defaultcolor=\"black\" backgroundcolor=\"white\">\n"
            "<title>A &amp; B</title>\n"
            "<color name=\"white\" char=\".\">ffffff</color>\n<color name=\"black\" char=\"#\">000000</color>\n"
            "<color name=\"red\" char=\"r\">ff0000</color>\n"
            "<clues type=\"columns\">\n<line><count color=\"red\">1</count></line>\n"
            "<line><count color=\"black\">2</count></line>\n</clues>\n"
            "<clues type=\"rows\">\n<line><count color=\"red\">1</count><count color=\"black\">1</count></line>\n"
            "<line><count color=\"black\">1</count></line>\n</clues>\n"
            "<solution type=\"goal\">\n<image>\n|r#|\n|.#|\n</image>\n</solution>\n</puzzle>\n</puzzleset>\n");
  kit::Puzzle bw = picture({"#.", "..", "##"});
  bw.author = "say \"hi\"";
  ASSERT_EQ(kit::write_non(bw, out, messages), 0);
  EXPECT_EQ(out,
            "by \"say &quot;hi&quot;\"\nwidth 2\nheight 3\n\nrows\n1\n0\n2\n\ncolumns\n1,1\n1\n\ngoal \"100011\"\n");
  EXPECT_EQ(messages.text, "");
}

// Text with control characters (a .non title may hold any byte) still makes
// XML that reads back.
TEST(KitWriters, XmlTextWithControlCharacters) {
  kit::Puzzle puzzle = picture({"#"});
  puzzle.title = std::string(
      "a\x01"
      "b\0c",
      5);
  kit::Messages messages = test_messages();
  std::string out;
  ASSERT_EQ(kit::write_xml(puzzle, out, messages), 0);
  EXPECT_NE(out.find("<title>a?b?c</title>"), std::string::npos);
  kit::Puzzle back;
  EXPECT_EQ(kit::read_xml(out, 1, back, messages), 0) << messages.text;
  EXPECT_EQ(back.title, "a?b?c");
}

// Text from a file in another encoding (a Latin-1 .non title, a Shift_JIS
// comment of a kerol file) is no UTF-8: each byte outside a well-formed
// sequence is written as U+FFFD, so the XML is the UTF-8 it declares.
TEST(KitWriters, XmlTextInAnotherEncoding) {
  kit::Puzzle puzzle = picture({"r#"}, {{"rouge fonc\xE9", "r", 0xc00000}});
  puzzle.title = "caf\xE9 \x83\x65\x83\x58\x83\x67 \xC3\xA9t\xC3\xA9 \xE2\x98";
  kit::Messages messages = test_messages();
  std::string out;
  ASSERT_EQ(kit::write_xml(puzzle, out, messages), 0);
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_NE(out.find("<title>caf" + replacement + " " + replacement + "e" + replacement + "X" + replacement +
                     "g \xC3\xA9t\xC3\xA9 " + replacement + replacement + "</title>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<color name=\"rouge fonc" + replacement + "\" char=\"r\">"), std::string::npos) << out;
  const std::string page = kit::render_html(puzzle, puzzle.solution);
  EXPECT_NE(page.find("<h1>caf" + replacement + " "), std::string::npos);
}

// A parser reads a tab or a newline in an attribute value as a blank, and
// a carriage return anywhere as a newline: colour names and text holding
// them come back as they were written.
TEST(KitWriters, XmlBlanksInNamesAndTextReadBack) {
  kit::Puzzle puzzle = picture({"r#"}, {{"x\ty\nz\rw", "r", 0xff0000}});
  puzzle.palette[0].name = "pa\tper";
  puzzle.title = "one\rtwo\tthree\nfour";
  kit::Messages messages = test_messages();
  std::string out;
  ASSERT_EQ(kit::write_xml(puzzle, out, messages), 0);
  EXPECT_NE(out.find("<color name=\"x&#9;y&#10;z&#13;w\" char=\"r\">"), std::string::npos) << out;
  EXPECT_NE(out.find("<count color=\"x&#9;y&#10;z&#13;w\">"), std::string::npos) << out;
  EXPECT_NE(out.find("backgroundcolor=\"pa&#9;per\""), std::string::npos) << out;
  EXPECT_NE(out.find("<title>one&#13;two\tthree\nfour</title>"), std::string::npos) << out;
  kit::Puzzle back;
  ASSERT_EQ(kit::read_xml(out, 1, back, messages), 0) << messages.text;
  ASSERT_EQ(back.palette.size(), 3u);
  EXPECT_EQ(back.palette[0].name, "pa\tper");
  EXPECT_EQ(back.palette[2].name, "x\ty\nz\rw");
  EXPECT_EQ(back.title, puzzle.title);
  EXPECT_EQ(back.rows, puzzle.rows);
}

TEST(KitWriters, XmlBackgroundNamedBlackReadsBack) {
  // A .g file may call its background colour black and its default colour
  // white; the XML must still name every colour once.
  const std::string g =
      "#d\n   0:#  black\n   1:.  white\n   r:r  #FF0000\n: rows\n1r 1\n2\n: columns\n1r 1\n2\n: end\n";
  kit::ReadOptions options;
  options.from = kit::Format::g;
  kit::Messages messages = test_messages();
  kit::Puzzle puzzle;
  ASSERT_EQ(kit::read_puzzle_bytes("in.g", g, options, puzzle, messages), 0) << messages.text;
  std::string out;
  ASSERT_EQ(kit::write_xml(puzzle, out, messages), 0) << messages.text;
  EXPECT_NE(out.find("backgroundcolor=\"background\""), std::string::npos) << out;
  kit::Puzzle back;
  ASSERT_EQ(kit::read_xml(out, 1, back, messages), 0) << messages.text << out;
  // The placeholder black shifts the palette indices: compare runs by RGB.
  auto by_rgb = [](const kit::Puzzle& p, const std::vector<kit::Line>& lines) {
    std::vector<std::pair<int32_t, int64_t>> runs;
    for (const kit::Line& line : lines) {
      for (const kit::Run& run : line) runs.emplace_back(p.palette[static_cast<size_t>(run.color)].rgb, run.length);
    }
    return runs;
  };
  EXPECT_EQ(by_rgb(back, back.rows), by_rgb(puzzle, puzzle.rows));
  EXPECT_EQ(by_rgb(back, back.columns), by_rgb(puzzle, puzzle.columns));
  EXPECT_EQ(back.palette[0].rgb, 0x000000);
}

TEST(KitWriters, XmlNamesThatWriteAlikeStayApart) {
  // XML cannot hold control characters, so both names are written "b?"; the
  // second colour must get a name of its own.
  kit::Puzzle puzzle =
      picture({"rg"}, {{std::string("b\x01", 2), "r", 0xff0000}, {std::string("b\x02", 2), "g", 0x00ff00}});
  kit::Messages messages = test_messages();
  std::string out;
  ASSERT_EQ(kit::write_xml(puzzle, out, messages), 0);
  kit::Puzzle back;
  ASSERT_EQ(kit::read_xml(out, 1, back, messages), 0) << messages.text << out;
  EXPECT_EQ(back.rows, puzzle.rows);
}

struct RefusalCase {
  const char* name;
  kit::Puzzle puzzle;
  const char* format;  // "kerol", "non" or "mk"
  std::string message;
};

kit::Puzzle many_colours(int count) {
  std::vector<kit::Colour> colours;
  std::string row;
  for (int i = 0; i < count; ++i) {
    colours.push_back(kit::Colour{"c" + std::to_string(i), "", 0x010101 * (i + 1)});
    colours.back().symbol = std::string(1, static_cast<char>(0x80 + i));
    row += static_cast<char>(0x80 + i);
  }
  return picture({row}, colours);
}

// Without a solution image no colour needs a char: more colours than there
// are chars still make XML, and it reads back to the same clues.
TEST(KitWriters, XmlWithMoreColoursThanChars) {
  kit::Puzzle puzzle = many_colours(120);
  puzzle.solution.clear();
  kit::Messages messages = test_messages();
  std::string out;
  ASSERT_EQ(kit::write_xml(puzzle, out, messages), 0) << messages.text;
  EXPECT_NE(out.find("<color name=\"c119\">"), std::string::npos);
  kit::Puzzle back;
  ASSERT_EQ(kit::read_xml(out, 1, back, messages), 0) << messages.text;
  EXPECT_EQ(back.rows.size(), puzzle.rows.size());
  ASSERT_EQ(back.rows[0].size(), 120u);
  for (size_t k = 0; k < 120; ++k) {
    EXPECT_EQ(back.palette[static_cast<size_t>(back.rows[0][k].color)].name, "c" + std::to_string(k));
  }
  EXPECT_EQ(back.columns, puzzle.columns);
}

std::vector<RefusalCase> refusal_cases() {
  std::vector<RefusalCase> cases;
  cases.push_back({"inner_empty_row", picture({"#.", "..", "..", ".#"}), "kerol",
                   "kerolkit: in: cannot write kerol's format: row 2 is empty\n"});
  cases.push_back({"inner_empty_column", picture({"#.#"}), "kerol",
                   "kerolkit: in: cannot write kerol's format: column 2 is empty\n"});
  // Row 1 needs three cells, but column 3 has no clue.
  kit::Puzzle needs_cropped = picture({"#.#", "##."});
  needs_cropped.columns = {{kit::Run{1, 2}}, {kit::Run{1, 1}}, {}};
  needs_cropped.rows = {{kit::Run{1, 1}, kit::Run{1, 1}}, {kit::Run{1, 1}}};
  needs_cropped.solution.clear();
  cases.push_back({"clues_need_a_cropped_column", needs_cropped, "kerol",
                   "kerolkit: in: cannot write kerol's format: the clues of row 1 need 3 cells, and 2 remain without "
                   "the empty border columns (the clues have no solution)\n"});
  cases.push_back(
      {"empty_picture", picture({".."}), "kerol", "kerolkit: in: cannot write kerol's format: the picture is empty\n"});
  cases.push_back({"too_many_rows", picture(std::vector<std::string>(301, "#")), "kerol",
                   "kerolkit: in: cannot write kerol's format: 301 rows (at most 300)\n"});
  cases.push_back({"too_many_columns", picture({std::string(301, '#')}), "kerol",
                   "kerolkit: in: cannot write kerol's format: 301 columns (at most 300)\n"});
  cases.push_back({"too_many_colours", many_colours(53), "kerol",
                   "kerolkit: in: cannot write kerol's format: 53 colours besides black (at most 52)\n"});
  kit::Puzzle dark = picture({"#"});
  dark.palette[0] = kit::Colour{"navy", ".", 0x000080};
  cases.push_back({"background_not_white", dark, "kerol",
                   "kerolkit: in: cannot write kerol's format: the background is 'navy' (#000080), and kerol's blank "
                   "cells are always white\n"});
  kit::Puzzle long_name = picture({"x#"}, {{"a-colour-name-of-thirty-one-chr", "x", kit::NO_RGB}});
  cases.push_back(
      {"name_kerol_would_cut", long_name, "kerol",
       "kerolkit: in: cannot write kerol's format: the colour name 'a-colour-name-of-thirty-one-chr' has no "
       "RGB value and kerol would cut it or misread it (at most 30 bytes in Shift_JIS, no blank, comma or control "
       "character)\n"});
  std::string alternating;
  for (int i = 0; i < 60; ++i) alternating += "#r";
  cases.push_back({"clue_line_too_long", picture({alternating, std::string(120, '#')}, {{"red", "r", 0xff0000}}),
                   "kerol",
                   "kerolkit: in: cannot write kerol's format: the clues of row 1 take 299 characters (kerol reads at "
                   "most 298 per line)\n"});
  cases.push_back({"mk_colours", picture({"r#"}, {{"red", "r", 0xff0000}}), "mk",
                   "kerolkit: in: cannot write .mk: the puzzle uses more than one colour, and .mk holds black and "
                   "white only\n"});
  cases.push_back({"non_too_many_colours", many_colours(53), "non",
                   "kerolkit: in: cannot write .non: the puzzle uses more than the 52 colours besides black that "
                   "letters can name\n"});
  return cases;
}

TEST(KitWriters, Refusals) {
  for (const RefusalCase& c : refusal_cases()) {
    SCOPED_TRACE(c.name);
    kit::Messages messages = test_messages();
    std::string out = "old";
    const std::string format = c.format;
    const int rc = format == "non"  ? kit::write_non(c.puzzle, out, messages)
                   : format == "mk" ? kit::write_mk(c.puzzle, out, messages)
                                    : kit::write_kerol(c.puzzle, out, messages);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(messages.text, c.message);
  }
}

// A refused conversion leaves an existing output file as it was.
TEST(KitWriters, RefusalLeavesOutputAlone) {
  const std::string dir = kit_test::scratch_dir();
  kit_test::write_text(dir + "/in.non", "width 3\nheight 1\nrows\n1,1\ncolumns\n1\n0\n1\n");
  kit_test::write_text(dir + "/out.txt", "before\n");
  const kit_test::RunResult refused = kit_test::run_kerolkit({"convert", "-o", dir + "/out.txt", dir + "/in.non"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "kerolkit: " + dir + "/in.non: cannot write kerol's format: column 2 is empty\n");
  EXPECT_EQ(kit_test::read_text(dir + "/out.txt"), "before\n");
  const kit_test::RunResult done =
      kit_test::run_kerolkit({"convert", "--to", "xml", "-o", dir + "/out.txt", dir + "/in.non"});
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(kit_test::read_text(dir + "/out.txt").rfind("<?xml", 0), 0u);
  EXPECT_EQ(kit_test::files_with_suffix(dir, "").size(), 2u);  // no temporary file left behind
  std::filesystem::remove_all(dir);
}

// The test picture in colour, written as .non, .g and .mk (black and white).
TEST(KitWriters, NonGAndMkBytes) {
  kit::Puzzle puzzle = picture({"rrr..", "r#.##", ".###.", "..rr."}, {{"red", "r", 0xff0000}});
  puzzle.title = "Red cap";
  kit::Messages messages = test_messages();
  std::string out;
  ASSERT_EQ(kit::write_non(puzzle, out, messages), 0);
  EXPECT_EQ(out,
            "title \"Red cap\"\nwidth 5\nheight 4\ncolor r #ff0000\n\nrows\n3r\n1r,1,2\n3\n2r\n\n"
            "columns\n2r\n1r,2\n1r,1,1r\n2,1r\n1\n\ngoal \"rrr00r10110111000rr0\"\n");
  ASSERT_EQ(kit::write_g(puzzle, out, messages), 0);
  EXPECT_EQ(out,
            "Red cap\n#d\n   0:.  white\n   1:#  black\n   r:r  red\n"
            ": rows\n3r\n1r 1 2\n3\n2r\n: columns\n2r\n1r 2\n1r 1 1r\n2 1r\n1\n: end\n");
  kit::Puzzle bw = picture({"###..", "##.##", ".###.", "..##."});
  bw.title = "3 caps";  // a digit first would make it a .mk file
  ASSERT_EQ(kit::write_g(bw, out, messages), 0);
  EXPECT_EQ(out, " 3 caps\n: rows\n3\n2 2\n3\n2\n: columns\n2\n3\n1 2\n3\n1\n: end\n");
  ASSERT_EQ(kit::write_mk(bw, out, messages), 0);
  EXPECT_EQ(out, "4 5\n3\n2 2\n3\n2\n#\n2\n3\n1 2\n3\n1\n");
  EXPECT_EQ(messages.text, "");
  // Empty lines: an empty line in .g, 0 in .mk.
  kit::Puzzle gaps = picture({"#.", ".."});
  ASSERT_EQ(kit::write_g(gaps, out, messages), 0);
  EXPECT_EQ(out, ": rows\n1\n\n: columns\n1\n\n: end\n");
  ASSERT_EQ(kit::write_mk(gaps, out, messages), 0);
  EXPECT_EQ(out, "2 2\n1\n0\n#\n1\n0\n");
}

// Colour names come back from .g: an X11 word of the same value is the
// colour word itself; any other name follows an #rrggbb word, where the
// reader takes a one-word comment as the name. Longer comments, as real
// files have them, stay comments.
TEST(KitWriters, GKeepsColourNames) {
  const std::vector<kit::Colour> colours = {{"red", "r", 0xff0000},
                                            {"green", "g", 0x008000},  // X11's green is 00ff00
                                            {"aF78900", "o", 0xf78900},
                                            {"lightgoldenrod", "l", 0xeedd82}};
  const kit::Puzzle puzzle = picture({"rgol#"}, colours);
  kit::Messages messages = test_messages();
  std::string g;
  ASSERT_EQ(kit::write_g(puzzle, g, messages), 0);
  kit::Puzzle back;
  ASSERT_EQ(kit::read_g(g, back, messages), 0) << messages.text;
  EXPECT_EQ(messages.text, "");
  ASSERT_EQ(back.palette.size(), puzzle.palette.size()) << g;
  for (size_t i = 0; i < puzzle.palette.size(); ++i) {
    const int index = kit::find_colour(back, puzzle.palette[i].name);
    ASSERT_GE(index, 0) << puzzle.palette[i].name << " in\n" << g;
    EXPECT_EQ(kit::display_rgb(back, index), puzzle.palette[i].rgb) << puzzle.palette[i].name;
  }
  kit::Puzzle real;
  ASSERT_EQ(kit::read_g("#d\n 0:. #FFFFFF empty cells\n 1:# #000000 numbers without suffix\n r:r #FF0000 cervena\n"
                        " m:% blue modra\n:\n1 1r 1m\n:\n1\n1r\n1m\n",
                        real, messages),
            0)
      << messages.text;
  ASSERT_EQ(real.palette.size(), 4u);
  EXPECT_EQ(real.palette[0].name, "#FFFFFF");
  EXPECT_EQ(real.palette[1].name, "#000000");
  EXPECT_EQ(real.palette[2].name, "cervena");
  EXPECT_EQ(real.palette[2].rgb, 0xff0000);
  EXPECT_EQ(real.palette[3].name, "blue");
}

// The clues with each run's colour as its RGB value, which every format
// keeps (names and letters it may not).
std::string clues_by_rgb(const kit::Puzzle& puzzle, bool colours = true) {
  std::string text = std::to_string(puzzle.width) + "x" + std::to_string(puzzle.height) + "\n";
  for (const auto* lines : {&puzzle.rows, &puzzle.columns}) {
    for (const kit::Line& line : *lines) {
      for (const kit::Run& run : line) {
        if (colours) text += kit::rgb_text(kit::display_rgb(puzzle, run.color)) + ":";
        text += std::to_string(run.length) + " ";
      }
      text += "\n";
    }
    text += "--\n";
  }
  return text;
}

// Every writer's output reads back, by the reader of its format, to the same
// clues in the same colours (and the same solution where the format holds
// one).
TEST(KitWriters, EveryFormatReadsBackWhatItWrites) {
  struct Case {
    const char* name;
    kit::Puzzle puzzle;
  };
  const kit::Colour red{"red", "r", 0xff0000}, blue{"blue", "x", 0x316ab2}, odd{"%", "%", 0x9cf200};
  std::vector<Case> cases = {
      {"black_and_white", picture({"###..", "##.##", ".###.", "..##."})},
      {"colours", picture({"rx%#", "#rx%", "%#rx", "x%#r"}, {red, blue, odd})},
      {"no_black", picture({"rx", "xr"}, {red, blue})},
      {"empty_inner_line", picture({"#.#", "...", "#.#"})},
      {"only_red", picture({"r.", "rr"}, {red})},
      {"many_colours", many_colours(52)},
  };
  struct Writer {
    kit::Format format;
    int (*write)(const kit::Puzzle&, std::string&, kit::Messages&);
    bool colours;   // holds more than one colour
    bool empty;     // holds empty lines
    bool solution;  // holds the solution
  };
  const Writer writers[] = {
      {kit::Format::kerol, kit::write_kerol, true, false, false}, {kit::Format::xml, kit::write_xml, true, true, true},
      {kit::Format::non, kit::write_non, true, true, true},       {kit::Format::g, kit::write_g, true, true, false},
      {kit::Format::mk, kit::write_mk, false, true, false},
  };
  for (const Case& c : cases) {
    for (const Writer& w : writers) {
      SCOPED_TRACE(std::string(c.name) + " as " + kit::format_name(w.format));
      std::vector<bool> used = kit::used_colours(c.puzzle);
      const int colours = static_cast<int>(std::count(used.begin() + 1, used.end(), true));
      bool empty = false;
      for (const auto* lines : {&c.puzzle.rows, &c.puzzle.columns}) {
        for (const kit::Line& line : *lines) empty = empty || line.empty();
      }
      if ((!w.colours && colours > 1) || (!w.empty && empty)) continue;
      if (w.format == kit::Format::kerol && c.puzzle.width * c.puzzle.height > 300) continue;
      kit::Messages messages = test_messages();
      std::string out;
      ASSERT_EQ(w.write(c.puzzle, out, messages), 0) << messages.text;
      kit::Puzzle back;
      kit::ReadOptions options;
      options.from = w.format;
      ASSERT_EQ(kit::read_puzzle_bytes("in", out, options, back, messages), 0) << messages.text << out;
      // The content alone names the format too.
      EXPECT_EQ(kit::detect_format("-", out), w.format) << out;
      // kerol's format leaves the only colour of a one-colour puzzle
      // unlettered, which kerol reads as black.
      const bool keeps_colours = w.colours && !(w.format == kit::Format::kerol && colours == 1);
      EXPECT_EQ(clues_by_rgb(back, keeps_colours), clues_by_rgb(c.puzzle, keeps_colours)) << out;
      if (w.solution) {
        EXPECT_EQ(back.solution, c.puzzle.solution) << out;
      }
    }
  }
}

}  // namespace
