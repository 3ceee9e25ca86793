// Robustness of the whole program against bad and extreme input, through the
// kerol binary: empty and odd files, stray bytes, line ends, long lines, the
// size limits, clue numbers at the edge of 16 bits, many colours, long colour
// names, level edge values, unreadable inputs; and the largest pictures.
// Every case gives its exact messages and status, never a crash or a report
// from a sanitizer (which would show on standard error).

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "picture.h"
#include "support.h"

using namespace std::string_literals;

namespace {

std::string repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

std::string totals(char color, int rows, int columns) {
  return sjis("data format error: 色数不一致 color=") + color + sjis(" 横=") + std::to_string(rows) + sjis(" 縦=") +
         std::to_string(columns) + "\n";
}
const std::string EMPTY_PICTURE = "data format error (square=0)\n";
const std::string BAD_COLOR = sjis("警告：色の指定が正しくありません\n");
const std::string LONG_COLOR = sjis("警告：色の名前が長すぎます\n");
std::string setting_error(const std::string& argument) { return "level setting error[" + argument + "]\n"; }
std::string boundary_error(const std::string& argument) {
  return sjis("level is out of boundary(0～9)[") + argument + "]\n";
}

using kerol_test::picture_clue_line;

// The puzzle file of a picture, rows from the top.
std::string puzzle_of(const std::vector<std::string>& picture) { return kerol_test::picture_puzzle(picture); }

// The plain answer of a picture.
std::string answer_of(const std::vector<std::string>& picture) {
  std::string text;
  for (std::string row : picture) {
    std::replace(row.begin(), row.end(), '.', ' ');
    text += row + "\n";
  }
  return text + "\n";
}

// Runs of lengths 1 to 7 in turn, coloured black, r, b, Z, y in turn, with no
// blank: `cells` cells in all, one line of a picture one cell thick.
std::string coloured_strip(int cells) {
  const std::string colors = "#rbZy";
  std::string strip;
  for (int run = 0; static_cast<int>(strip.size()) < cells; ++run) {
    strip += std::string(static_cast<size_t>(1 + run % 7), colors[static_cast<size_t>(run) % colors.size()]);
  }
  strip.resize(static_cast<size_t>(cells));
  if (strip[strip.size() - 1] == strip[strip.size() - 2]) strip.back() = strip.back() == 'y' ? 'r' : 'y';
  return strip;
}

// A 300 x 300 picture whose 300 rows (and 298 of its columns) have 149 clues
// each, the most a line of 298 characters can list; every row has slack 0.
// A checkerboard, each row closed at the far end and two of its runs merged
// by one extra black cell, chosen so that the columns merge once each too.
std::vector<std::string> largest_picture() {
  const int n = 300;
  std::vector<std::string> picture(n, std::string(n, '.'));
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if ((x + y) % 2 == 0) picture[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
    }
    std::string& row = picture[static_cast<size_t>(y)];
    if (y % 2 == 0) {
      row[n - 1] = '#';
      row[static_cast<size_t>(y >= 2 ? y - 1 : 1)] = '#';
    } else {
      row[0] = '#';
      row[static_cast<size_t>(y <= n - 3 ? y + 1 : n - 2)] = '#';
    }
  }
  return picture;
}

const std::string ONE = "1\n:\n1\n";
const std::string ONE_ANSWER = "#\n\n";
// Two solutions: line logic alone leaves it open, a trial takes the first.
const std::string TWO_WAYS = "1\n1\n:\n1\n1\n";
const std::string TWO_WAYS_ANSWER = "# \n #\n\n";

// One row of black and all 52 letters, each a run of 1.
std::string all_colors_row() {
  std::string row = "#";
  for (char c = 'A'; c <= 'Z'; ++c) row += c;
  for (char c = 'a'; c <= 'z'; ++c) row += c;
  return row;
}

std::string html_one_cell(const std::string& color_name) {
  return sjis("<table border=0 cellspacing=0 cellpadding=0><tr><td>┌</td><td>―</td><td>┐</td><tr><td>｜</td>") +
         "<td colspan=1 bgcolor=" + color_name + ">" +
         sjis("　</td><td>｜</td><tr><td>└</td><td>―</td><td>┘</td></table>");
}

struct Case {
  std::string name;
  std::string file;               // written to a temporary file, named by "@" in args
  std::vector<std::string> args;  // "@" stands for the file
  std::string err;
  std::string out;
  int status;
};

