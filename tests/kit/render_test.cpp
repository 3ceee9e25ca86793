// The renderings: terminal text byte for byte, PNG and SVG pixels and
// shapes, and the HTML page as a real browser draws it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "kit/colours.h"
#include "kit/formats.h"
#include "kit/kerol_bridge.h"
#include "kit/render.h"
#include "kit_support.h"

namespace {

using kit_test::Image;

kit::Puzzle read_kerol_text(const std::string& text) {
  kit::Messages messages = kit_test::test_messages();
  kit::Puzzle puzzle;
  EXPECT_EQ(kit::read_kerol(text, puzzle, messages), 0) << messages.text;
  return puzzle;
}

// Black and red; red is kerol's default name.
constexpr const char* RED_CAP = "# title: Red cap\nr3\nr1 1 2\n3\nr2\n:\nr2\nr1 2\nr1 1 r1\n2 r1\n1\n/\n";
// Two solutions (a diagonal either way): line logic alone decides no cell.
constexpr const char* TWO_WAYS = "1\n1\n:\n1\n1\n/\n";

TEST(KitRender, PlainAndColouredText) {
  const kit::Puzzle puzzle = read_kerol_text(RED_CAP);
  const std::vector<int> cells = {2, 2, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0, 2, 2, 0};
  kit::TextOptions plain;
  plain.colours = kit::TextColours::none;
  EXPECT_EQ(kit::render_text(puzzle, cells, plain), "rrrrrr. . \nrr##. ####\n. ######. \n. . rrrr. \n");
  kit::TextOptions coloured;
  const std::string red = "\x1b[48;2;255;0;0m  ", black = "\x1b[48;2;0;0;0m  ", white = "\x1b[48;2;255;255;255m  ";
  const std::string first_row = red + red + red + white + white + "\x1b[0m\n";
  EXPECT_EQ(kit::render_text(puzzle, cells, coloured).substr(0, first_row.size()), first_row);
  coloured.colours = kit::TextColours::palette256;
  EXPECT_EQ(kit::render_text(puzzle, cells, coloured).substr(0, 11), "\x1b[48;5;196m");
  std::vector<int> open(20, -1);
  EXPECT_EQ(kit::render_text(puzzle, open, plain).substr(0, 11), "? ? ? ? ? \n");
}

kit::Puzzle read_non_text(const std::string& text) {
  kit::Messages messages = kit_test::test_messages();
  kit::Puzzle puzzle;
  EXPECT_EQ(kit::read_non(text, puzzle, messages), 0) << messages.text;
  return puzzle;
}

TEST(KitRender, TextWithClues) {
  const kit::Puzzle puzzle = read_kerol_text("2\n1\n:\n2\n1\n/\n");
  kit::TextOptions options;
  options.colours = kit::TextColours::none;
  options.clues = true;
  EXPECT_EQ(kit::render_text(puzzle, {1, 1, 1, 0}, options), "   2 1\n2 ####\n1 ##. \n");

  // Column clues of two characters or more widen every cell, so that a
  // blank stands between neighbouring column clues.
  const kit::Puzzle tree = read_non_text(
      "width 3\nheight 3\ncolor black 000000 X\ncolor brown 804000 @\ncolor green 00B000 #\n"
      "rows\ngreen 1\ngreen 3\nblack 1 brown 1 black 1\ncolumns\ngreen 1 black 1\ngreen 2 brown 1\ngreen 1 black 1\n");
  EXPECT_EQ(kit::render_text(tree, {0, 3, 0, 3, 3, 3, 1, 2, 1}, options),
            "        g1 g2 g1\n"
            "         1 @1  1\n"
            "    g1 .  ggg.  \n"
            "    g3 ggggggggg\n"
            "1 @1 1 ###@@@###\n");
  // Three-digit column clues: 120 and 100 in a picture 120 rows high.
  std::string tall;
  for (int y = 0; y < 120; ++y) tall += y < 100 ? "2\n" : "1\n";
  tall += ":\n120\n100\n/\n";
  std::vector<int> cells(240, 1);
  for (size_t i = 201; i < 240; i += 2) cells[i] = 0;
  const std::string text = kit::render_text(read_kerol_text(tall), cells, options);
  EXPECT_EQ(text.substr(0, 33), "   120 100\n2 ########\n2 ########\n");
  EXPECT_EQ(text.substr(text.size() - 11), "1 ####.   \n");
}

// A tree whose leaves' own character is '#': black keeps "##", the leaves
// take the first letter of their name.
TEST(KitRender, GlyphsNeverShared) {
  const kit::Puzzle tree = read_non_text(
      "width 3\nheight 3\ncolor black 000000 X\ncolor brown 804000 @\ncolor green 00B000 #\n"
      "rows\ngreen 1\ngreen 3\nblack 1 brown 1 black 1\ncolumns\ngreen 1 black 1\ngreen 2 brown 1\ngreen 1 black 1\n");
  kit::TextOptions plain;
  plain.colours = kit::TextColours::none;
  EXPECT_EQ(kit::render_text(tree, {0, 3, 0, 3, 3, 3, 1, 2, 1}, plain), ". gg. \ngggggg\n##@@##\n");
  struct GlyphCase {
    const char* name;
    std::vector<kit::Colour> colours;  // after the background
    std::vector<std::string> glyphs;   // after the background's "."
  };
  const GlyphCase cases[] = {
      {"own_symbols", {{"black", "X", 0}, {"brown", "@", 0x804000}, {"green", "#", 0x00b000}}, {"#", "@", "g"}},
      {"shared_symbol", {{"red", "a", 0xff0000}, {"azure", "a", 0xf0ffff}}, {"a", "A"}},
      {"digits_and_marks", {{"", "1", 0x123456}, {"", ".", 0x654321}, {"", "?", 0x111111}}, {"a", "b", "c"}},
      {"two_blacks", {{"", "", 0}, {"black", "", kit::NO_RGB}}, {"#", "b"}},
      {"names_first_letter",
       {{"yellow", "", kit::NO_RGB}, {"Yak", "", 0x010203}, {"yam", "", 0x030201}},
       {"y", "Y", "a"}},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(c.name);
    kit::Puzzle puzzle;
    puzzle.palette = {{"white", "", 0xffffff}};
    puzzle.palette.insert(puzzle.palette.end(), c.colours.begin(), c.colours.end());
    std::vector<std::string> expected = {"."};
    expected.insert(expected.end(), c.glyphs.begin(), c.glyphs.end());
    EXPECT_EQ(kit::text_glyphs(puzzle), expected);
  }

  // The largest palette: every glyph different, no digit in any, one
  // character or two different letters.
  kit::Puzzle many;
  many.palette.resize(kit::MAX_COLOURS);
  for (size_t i = 1; i < many.palette.size(); ++i) many.palette[i].rgb = static_cast<int32_t>(i * 4099);
  const std::vector<std::string> glyphs = kit::text_glyphs(many);
  std::vector<std::string> sorted = glyphs;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (const std::string& glyph : glyphs) {
    SCOPED_TRACE(glyph);
    ASSERT_TRUE(glyph.size() == 1 || (glyph.size() == 2 && glyph[0] != glyph[1]));
    EXPECT_EQ(glyph.find_first_of("0123456789 "), std::string::npos);
    EXPECT_TRUE(glyph.size() == 1 || std::isalpha(static_cast<unsigned char>(glyph[0])));
  }
}

TEST(KitRender, XtermIndex) {
  EXPECT_EQ(kit::xterm_index(0xff0000), 196);
  EXPECT_EQ(kit::xterm_index(0x000000), 16);
  EXPECT_EQ(kit::xterm_index(0xffffff), 231);
  EXPECT_EQ(kit::xterm_index(0x808080), 244);
}

// Colours without a value get distinct fallbacks, none of them a colour the
// puzzle already uses, and never white.
TEST(KitRender, FallbackColours) {
  kit::Puzzle puzzle = read_kerol_text("color: x=#e6194b\nx1 y1 z1 w1\n:\nx1\ny1\nz1\nw1\n/\n");
  std::vector<int32_t> seen;
  const std::vector<int32_t> palette = kit::display_palette(puzzle);
  for (size_t i = 0; i < puzzle.palette.size(); ++i) {
    const int32_t rgb = palette[i];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), rgb), 0) << i;
    if (i > 0) {
      EXPECT_NE(rgb, 0xffffff);
    }
    seen.push_back(rgb);
  }

  // Beside blue, red, green, yellow and black (in Japanese), an unknown
  // name's colour stays far from all of them, from white and from the grey
  // of open cells: farther than red is from orange.
  kit::Puzzle named = read_kerol_text(
      "color: b=\x90\xC2,r=\x90\xD4,g=\x97\xCE,y=\x89\xA9,u=bluish,v=reddish\nb1 r1 g1 y1 u1 v1 "
      "1\n:\nb1\nr1\ng1\ny1\nu1\nv1\n1\n/\n");
  const std::vector<int32_t> rgb = kit::display_palette(named);
  ASSERT_EQ(rgb.size(), 8u);
  const int64_t far = kit::colour_distance(0xff0000, 0xffa500);
  for (size_t i : {6u, 7u}) {
    SCOPED_TRACE(named.palette[i].name);
    for (size_t j = 0; j < rgb.size(); ++j) {
      if (j != i) {
        EXPECT_GT(kit::colour_distance(rgb[i], rgb[j]), far) << j << std::hex << " " << rgb[i] << " " << rgb[j];
      }
    }
    EXPECT_GT(kit::colour_distance(rgb[i], kit::OPEN_RGB), far);
  }
}