std::vector<Case> bad_input_cases() {
  const std::vector<std::string> plain = {"@"};
  const std::string name30(30, 'n');
  const std::string name31(31, 'n');
  const std::string colors = all_colors_row();
  std::vector<Case> cases = {
      // Nothing to solve.
      {"empty_file", "", plain, EMPTY_PICTURE, "", 2},
      {"only_comments", "#a\n# b\n#\n", plain, EMPTY_PICTURE, "", 2},
      {"only_end_line", "/\n", plain, EMPTY_PICTURE, "", 2},
      {"end_line_first", "/\n" + ONE, plain, EMPTY_PICTURE, "", 2},
      {"columns_only", ":\n1\n1\n", plain, EMPTY_PICTURE, "", 2},
      {"rows_only", "1\n1\n", plain, EMPTY_PICTURE, "", 2},
      // A NUL byte ends the text of its line; the line still counts.
      {"nul_after_clue", "1\0 0 x\n:\n1\n"s, plain, "", ONE_ANSWER, 0},
      {"nul_first", "\0 1\n:\n1\n"s, plain, no_data(1), "", 2},
      {"nul_in_comment_counts", "#\0\n\0\n"s, plain, no_data(2), "", 2},
      // Bytes of 128 and more.
      {"high_bytes_as_clue", "\x81\x40\n:\n1\n", plain, invalid(1), "", 2},
      {"byte_ff_as_clue", "1\n\xff\n", plain, invalid(2), "", 2},
      {"high_bytes_after_number", "1\x82\xa0\n:\n1\xff\n", plain, "", ONE_ANSWER, 0},
      {"high_bytes_in_comment", "#\x8c\x78\x8d\x90\n" + ONE, plain, "", ONE_ANSWER, 0},
      {"high_byte_colour_letter", "color: \x82\x60=red\n" + ONE, plain, BAD_COLOR, ONE_ANSWER, 0},
      // Line ends: CR LF is a newline; a CR not before LF is an ordinary byte.
      {"crlf", "1\r\n:\r\n1\r\n", plain, "", ONE_ANSWER, 0},
      {"cr_only_is_one_line", "1\r:\r1\r", plain, EMPTY_PICTURE, "", 2},
      {"lone_cr_is_a_token", "1 \r\r\n:\n1\n", plain, invalid(1), "", 2},
      {"no_final_newline", "1\n:\n1", plain, "", ONE_ANSWER, 0},
      // Ctrl-Z ends the input.
      {"ctrl_z_after_data", ONE + "\x1a" + "0\n", plain, "", ONE_ANSWER, 0},
      {"ctrl_z_inside_line", "1\n:\n1\x1a 0\n", plain, "", ONE_ANSWER, 0},
      {"ctrl_z_before_columns", "1\n\x1a:\n1\n", plain, EMPTY_PICTURE, "", 2},
      // Lines are read in pieces of 299 bytes, the newline included.
      {"line_of_298", std::string(297, ' ') + "1\n:\n1\n", plain, "", ONE_ANSWER, 0},
      {"line_of_299", std::string(298, ' ') + "1\n:\n1\n", plain, no_data(2), "", 2},
      {"comment_of_299", "#" + std::string(298, '-') + "\n" + ONE, plain, no_data(2), "", 2},
      {"line_of_600_is_three_rows", "1" + std::string(298, ' ') + "1" + std::string(298, ' ') + " 1\n:\n3\n", plain, "",
       "#\n#\n#\n\n", 0},
      {"line_of_600_counts_three", "1" + std::string(298, ' ') + "1" + std::string(298, ' ') + " 1\n:\n0\n", plain,
       invalid(5), "", 2},
      {"comment_of_600", "1\n#" + std::string(599, 'x') + "\n", plain, invalid(3), "", 2},
      // At most 300 rows and 300 columns.
      {"rows_300", repeat("1\n", 300) + ":\n300\n", plain, "", repeat("#\n", 300) + "\n", 0},
      {"rows_301", repeat("1\n", 301) + ":\n301\n", plain, too_big(301), "", 2},
      {"row_301_empty", repeat("1\n", 300) + "\n", plain, too_big(301), "", 2},
      {"columns_300", "300\n:\n" + repeat("1\n", 300), plain, "", std::string(300, '#') + "\n\n", 0},
      {"columns_301", "1\n:\n" + repeat("1\n", 301), plain, too_big(303), "", 2},
      {"colour_lines_count", "color: r=red\n#\n" + repeat("1\n", 301), plain, too_big(303), "", 2},
      // Clue numbers: 16 bits hold 32767; 32767 passes the reader, not the line.
      {"clue_32767", "32767\n:\n32767\n", plain, too_many("横1"), "", 2},
      {"column_clues_too_long", "1\n1\n1\n:\n1 1 1\n", plain, too_many("縦1"), "", 2},
      {"clue_32768", "32768\n:\n32768\n", plain, invalid(1), "", 2},
      {"clue_32768_column", "1\n:\n32768\n", plain, invalid(3), "", 2},
      {"clue_huge", "1 99999999999999999999\n", plain, invalid(1), "", 2},
      {"clue_huge_negative", "-99999999999999999999\n", plain, invalid(1), "", 2},
      {"clue_32767_twice", "32767 32767\n:\n32767\n32767\n", plain, too_many("横1"), "", 2},
      // Colours.
      {"colour_only_in_columns", "1\n:\n1\nr1\n", plain, totals('r', 0, 1), "", 2},
      {"colour_first_mismatch_wins", "1\n:\nb1\nr1\n", plain, totals('#', 1, 0), "", 2},
      {"colours_53", puzzle_of({colors}), plain, "", colors + "\n\n", 0},
      {"colours_53_last_differs", puzzle_of({colors}) + "z1\n", plain, totals('z', 1, 2), "", 2},
      {"colour_name_30", "color: b=" + name30 + "\nb1\n:\nb1\n", {"-h", "@"}, "", html_one_cell(name30), 0},
      {"colour_name_31", "color: b=" + name31 + "\nb1\n:\nb1\n", {"-h", "@"}, LONG_COLOR, html_one_cell("blue"), 0},
      {"colour_name_31_keeps_earlier",
       "color: b=navy b=" + name31 + " b=teal\nb1\n:\nb1\n",
       {"-h", "@"},
       LONG_COLOR,
       html_one_cell("navy"),
       0},
      // Level edge values.
      {"level_0", TWO_WAYS, {"-l", "0", "@"}, "no answer\n", "", 1},
      {"level_9", TWO_WAYS, {"-l", "9", "@"}, "", TWO_WAYS_ANSWER, 0},
      {"level_hex_9", TWO_WAYS, {"-l", "0x9", "@"}, "", TWO_WAYS_ANSWER, 0},
      {"level_octal_7", TWO_WAYS, {"-l", "07", "@"}, "", TWO_WAYS_ANSWER, 0},
      {"level_empty_is_0", TWO_WAYS, {"-l", "", "@"}, "no answer\n", "", 1},
      {"level_minus_0", TWO_WAYS, {"-l", "-0", "@"}, "no answer\n", "", 1},
      {"level_plus_1", TWO_WAYS, {"-l", "+1", "@"}, "", TWO_WAYS_ANSWER, 0},
      {"level_leading_blank", TWO_WAYS, {"-l", " 2", "@"}, "", TWO_WAYS_ANSWER, 0},
      {"level_trailing", TWO_WAYS, {"@", "-l"}, "", TWO_WAYS_ANSWER, 0},
      {"level_10", TWO_WAYS, {"-l", "10", "@"}, boundary_error("10"), "", 2},
      {"level_hex_a", TWO_WAYS, {"-l", "0xA", "@"}, boundary_error("0xA"), "", 2},
      {"level_minus_1", TWO_WAYS, {"-l", "-1", "@"}, boundary_error("-1"), "", 2},
      {"level_beyond_32_bits", TWO_WAYS, {"-l", "4294967305", "@"}, boundary_error("4294967305"), "", 2},
      {"level_beyond_64_bits",
       TWO_WAYS,
       {"-l", "99999999999999999999", "@"},
       boundary_error("99999999999999999999"),
       "",
       2},
      {"level_octal_9", TWO_WAYS, {"-l", "09", "@"}, setting_error("09"), "", 2},
      {"level_bare_0x", TWO_WAYS, {"-l", "0x", "@"}, setting_error("0x"), "", 2},
      {"level_trailing_blank", TWO_WAYS, {"-l", "3 ", "@"}, setting_error("3 "), "", 2},
      {"level_only_blank", TWO_WAYS, {"-l", " ", "@"}, setting_error(" "), "", 2},
      {"level_sign_only", TWO_WAYS, {"-l", "-", "@"}, setting_error("-"), "", 2},
  };
  return cases;
}