// The PNG of `cells` at 10 pixels per cell: the centre of cell (x, y) lies
// at 2 + 10x + 5 (a 2-pixel border holds the outer rule).
TEST(KitRender, PngPixels) {
  const kit::Puzzle puzzle = read_kerol_text(RED_CAP);
  const std::vector<int> cells = {2, 2, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0, 2, 2, -1};
  Image image;
  ASSERT_TRUE(kit_test::decode_png(kit::render_png(puzzle, cells, 10), image));
  EXPECT_EQ(image.width, 54);
  EXPECT_EQ(image.height, 44);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      SCOPED_TRACE("cell " + std::to_string(x) + "," + std::to_string(y));
      const int c = cells[static_cast<size_t>(x + y * 5)];
      const int expected = c < 0 ? kit::OPEN_RGB : c == 0 ? 0xffffff : c == 1 ? 0x000000 : 0xff0000;
      // A point away from the '?' mark of an open cell.
      EXPECT_EQ(image.pixel(2 + 10 * x + 3, 2 + 10 * y + 3), expected);
    }
  }
  EXPECT_EQ(image.pixel(0, 20), 0xffffff);   // outside the outer rule
  EXPECT_EQ(image.pixel(1, 20), 0x000000);   // the outer rule
  EXPECT_EQ(image.pixel(11, 25), 0xa0a0a0);  // a thin rule between columns 0 and 1
}

// At 4 to 7 pixels a cell only the strong rules are drawn, one pixel wide:
// a red line of 6 cells at 5 pixels, cell k from pixel 2 + 5k.
TEST(KitRender, FewerRulesOnSmallCells) {
  const kit::Puzzle puzzle = read_kerol_text("r6\n:\nr1\nr1\nr1\nr1\nr1\nr1\n/\n");
  const std::vector<int> cells(6, kit::find_colour(puzzle, "red"));
  Image image;
  ASSERT_TRUE(kit_test::decode_png(kit::render_png(puzzle, cells, 5), image));
  ASSERT_EQ(image.width, 34);
  ASSERT_EQ(image.height, 9);
  const struct {
    int x;
    int rgb;
  } across[] = {{0, 0xffffff},  {1, 0x000000},  {2, 0xff0000},  {6, 0xff0000},  {7, 0xff0000}, {25, 0xff0000},
                {26, 0x000000}, {27, 0xff0000}, {31, 0xff0000}, {32, 0x000000}, {33, 0xffffff}};
  for (const auto& p : across) {
    EXPECT_EQ(image.pixel(p.x, 4), p.rgb) << "x " << p.x;
  }
  for (const auto& [y, rgb] : {std::pair{0, 0xffffff}, std::pair{1, 0x000000}, std::pair{2, 0xff0000},
                               std::pair{6, 0xff0000}, std::pair{7, 0x000000}, std::pair{8, 0xffffff}}) {
    EXPECT_EQ(image.pixel(4, y), rgb) << "y " << y;
  }
  // At 8 pixels the thin rule between cells 0 and 1 is back.
  ASSERT_TRUE(kit_test::decode_png(kit::render_png(puzzle, cells, 8), image));
  EXPECT_EQ(image.pixel(9, 5), 0xa0a0a0);

  const std::string svg = kit::render_svg(puzzle, cells, 5);
  const std::string lines =
      "<line x1=\"2\" y1=\"2\" x2=\"2\" y2=\"7\" stroke=\"#000000\" stroke-width=\"1\"/>\n"
      "<line x1=\"27\" y1=\"2\" x2=\"27\" y2=\"7\" stroke=\"#000000\" stroke-width=\"1\"/>\n"
      "<line x1=\"32\" y1=\"2\" x2=\"32\" y2=\"7\" stroke=\"#000000\" stroke-width=\"1\"/>\n"
      "<line x1=\"2\" y1=\"2\" x2=\"32\" y2=\"2\" stroke=\"#000000\" stroke-width=\"1\"/>\n"
      "<line x1=\"2\" y1=\"7\" x2=\"32\" y2=\"7\" stroke=\"#000000\" stroke-width=\"1\"/>\n"
      "</svg>\n";
  ASSERT_GE(svg.size(), lines.size());
  EXPECT_EQ(svg.substr(svg.size() - lines.size()), lines);
}

TEST(KitRender, SvgShapes) {
  const kit::Puzzle puzzle = read_kerol_text(TWO_WAYS);
  const std::string svg = kit::render_svg(puzzle, {-1, 0, 1, -1}, 8);
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                      "width=\"20\" height=\"20\"",
                      0),
            0u);
  EXPECT_NE(svg.find("<rect x=\"2\" y=\"2\" width=\"8\" height=\"8\" fill=\"#c8c8c8\"/>"), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"2\" y=\"10\" width=\"8\" height=\"8\" fill=\"#000000\"/>"), std::string::npos);
  EXPECT_NE(svg.find(">?</text>"), std::string::npos);
  // No shape for a background cell.
  EXPECT_EQ(svg.find("fill=\"#ffffff\"/>", svg.find("height=\"100%\"") + 30), std::string::npos);
}

// One rectangle per run of a colour in a row, none for background cells,
// the '?' marks in one group; at 3 pixels a cell, no rules.
TEST(KitRender, SvgRuns) {
  kit::Puzzle puzzle = read_kerol_text(RED_CAP);
  const std::vector<int> cells = {2, 2, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0, 2, 2, -1};
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"19\" height=\"16\" viewBox=\"0 0 19 16\">\n"
      "<title>Red cap</title>\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  const std::string runs =
      "<rect x=\"2\" y=\"2\" width=\"9\" height=\"3\" fill=\"#ff0000\"/>\n"
      "<rect x=\"2\" y=\"5\" width=\"3\" height=\"3\" fill=\"#ff0000\"/>\n"
      "<rect x=\"5\" y=\"5\" width=\"3\" height=\"3\" fill=\"#000000\"/>\n"
      "<rect x=\"11\" y=\"5\" width=\"6\" height=\"3\" fill=\"#000000\"/>\n"
      "<rect x=\"5\" y=\"8\" width=\"9\" height=\"3\" fill=\"#000000\"/>\n"
      "<rect x=\"8\" y=\"11\" width=\"6\" height=\"3\" fill=\"#ff0000\"/>\n"
      "<rect x=\"14\" y=\"11\" width=\"3\" height=\"3\" fill=\"#c8c8c8\"/>\n"
      "<g font-size=\"2\" text-anchor=\"middle\" font-family=\"sans-serif\" fill=\"#606060\">\n"
      "<text x=\"15\" y=\"13\">?</text>\n"
      "</g>\n"
      "</svg>\n";
  EXPECT_EQ(kit::render_svg(puzzle, cells, 3), head + runs);
  // A background other than white is one rectangle under the grid.
  puzzle.palette[kit::BACKGROUND].rgb = 0xeeeeee;
  EXPECT_EQ(kit::render_svg(puzzle, cells, 3),
            head + "<rect x=\"2\" y=\"2\" width=\"15\" height=\"12\" fill=\"#eeeeee\"/>\n" + runs);
}