// Parameter values print as their case names, in test names and messages.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class BadInput : public testing::TestWithParam<Case> {};

TEST_P(BadInput, GivesItsMessageAndStatus) {
  const Case& c = GetParam();
  const std::string path = write_temp_file(c.file);
  std::vector<std::string> args = c.args;
  for (auto& arg : args) {
    if (arg == "@") arg = path;
  }
  const RunResult result = run_kerol(args);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Robustness, BadInput, testing::ValuesIn(bad_input_cases()),
                         [](const testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

// Inputs that are not a readable puzzle file.
TEST(RobustnessInput, MissingFile) {
  const std::string path = write_temp_file("") + ".missing";
  const RunResult result = run_kerol({path});
  EXPECT_EQ(result.err, "open error[" + path + "]\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 2);
}

TEST(RobustnessInput, Directory) {
  std::string path = write_temp_file("");
  path.erase(path.rfind('/'));
  const RunResult result = run_kerol({"-v", path});
  EXPECT_EQ(result.err, "open error[" + path + "]\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 2);
}

// Reading a closed standard input fails with an error: that is reported as
// an input that cannot be opened, never taken for an empty puzzle.
TEST(RobustnessInput, StandardInputClosed) {
  const RunResult result = run_kerol({"-"});
  EXPECT_EQ(result.err, "open error[-]\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 2);
}

TEST(RobustnessInput, StandardInputEmpty) {
  const RunResult result = run_kerol({"-"}, "");
  EXPECT_EQ(result.err, EMPTY_PICTURE);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 2);
}

TEST(RobustnessInput, StandardInputWithCtrlZ) {
  const RunResult result = run_kerol({"-"}, ONE + "\x1a" + "\xff\xfe\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, ONE_ANSWER);
  EXPECT_EQ(result.status, 0);
}

// The largest pictures solve, in every rendering.
struct Large {
  std::string name;
  std::vector<std::string> picture;
};

void PrintTo(const Large& c, std::ostream* out) { *out << c.name; }

class LargePicture : public testing::TestWithParam<Large> {};

TEST_P(LargePicture, Solves) {
  const Large& c = GetParam();
  const std::string puzzle = puzzle_of(c.picture);
  const RunResult result = run_kerol({write_temp_file(puzzle)});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(check_solution(puzzle, result.out), "");
  EXPECT_EQ(result.out, answer_of(c.picture));  // the clues allow no other
  for (const char* option : {"-t", "-h", "-v"}) {
    const RunResult other = run_kerol({option, write_temp_file(puzzle)});
    EXPECT_EQ(other.err, "") << option;
    EXPECT_EQ(other.status, 0) << option;
    EXPECT_FALSE(other.out.empty()) << option;
  }
}

std::vector<std::string> column_of(const std::string& cells) {
  std::vector<std::string> picture;
  for (char c : cells) picture.emplace_back(1, c);
  return picture;
}

INSTANTIATE_TEST_SUITE_P(Robustness, LargePicture,
                         testing::Values(Large{"one_row_of_300", {coloured_strip(300)}},
                                         Large{"one_column_of_300", column_of(coloured_strip(300))},
                                         Large{"square_300_with_149_clues", largest_picture()}),
                         [](const testing::TestParamInfo<Large>& param_info) { return param_info.param.name; });

TEST(RobustnessLimits, LargestPictureUsesTheLongestLines) {
  const std::string puzzle = puzzle_of(largest_picture());
  std::istringstream lines(puzzle);
  std::string line;
  int rows_with_149 = 0;
  size_t longest = 0;
  while (std::getline(lines, line) && line != ":") {
    if (std::count(line.begin(), line.end(), ' ') == 148) ++rows_with_149;
    longest = std::max(longest, line.size());
  }
  EXPECT_EQ(rows_with_149, 300);
  EXPECT_EQ(longest, 297u);
}

// Inputs found by fuzzing, kept in tests/regressions with their outcome.
struct Regression {
  std::string file;
  std::vector<std::string> options;
  std::string err;
  std::string out;
  int status;
};

void PrintTo(const Regression& c, std::ostream* out) { *out << c.file; }

class FuzzRegression : public testing::TestWithParam<Regression> {};

TEST_P(FuzzRegression, KeepsItsOutcome) {
  const Regression& c = GetParam();
  std::vector<std::string> args = c.options;
  args.push_back(source_path("tests/regressions/" + c.file));
  const RunResult result = run_kerol(args);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.status, c.status);
}

std::vector<Regression> regressions() {
  return {
      // Row 1 '1 1' fills its row; column 2 '2 1' then cannot be placed. An
      // interim line deduction left known_cells above total_cells here, and
      // the run went on to create a journal of negative size.
      {"sweep_contradiction_stray_bytes.txt",
       {},
       sjis("data format error: 前詰めで矛盾発生\n[step 2] 縦2 hit=3/12\n"),
       "",
       1},
  };
}

INSTANTIATE_TEST_SUITE_P(Robustness, FuzzRegression, testing::ValuesIn(regressions()),
                         [](const testing::TestParamInfo<Regression>& param_info) {
                           return param_info.param.file.substr(0, param_info.param.file.find('.'));
                         });

// Every file of tests/regressions is listed above.
TEST(RobustnessRegressions, AllFilesListed) {
  DIR* dir = opendir(source_path("tests/regressions").c_str());
  ASSERT_NE(dir, nullptr);
  int files = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++files;
  }
  closedir(dir);
  EXPECT_EQ(files, static_cast<int>(regressions().size()));
}

}  // namespace