struct ShowCase {
  const char* name;
  const char* input;
  std::vector<std::string> args;
  int status;
  const char* out;
  const char* err;
};

TEST(KitShow, Outcomes) {
  const ShowCase cases[] = {
      {"solved", RED_CAP, {}, 0, "rrrrrr. . \nrr##. ####\n. ######. \n. . rrrr. \n", ""},
      {"open_cells",
       TWO_WAYS,
       {"-l", "0"},
       1,
       "? ? \n? ? \n",
       "kerolkit: -: note: 4 of 4 cells stay open after trial level 0; they are drawn as '?'\n"},
      {"level_zero", "2\n1 1\n:\n2\n1\n1\n/\n", {"-l", "0"}, 0, "####. \n##. ##\n", ""},
      {"contradiction",
       "2\n:\n1\n1\n1\n/\n",
       {},
       2,
       "",
       "kerolkit: -: colour 'black' covers 2 cells in the rows but 3 in the columns\n"},
      {"unknown_names",
       "color: x=bluish\nx1 z1\n:\nx1\nz1\n/\n",
       {},
       0,
       "xxzz\n",
       "kerolkit: -: warning: colour 'x' has the unknown name 'bluish'; it is drawn as #00ff00\n"
       "kerolkit: -: warning: colour 'z' has no name; it is drawn as #0000ff\n"},
      {"japanese_name", "color: b=\x90\xC2\nb1\n:\nb1\n/\n", {}, 0, "bb\n", ""},
      {"unknown_japanese_name",
       "color: b=\x90\xC2\x82\xDD\nb1\n:\nb1\n/\n",
       {},
       0,
       "bb\n",
       "kerolkit: -: warning: colour 'b' has the unknown name '\xE9\x9D\x92\xE3\x81\xBF'; it is drawn as #00ff00\n"},
      {"empty_line", "width 2\nheight 2\nrows\n0\n2\ncolumns\n1\n1\n", {"--from", "non"}, 0, ". . \n####\n", ""},
      {"empty_line_kerol",
       "width 2\nheight 2\nrows\n0\n2\ncolumns\n1\n1\n",
       {"--from", "non", "--kerol-level", "9"},
       2,
       "",
       "kerolkit: -: kerol's solver cannot take this puzzle: row 1 is empty\n"},
      {"two_solutions",
       "1\n1\n:\n1\n1\n/\n",
       {},
       1,
       "? ? \n? ? \n",
       "kerolkit: -: note: the puzzle has more than one solution; this is the first, with the 4 cells that differ "
       "between its solutions drawn as '?'\n"},
      // Six solutions, one black cell per row and column: any two differ in
      // at most six cells, but each of the nine cells differs between some two.
      {"every_open_cell",
       "1\n1\n1\n:\n1\n1\n1\n/\n",
       {},
       1,
       "? ? ? \n? ? ? \n? ? ? \n",
       "kerolkit: -: note: the puzzle has more than one solution; this is the first, with the 9 cells that differ "
       "between its solutions drawn as '?'\n"},
      {"no_solution",
       "1\n1 1\n2\n:\n1 1\n1 1\n1\n/\n",
       {},
       1,
       "",
       "kerolkit: -: the clues contradict each other: the puzzle has no solution\n"},
  };
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"show"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("-");
    const kit_test::RunResult result = kit_test::run_kerolkit(args, c.input);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

// The page of a .g file is titled by the file's first line of text; the
// other lines of its preamble are the page's notes. A long title is never
// cut, and the page says what its '?' cells are.
TEST(KitShow, PageText) {
  const std::string g = "  A cross  \nfrom the examples\n#d\n 1:# black\n: rows\n1\n3\n1\n: columns\n1\n3\n1\n";
  const kit_test::RunResult cross = kit_test::run_kerolkit({"show", "--html", "--from", "g", "-"}, g);
  ASSERT_EQ(cross.status, 0) << cross.err;
  EXPECT_NE(cross.out.find("<title>A cross</title>"), std::string::npos);
  EXPECT_NE(cross.out.find("<h1>A cross</h1>\n<p class=\"by\"></p>\n<p class=\"about\">from the examples</p>\n"),
            std::string::npos);
  EXPECT_EQ(cross.out.find("class=\"open\""), std::string::npos);  // no '?' cell, no word about them

  const std::string title(250, 'x');
  const kit_test::RunResult open = kit_test::run_kerolkit({"show", "--html", "--kerol-level", "0", "-"},
                                                          "# title: " + title + "\n1\n1\n:\n1\n1\n/\n");
  EXPECT_EQ(open.status, 1);
  EXPECT_NE(open.out.find("<h1>" + title + "</h1>"), std::string::npos);
  EXPECT_NE(open.out.find("<p class=\"open\"><span class=\"o\">?</span> marks the cells kerol's solver leaves open at "
                          "trial level 0</p>\n"),
            std::string::npos);
}

// Sets an environment variable for one scope and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Into a pipe (the tests' standard output is a file) auto means plain text;
// always colours even with NO_COLOR set; never stays plain.
TEST(KitShow, ColorOption) {
  const ScopedEnv colorterm("COLORTERM", "truecolor");
  const std::string plain = "rrrrrr. . \nrr##. ####\n. ######. \n. . rrrr. \n";
  const std::string coloured_start = "\x1b[48;2;255;0;0m  \x1b[48;2;255;0;0m  ";
  struct ColorCase {
    const char* no_color;  // NO_COLOR's value, or nullptr for unset
    std::vector<std::string> args;
    bool coloured;
  };
  const ColorCase cases[] = {
      {nullptr, {}, false},
      {nullptr, {"--color=auto"}, false},
      {nullptr, {"--color=always"}, true},
      {"1", {"--color", "always"}, true},
      {"1", {"--ansi", "--color=never"}, false},
      {nullptr, {"--color=always", "--color=never"}, false},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + (c.no_color != nullptr ? " NO_COLOR" : ""));
    const ScopedEnv no_color("NO_COLOR", c.no_color);
    std::vector<std::string> args = {"show"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("-");
    const kit_test::RunResult result = kit_test::run_kerolkit(args, RED_CAP);
    EXPECT_EQ(result.status, 0) << result.err;
    if (c.coloured) {
      EXPECT_EQ(result.out.substr(0, coloured_start.size()), coloured_start);
    } else {
      EXPECT_EQ(result.out, plain);
    }
  }
}

// Options the chosen picture does not take are refused, not ignored.
TEST(KitShow, OptionsThatDoNotApply) {
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--clues", "--html"}, "kerolkit: show: --clues applies only to --ansi, --svg and --png, not to --html\n"},
      {{"--blank", "--ansi"}, "kerolkit: show: --blank applies only to --html, --svg and --png, not to --ansi\n"},
      {{"--cell", "4", "--ansi"}, "kerolkit: show: --cell applies only to --svg and --png, not to --ansi\n"},
      {{"--cell=4"}, "kerolkit: show: --cell applies only to --svg and --png, not to --ansi (the default picture)\n"},
      {{"--html", "--cell", "4"}, "kerolkit: show: --cell applies only to --svg and --png, not to --html\n"},
      {{"--color=always", "--svg"}, "kerolkit: show: --color applies only to --ansi, not to --svg\n"},
      {{"--color=sometimes"}, "kerolkit: show: --color takes auto, always or never, not 'sometimes'\n"},
      {{"--blank", "--kerol-level", "2"},
       "kerolkit: show: --kerol-level does not apply to --blank, which solves nothing\n"},
      {{"--blank", "--svg", "-l", "2"}, "kerolkit: show: --level does not apply to --blank, which solves nothing\n"},
      {{"--timeout", "5", "--blank"}, "kerolkit: show: --timeout does not apply to --blank, which solves nothing\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"show"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("-");
    const kit_test::RunResult result = kit_test::run_kerolkit(args, RED_CAP);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

// Blank sheets and pictures with clues as SVG and PNG: every clue is drawn,
// in its run's colour, and a blank sheet shows nothing of the solution.
TEST(KitShow, SheetsWithClues) {
  const kit_test::RunResult svg = kit_test::run_kerolkit({"show", "--blank", "--svg", "-"}, RED_CAP);
  ASSERT_EQ(svg.status, 0) << svg.err;
  EXPECT_NE(svg.out.find("<title>Red cap</title>"), std::string::npos);
  EXPECT_NE(svg.out.find("dominant-baseline=\"central\" fill=\"#000000\">Red cap</text>"), std::string::npos);
  size_t clues = 0;
  for (size_t at = svg.out.find("font-weight=\"bold\""); at != std::string::npos;
       at = svg.out.find("font-weight=\"bold\"", at + 1)) {
    ++clues;
  }
  EXPECT_EQ(clues, 15u);  // 6 runs in the rows, 9 in the columns
  EXPECT_EQ(svg.out.find(">?</text>"), std::string::npos);
  // With cell 10, 3 clue columns and 3 clue rows: the grid starts at (32, 32).
  struct Probe {
    int x, y, rgb;
  };
  const std::vector<std::pair<std::vector<std::string>, std::vector<Probe>>> cases = {
      {{"--blank"}, {{37, 37, 0xffffff}, {23, 33, 0xff0000}, {63, 23, 0xff0000}, {63, 13, 0xffffff}}},
      {{"--clues"}, {{37, 37, 0xff0000}, {67, 37, 0xffffff}, {23, 33, 0xff0000}, {63, 23, 0xff0000}}},
  };
  for (const auto& [options, probes] : cases) {
    SCOPED_TRACE(options[0]);
    std::vector<std::string> args = {"show", "--png", "--cell", "10"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("-");
    const kit_test::RunResult png = kit_test::run_kerolkit(args, RED_CAP, kit_test::Output::captured);
    ASSERT_EQ(png.status, 0) << png.err;
    Image image;
    ASSERT_TRUE(kit_test::decode_png(png.out, image));
    EXPECT_EQ(image.width, 2 + 30 + 50 + 2);
    EXPECT_EQ(image.height, 2 + 30 + 40 + 2);
    for (const Probe& probe : probes) EXPECT_EQ(image.pixel(probe.x, probe.y), probe.rgb) << probe.x << "," << probe.y;
  }
}

// --- The page in a real browser -------------------------------------------

// Chromium on the PATH, or "".
std::string find_chromium() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

// Runs headless Chromium on `page` with a fresh profile and no network
// services; `mode` is "--screenshot=FILE" or "--dump-dom".
kit_test::RunResult run_chromium(const std::string& chromium, const std::string& scratch, const std::string& page,
                                 const std::vector<std::string>& mode) {
  std::vector<std::string> args = {"--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + scratch + "/profile",
                                   "--force-device-scale-factor=1",
                                   "--disable-dev-shm-usage",
                                   "--hide-scrollbars"};
  // Chromium's sandbox refuses to start as root.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.insert(args.end(), mode.begin(), mode.end());
  args.push_back("file://" + page);
  return kit_test::run_program(chromium, args);
}

struct BrowserCase {
  const char* name;
  std::string puzzle;                                      // kerol clues, Shift_JIS
  const char* title;                                       // its title in UTF-8
  int status;                                              // show's exit status
  int clue_columns;                                        // most clues in a row: the clue columns left of the grid
  int clue_rows;                                           // most clues in a column: the clue rows above it
  int cell;                                                // the side of a cell in a window of 400 x 400
  int top;                                                 // where the table starts: 10 padding, the header, 10 margin
  std::vector<std::pair<std::pair<int, int>, int>> cells;  // (x, y) -> expected RGB at the cell's centre
  // (table column, table row) of clue cells -> expected RGB near their
  // top-left corner, clear of the number.
  std::vector<std::pair<std::pair<int, int>, int>> clues;
  std::vector<std::string> texts;  // markup the page must hold
  // Pixels at an offset from a cell's top-left corner: ((x, y), (dx, dy)) -> RGB.
  std::vector<std::pair<std::pair<std::pair<int, int>, std::pair<int, int>>, int>> edges;
};

// The page puts every cell in a square, 10 pixels from the left. The
// square is the largest whole number of pixels, at most 32, at which the
// table fits the 380 x 380 pixels inside the padding, less the header: the
// title (40), the byline (20), a line for each note and for the '?' cells
// (20 each), and the table's margin (10).
int centre_x(const BrowserCase& c, int x) { return 10 + (c.clue_columns + x) * c.cell + c.cell / 2; }
int centre_y(const BrowserCase& c, int y) { return c.top + (c.clue_rows + y) * c.cell + c.cell / 2; }

// A picture of 60 x 60 cells, black where x + y < 60: at 20 pixels a cell
// it would not fit the window nor a printed page.
std::string triangle() {
  std::string text = "# title: Triangle\n";
  for (int y = 0; y < 60; ++y) text += std::to_string(60 - y) + "\n";
  text += ":\n";
  for (int x = 0; x < 60; ++x) text += std::to_string(60 - x) + "\n";
  return text + "/\n";
}

// Counts the pages of a PDF file that Chromium wrote.
int pdf_pages(const std::string& pdf) {
  int pages = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1)) {
    if (at + 11 >= pdf.size() || pdf[at + 11] != 's') ++pages;
  }
  return pages;
}

void expect_rgb_near(int got, int rgb) {
  // Allow for colour management rounding a channel by a step or two.
  for (int shift : {16, 8, 0}) {
    EXPECT_NEAR((got >> shift) & 0xff, (rgb >> shift) & 0xff, 2) << std::hex << got;
  }
}

TEST(KitBrowser, PagesLookRight) {
  const std::string chromium = find_chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed; the continuous integration installs it";
  const std::string long_title(80, 'W');
  const BrowserCase cases[] = {
      // 矢印 (arrow), and 旗 (flag) with 表, whose second byte is a backslash.
      {"black_and_white",
       "# title: Arrow \x96\xEE\x88\xF3\n1\n3\n5\n1\n1\n:\n1\n2\n5\n2\n1\n/\n",
       "Arrow \xE7\x9F\xA2\xE5\x8D\xB0",
       0,
       1,
       1,
       32,
       80,
       {{{2, 0}, 0x000000},
        {{0, 0}, 0xffffff},
        {{0, 2}, 0x000000},
        {{4, 2}, 0x000000},
        {{2, 4}, 0x000000},
        {{1, 4}, 0xffffff},
        {{4, 0}, 0xffffff}},
       {},
       {},
       {}},
      {"colours",
       "# title: Flag \x8A\xF8\x95\x5C\ncolor: r=#c00000,b=navy,y=gold\nr3 b2\ny1 1 y1 b2\nb1 y3 b1\n:\nr1 y1 b1\nr1 1 "
       "y1\n"
       "r1 y2\nb2 y1\nb3\n/\n",
       "Flag \xE6\x97\x97\xE8\xA1\xA8",
       0,
       4,
       3,
       32,
       80,
       {{{0, 0}, 0xc00000},
        {{3, 0}, 0x000080},
        {{0, 1}, 0xffd700},
        {{1, 1}, 0x000000},
        {{2, 1}, 0xffd700},
        {{0, 2}, 0x000080},
        {{2, 2}, 0xffd700},
        {{4, 2}, 0x000080}},
       // Row 0's clues "r3 b2" in the last two clue columns; column 4's "b3"
       // in the last clue row; row 1's black "1" on white.
       {{{2, 3}, 0xc00000}, {{3, 3}, 0x000080}, {{8, 2}, 0x000080}, {{1, 4}, 0xffffff}, {{2, 4}, 0xffd700}},
       {},
       {}},
      // The puzzle's description stays, and the page says what the '?'
      // cells are: a line each, so the table starts 40 pixels lower.
      {"notes_and_open_cells",
       "# title: Two ways\n# either diagonal\n1\n1\n:\n1\n1\n/\n",
       "Two ways",
       1,
       1,
       1,
       32,
       120,
       {},
       {},
       {"<p class=\"about\">either diagonal</p>",
        "<p class=\"open\"><span class=\"o\">?</span> marks the 4 cells where a second solution differs</p>"},
       // Grey near the corner, clear of the '?'.
       {{{{0, 0}, {4, 4}}, kit::OPEN_RGB}, {{{1, 1}, {4, 4}}, kit::OPEN_RGB}}},
      // 61 x 61 table cells fit at 5 pixels (380 / 61 across, 310 / 61 down);
      // below 8 pixels only the strong rules remain, one pixel wide.
      {"scaled_to_the_window",
       triangle(),
       "Triangle",
       0,
       1,
       1,
       5,
       80,
       {{{0, 0}, 0x000000},
        {{59, 0}, 0x000000},
        {{0, 59}, 0x000000},
        {{30, 29}, 0x000000},
        {{30, 30}, 0xffffff},
        {{59, 59}, 0xffffff}},
       {},
       {},
       {{{{59, 59}, {0, 2}}, 0xffffff},
        {{{59, 59}, {1, 2}}, 0xffffff},
        {{{56, 59}, {0, 2}}, 0xffffff},
        {{{55, 59}, {0, 2}}, 0x000000},
        {{{55, 59}, {1, 2}}, 0xffffff}}},
      // A long title wraps between letters, so no letter is cut at the edge.
      {"long_title", "# title: " + long_title + "\n1\n:\n1\n/\n", long_title.c_str(), 0, 1, 1, 32, -1, {}, {}, {}, {}},
  };
  for (const BrowserCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string scratch = kit_test::scratch_dir();
    const std::string page = scratch + "/page.html";
    const kit_test::RunResult shown = kit_test::run_kerolkit({"show", "--html", "-o", page, "-"}, c.puzzle);
    ASSERT_EQ(shown.status, c.status) << shown.err;
    const std::string html = kit_test::read_text(page);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    for (const std::string& text : c.texts) EXPECT_NE(html.find(text), std::string::npos) << text;

    // The browser took the page as UTF-8: the title comes back intact.
    const kit_test::RunResult dom = run_chromium(chromium, scratch, page, {"--dump-dom"});
    EXPECT_NE(dom.out.find(std::string("<h1>") + c.title + "</h1>"), std::string::npos) << dom.out;

    const std::string shot = scratch + "/shot.png";
    const kit_test::RunResult drawn =
        run_chromium(chromium, scratch, page, {"--window-size=400,400", "--screenshot=" + shot});
    ASSERT_TRUE(kit_test::file_exists(shot)) << drawn.err;
    Image image;
    ASSERT_TRUE(kit_test::decode_png(kit_test::read_text(shot), image));
    if (c.top < 0) {
      // Nothing of the title touches the right edge of the text's room.
      for (int y = 0; y < image.height; ++y) {
        ASSERT_EQ(image.pixel(388, y), 0xffffff) << y;
        ASSERT_EQ(image.pixel(389, y), 0xffffff) << y;
      }
    }
    for (const auto& [where, rgb] : c.cells) {
      SCOPED_TRACE("cell " + std::to_string(where.first) + "," + std::to_string(where.second));
      expect_rgb_near(image.pixel(centre_x(c, where.first), centre_y(c, where.second)), rgb);
    }
    for (const auto& [where, rgb] : c.clues) {
      SCOPED_TRACE("clue cell " + std::to_string(where.first) + "," + std::to_string(where.second));
      expect_rgb_near(image.pixel(10 + where.first * c.cell + 3, c.top + where.second * c.cell + 3), rgb);
    }
    for (const auto& [where, rgb] : c.edges) {
      const auto& [cell, offset] = where;
      SCOPED_TRACE("cell " + std::to_string(cell.first) + "," + std::to_string(cell.second) + " +" +
                   std::to_string(offset.first) + "," + std::to_string(offset.second));
      expect_rgb_near(image.pixel(10 + (c.clue_columns + cell.first) * c.cell + offset.first,
                                  c.top + (c.clue_rows + cell.second) * c.cell + offset.second),
                      rgb);
    }
    std::filesystem::remove_all(scratch);
  }
}

// Blank sheets print on one page of A4 and of Letter, whatever the shape of
// the puzzle, with every clue in the page's DOM in reading order.
TEST(KitBrowser, BlankSheetsPrintOnOnePage) {
  const std::string chromium = find_chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed; the continuous integration installs it";
  const std::string scratch = kit_test::scratch_dir();
  // A tall and a wide puzzle made from text grids, and two of the examples.
  std::string tall, wide;
  for (int y = 0; y < 90; ++y) tall += std::string(y % 3 == 0 ? "#.#.#.##.#.#" : "##.###..#.##") + "\n";
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 100; ++x) wide += (x * 7 + y * 3) % 5 < 2 ? '#' : '.';
    wide += "\n";
  }
  kit_test::write_text(scratch + "/tall.txt", tall);
  kit_test::write_text(scratch + "/wide.txt", wide);
  std::vector<std::string> puzzles;
  for (const char* name : {"tall", "wide"}) {
    const std::string made = scratch + "/" + name + "-puzzle.txt";
    const kit_test::RunResult run = kit_test::run_kerolkit({"make", "-o", made, scratch + "/" + name + ".txt"});
    ASSERT_NE(run.status, 2) << run.err;
    puzzles.push_back(made);
  }
  for (const char* name : {"mosaic-40x40.txt", "quilt-30x30.txt"}) {
    puzzles.push_back(std::string(KEROL_SOURCE_DIR) + "/examples/" + name);
  }
  for (const std::string& path : puzzles) {
    SCOPED_TRACE(path);
    kit::Puzzle puzzle;
    kit::Messages messages;
    ASSERT_EQ(kit::load_puzzle(path, kit::ReadOptions{}, puzzle, messages), 0) << messages.text;
    std::string expected;  // every clue's number, column clues by clue row, then the rows
    size_t depth = 0;
    for (const kit::Line& line : puzzle.columns) depth = std::max(depth, line.size());
    for (size_t k = 0; k < depth; ++k) {
      for (const kit::Line& line : puzzle.columns) {
        if (k >= depth - line.size()) expected += std::to_string(line[k - (depth - line.size())].length) + " ";
      }
    }
    for (const kit::Line& line : puzzle.rows) {
      for (const kit::Run& run : line) expected += std::to_string(run.length) + " ";
    }
    const std::string page = scratch + "/sheet.html";
    const kit_test::RunResult shown = kit_test::run_kerolkit({"show", "--blank", "-o", page, path});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const kit_test::RunResult dom = run_chromium(chromium, scratch, page, {"--dump-dom"});
    std::string found;
    for (size_t at = dom.out.find("<td class=\"n\""); at != std::string::npos;
         at = dom.out.find("<td class=\"n\"", at + 1)) {
      const size_t open = dom.out.find('>', at) + 1;
      found += dom.out.substr(open, dom.out.find('<', open) - open) + " ";
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(dom.out.find(">?<"), std::string::npos);  // nothing of the solution shows
    const std::string html = kit_test::read_text(page);
    for (const char* size : {"A4", "letter"}) {
      SCOPED_TRACE(size);
      // The paper as a printer would choose it.
      std::string printed = html;
      printed.insert(printed.find("</style>"), std::string("@page { size: ") + size + "; }\n");
      const std::string copy = scratch + "/sheet-" + size + ".html";
      kit_test::write_text(copy, printed);
      const std::string pdf = scratch + "/sheet.pdf";
      const kit_test::RunResult run =
          run_chromium(chromium, scratch, copy, {"--no-pdf-header-footer", "--print-to-pdf=" + pdf});
      ASSERT_TRUE(kit_test::file_exists(pdf)) << run.err;
      const std::string bytes = kit_test::read_text(pdf);
      EXPECT_NE(bytes.find("/Count 1\n"), std::string::npos) << "more than one page";
      EXPECT_EQ(bytes.find("/Count 2"), std::string::npos);
      // The paper asked for is the paper printed on.
      EXPECT_NE(
          bytes.find(std::string(size) == "A4" ? "/MediaBox [0 0 594.95996 841.91998]" : "/MediaBox [0 0 612 792]"),
          std::string::npos);
      std::filesystem::remove(pdf);
    }
  }
  std::filesystem::remove_all(scratch);
}

// A puzzle 20 cells wide and 100 high, which at 20 pixels a cell would
// take three pages, prints on one.
TEST(KitBrowser, PrintsOnOnePage) {
  const std::string chromium = find_chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed; the continuous integration installs it";
  const std::string scratch = kit_test::scratch_dir();
  const std::string page = scratch + "/page.html";
  std::string tall;
  for (int y = 0; y < 100; ++y) tall += "20\n";
  tall += ":\n";
  for (int x = 0; x < 20; ++x) tall += "100\n";
  const kit_test::RunResult shown = kit_test::run_kerolkit({"show", "--html", "-o", page, "-"}, tall + "/\n");
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::string pdf = scratch + "/page.pdf";
  const kit_test::RunResult printed =
      run_chromium(chromium, scratch, page, {"--no-pdf-header-footer", "--print-to-pdf=" + pdf});
  ASSERT_TRUE(kit_test::file_exists(pdf)) << printed.err;
  EXPECT_EQ(pdf_pages(kit_test::read_text(pdf)), 1);
  std::filesystem::remove_all(scratch);
}

}  // namespace
