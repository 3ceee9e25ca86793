// The check verb through the command line: a verdict per kind of puzzle with
// its exit status, solution counts up to --max, JSON and --solutions output,
// input order on several threads, and refused options.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/check.h"
#include "kit_support.h"

namespace {

using kit_test::run_kerolkit;

// Small puzzles in kerol's format, one per verdict.
struct CheckCase {
  const char* name;
  const char* clues;
  const char* verdict;
  const char* detail;  // start of the detail column
  int status;
};

const CheckCase check_cases[] = {
    // A cross: line logic settles every cell.
    {"line", "1\n3\n1\n:\n1\n3\n1\n", "line", "solutions=1 nodes=0 probes=0 conflicts=0 ", 0},
    // One picture, but line logic alone leaves cells open.
    {"unique", "1 1\n2\n2\n1\n1 1 1\n:\n1\n1\n1 1\n3\n2 1\n", "unique", "solutions=1 ", 0},
    // One black cell per row and column of a 3 x 3 grid: six pictures.
    {"multiple", "1\n1\n1\n:\n1\n1\n1\n", "multiple", "solutions=2+ ", 1},
    // Equal totals, but no picture: the row '2' leaves no room for the
    // columns '1 1'.
    {"none", "1\n1 1\n2\n:\n1 1\n1 1\n1\n", "none", "solutions=0 ", 1},
};

TEST(KitCheck, VerdictAndStatusPerKindOfPuzzle) {
  const std::string dir = kit_test::scratch_dir();
  for (const CheckCase& c : check_cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name + ".txt";
    kit_test::write_text(path, c.clues);
    const kit_test::RunResult run = run_kerolkit({"check", path});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
    const std::string start = path + "\t" + c.verdict + "\t" + c.detail;
    EXPECT_EQ(run.out.rfind(start, 0), 0u) << run.out;
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
  }
  std::filesystem::remove_all(dir);
}

// A puzzle that probing settles takes no search decision, and its line
// says what probing did instead of a bare nodes=0.
TEST(KitCheck, WorkOfProbingIsReported) {
  const std::string dir = kit_test::scratch_dir();
  const std::string path = dir + "/unique.txt";
  kit_test::write_text(path, check_cases[1].clues);
  const kit_test::RunResult run = run_kerolkit({"check", path});
  const std::string start = path + "\tunique\tsolutions=1 nodes=0 probes=";
  ASSERT_EQ(run.out.rfind(start, 0), 0u) << run.out;
  EXPECT_GT(std::atoi(run.out.c_str() + start.size()), 0) << run.out;
  EXPECT_NE(run.out.find(" conflicts=0 seconds="), std::string::npos) << run.out;
  const kit_test::RunResult json = run_kerolkit({"check", "--json", path});
  EXPECT_NE(json.out.find("\"nodes\": 0, \"probes\": "), std::string::npos) << json.out;
  std::filesystem::remove_all(dir);
}

TEST(KitCheck, MaxCountsEverySolution) {
  const std::string dir = kit_test::scratch_dir();
  const std::string path = dir + "/perm.txt";
  kit_test::write_text(path, "1\n1\n1\n1\n:\n1\n1\n1\n1\n");
  const kit_test::RunResult all = run_kerolkit({"check", "--max", "1000", path});
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(all.out.rfind(path + "\tmultiple\tsolutions=24 ", 0), 0u) << all.out;
  const kit_test::RunResult some = run_kerolkit({"check", "--max", "5", path});
  EXPECT_EQ(some.out.rfind(path + "\tmultiple\tsolutions=5+ ", 0), 0u) << some.out;
  std::filesystem::remove_all(dir);
}

TEST(KitCheck, JsonAndSolutions) {
  const std::string dir = kit_test::scratch_dir();
  const std::string path = dir + "/two.txt";
  // Two pictures: the diagonal and the anti-diagonal.
  kit_test::write_text(path, "1\n1\n:\n1\n1\n");
  const kit_test::RunResult json = run_kerolkit({"check", "--json", path});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out.rfind("{\"path\": \"" + path +
                               "\", \"verdict\": \"multiple\", \"solutions\": 2, "
                               "\"complete\": false, \"nodes\": ",
                           0),
            0u)
      << json.out;
  // Grids are rows of palette indices, and differ counts columns and rows
  // from 1, as the text does.
  const kit_test::RunResult grids = run_kerolkit({"check", "--json", "--solutions", path});
  const std::string tail =
      "\"palette\": [{\"name\": \"white\", \"symbol\": \"\", \"rgb\": \"#ffffff\"}, "
      "{\"name\": \"black\", \"symbol\": \"\", \"rgb\": \"#000000\"}], "
      "\"grids\": [[[1, 0], [0, 1]], [[0, 1], [1, 0]]], \"differ\": [[1, 1], [2, 1], [1, 2], [2, 2]]}\n";
  ASSERT_GE(grids.out.size(), tail.size()) << grids.out;
  EXPECT_EQ(grids.out.substr(grids.out.size() - tail.size()), tail);
  const kit_test::RunResult shown = run_kerolkit({"check", "--solutions", path});
  const std::string expected_tail =
      "solution 1:\n"
      "##. \n"
      ". ##\n"
      "solution 2:\n"
      ". ##\n"
      "##. \n"
      "solutions 1 and 2 differ in 4 cells (column,row): 1,1 2,1 1,2 2,2\n";
  ASSERT_GE(shown.out.size(), expected_tail.size());
  const size_t first_newline = shown.out.find('\n');
  EXPECT_EQ(shown.out.substr(first_newline + 1), expected_tail);
  std::filesystem::remove_all(dir);
}

// A kerol file of `blocks` parts on the diagonal, each three rows and three
// columns of one cell each in a colour of its own (black, then letters): a
// run of a colour fits only its own part's columns, so the parts cannot meet
// and the puzzle has 6^blocks solutions.
std::string diagonal_blocks(int blocks) {
  std::string colours, rows, columns;
  for (int b = 0; b < blocks; ++b) {
    const std::string letter = b == 0 ? "" : std::string(1, static_cast<char>('a' + b - 1));
    if (b > 0) {
      char rgb[16];  // room for any int, which the compiler cannot rule out
      std::snprintf(rgb, sizeof rgb, "%06x", b * 0x0a0b0c);
      colours += "color: " + letter + "=#" + rgb + "\n";
    }
    for (int i = 0; i < 3; ++i) rows += letter + "1\n";
  }
  columns = rows;
  return colours + rows + ":\n" + columns;
}

// --max 0 counts every solution, exactly beyond 64-bit doubles' integers:
// JSON holds a count below 2^53 as a number, a larger one as a string.
TEST(KitCheck, CountsAllWithMaxZero) {
  const std::string dir = kit_test::scratch_dir();
  const std::string small = dir + "/ten.txt";
  const std::string large = dir + "/twenty-two.txt";
  kit_test::write_text(small, diagonal_blocks(10));
  kit_test::write_text(large, diagonal_blocks(22));
  const kit_test::RunResult text = run_kerolkit({"check", "--max", "0", small, large});
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.out.find(small + "\tmultiple\tsolutions=60466176 "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(large + "\tmultiple\tsolutions=131621703842267136 "), std::string::npos) << text.out;
  const kit_test::RunResult json = run_kerolkit({"check", "--max", "0", "--json", small, large});
  EXPECT_NE(json.out.find("\"solutions\": 60466176, \"complete\": true"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"solutions\": \"131621703842267136\", \"complete\": true"), std::string::npos) << json.out;
  // A limit below the count stops there.
  const kit_test::RunResult limited = run_kerolkit({"check", "--max", "1000", small});
  EXPECT_EQ(limited.out.rfind(small + "\tmultiple\tsolutions=1000+ ", 0), 0u) << limited.out;
  std::filesystem::remove_all(dir);
}

// Odd file names: JSON escapes quotes, backslashes and control bytes and
// stays UTF-8 (a byte of another encoding becomes U+FFFD); the tab-separated
// line stays one line of three fields, with '?' for what would act on a
// terminal or is no UTF-8.
TEST(KitCheck, OddFileNames) {
  const std::string dir = kit_test::scratch_dir();
  struct Case {
    const char* name;
    const char* json;
    const char* line;
  };
  const Case cases[] = {
      {"q\"uo\\te", "q\\\"uo\\\\te", "q\"uo\\te"},
      {"tab\tnew\nline\x01", "tab\\u0009new\\u000aline\\u0001", "tab?new?line?"},
      {"latin\xe9\xff", "latin\\ufffd\\ufffd", "latin??"},
      {"cut\xc3", "cut\\ufffd", "cut?"},
      {"overlong\xc0\xaf", "overlong\\ufffd\\ufffd", "overlong??"},
      {"surrogate\xed\xa0\x80", "surrogate\\ufffd\\ufffd\\ufffd", "surrogate???"},
      {"csi\x9b"
       "31m",
       "csi\\ufffd31m", "csi?31m"},
      {"bidi\xe2\x80\xaetxt", "bidi\xe2\x80\xaetxt", "bidi?txt"},
      {"utf8-\xc3\xa9\xe2\x98\x85\xf0\x9f\x99\x82", "utf8-\xc3\xa9\xe2\x98\x85\xf0\x9f\x99\x82",
       "utf8-\xc3\xa9\xe2\x98\x85\xf0\x9f\x99\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string path = dir + "/" + c.name;
    kit_test::write_text(path, "1\n:\n1\n");
    const kit_test::RunResult json = run_kerolkit({"check", "--json", "--from", "kerol", path});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.rfind("{\"path\": \"" + dir + "/" + c.json + "\", \"verdict\": \"line\", ", 0), 0u) << json.out;
    const kit_test::RunResult line = run_kerolkit({"check", "--from", "kerol", path});
    EXPECT_EQ(line.out.rfind(dir + "/" + c.line + "\tline\tsolutions=1 ", 0), 0u) << line.out;
    EXPECT_EQ(line.out.find('\n'), line.out.size() - 1);
  }
  std::filesystem::remove_all(dir);
}

// A colour puzzle's grids name its colours by their palette index.
TEST(KitCheck, JsonGridsOfAColourPuzzle) {
  const std::string dir = kit_test::scratch_dir();
  const std::string path = dir + "/flag.txt";
  kit_test::write_text(path, "color: r=#ff0000\nr1 1\n:\nr1\n1\n");
  const kit_test::RunResult run = run_kerolkit({"check", "--json", "--solutions", path});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string tail =
      "\"palette\": [{\"name\": \"white\", \"symbol\": \"\", \"rgb\": \"#ffffff\"}, "
      "{\"name\": \"black\", \"symbol\": \"\", \"rgb\": \"#000000\"}, "
      "{\"name\": \"#ff0000\", \"symbol\": \"r\", \"rgb\": \"#ff0000\"}], "
      "\"grids\": [[[2, 1]]], \"differ\": []}\n";
  ASSERT_GE(run.out.size(), tail.size()) << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
  std::filesystem::remove_all(dir);
}

// An input that cannot be checked says why in its JSON record too.
TEST(KitCheck, JsonErrorsCarryTheirMessage) {
  const std::string dir = kit_test::scratch_dir();
  const std::string broken = dir + "/broken.xml", missing = dir + "/missing.txt";
  kit_test::write_text(broken, "<puzzleset>\n<puzzle>\n</puzzleset>\n");
  const kit_test::RunResult run = run_kerolkit({"check", "--json", broken, missing});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "{\"path\": \"" + broken +
                         "\", \"verdict\": \"error\", \"line\": 3, "
                         "\"message\": \"not well-formed XML: Start-end tags mismatch\"}\n"
                         "{\"path\": \"" +
                         missing +
                         "\", \"verdict\": \"error\", "
                         "\"message\": \"cannot open: No such file or directory\"}\n");
  std::filesystem::remove_all(dir);
}

// Path and verdict of every line of a check report.
std::string paths_and_verdicts(const std::string& report) {
  std::string seen;
  size_t start = 0;
  for (size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = report.substr(start, end - start);
    const size_t second_tab = line.find('\t', line.find('\t') + 1);
    seen += line.substr(0, second_tab) + "\n";
  }
  return seen;
}

// A puzzle set: every puzzle is checked on a line of its own, FILE#N, also
// when one of them is faulty; --index checks one.
TEST(KitCheck, EveryPuzzleOfASet) {
  const std::string dir = kit_test::scratch_dir();
  auto puzzle = [](const char* rows, const char* columns) {
    return std::string("<puzzle><clues type=\"rows\">") + rows + "</clues><clues type=\"columns\">" + columns +
           "</clues></puzzle>\n";
  };
  const std::string one = "<line><count>1</count></line>";
  const std::string set = dir + "/set.xml";
  kit_test::write_text(set, "<puzzleset>\n" + puzzle(one.c_str(), one.c_str()) +
                                puzzle((one + one).c_str(), (one + one).c_str()) +
                                "<puzzle><clues type=\"rows\"><line><count color=\"red\">1</count></line></clues>"
                                "</puzzle>\n" +
                                puzzle((one + "<line/>").c_str(), (one + "<line/>").c_str()) + "</puzzleset>\n");
  const std::string single = dir + "/single.txt";
  kit_test::write_text(single, "1\n:\n1\n");
  kit_test::RunResult run = run_kerolkit({"check", "-j", "3", single, set, single});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(paths_and_verdicts(run.out), single + "\tline\n" + set + "#1\tline\n" + set + "#2\tmultiple\n" + set +
                                             "#3\terror\n" + set + "#4\tline\n" + single + "\tline\n");
  EXPECT_EQ(run.err, "kerolkit: " + set + "#3:4: <count> of the undeclared colour 'red'\n");
  // --index names its one line as that puzzle is named among the others.
  run = run_kerolkit({"check", "--index", "2", set});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(paths_and_verdicts(run.out), set + "#2\tmultiple\n");
  run = run_kerolkit({"check", "--json", "--index", "4", set});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("{\"path\": \"" + set + "#4\", \"verdict\": \"line\"", 0), 0u) << run.out;
  run = run_kerolkit({"check", "--index", "3", set});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(paths_and_verdicts(run.out), set + "#3\terror\n");
  EXPECT_NE(run.err.find("kerolkit: " + set + "#3:4: <count> of the undeclared colour 'red'\n"), std::string::npos)
      << run.err;
  std::filesystem::remove_all(dir);
}

// A directory is checked only with -r: every puzzle file under it, in name
// order, subdirectories included, other files left out.
TEST(KitCheck, DirectoriesWithRecursion) {
  const std::string dir = kit_test::scratch_dir();
  std::filesystem::create_directories(dir + "/set/sub");
  std::filesystem::create_directories(dir + "/empty");
  kit_test::write_text(dir + "/set/c.txt", "1\n:\n1\n");
  kit_test::write_text(dir + "/set/a.txt", "1\n1\n:\n1\n1\n");
  kit_test::write_text(dir + "/set/a.sol", "##\n");
  kit_test::write_text(dir + "/set/sub/b.non", "width 1\nheight 1\nrows\n1\ncolumns\n1\n");
  std::filesystem::create_directory_symlink("..", dir + "/set/sub/loop");
  kit_test::RunResult run = run_kerolkit({"check", dir + "/set"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kerolkit: check: " + dir + "/set is a directory; -r checks the puzzle files under it\n");
  run = run_kerolkit({"check", "-r", dir + "/set/", dir + "/set/c.txt"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(paths_and_verdicts(run.out), dir + "/set/a.txt\tmultiple\n" + dir + "/set/c.txt\tline\n" + dir +
                                             "/set/sub/b.non\tline\n" + dir + "/set/c.txt\tline\n");
  run = run_kerolkit({"check", "--recursive", dir + "/empty"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "kerolkit: check: " + dir + "/empty holds no puzzle file (.txt, .xml, .non, .g, .mk)\n");
  std::filesystem::remove_all(dir);
}

// Verdict line is kerolkit's complete line solver settling every cell;
// kerol's own line logic is weaker, so kerol -e may leave such a puzzle
// open and need trial levels, as the README says.
TEST(KitCheck, LineVerdictIsNotKerolsLineLogic) {
  const std::string dir = kit_test::scratch_dir();
  const std::string path = dir + "/weave.txt";
  kit_test::write_text(path,
                       "2 1 1\n2 2\n1 3\n1\n3 1 1\n5 1\n4 5\n1 3\n6\n2 4 1\n:\n2\n1 1 3 2\n2 3 2\n1 5\n1 2\n"
                       "1 1 1 1 2\n2 1 2\n1 1 2 1\n1 1 2\n1 3 1\n");
  const kit_test::RunResult checked = run_kerolkit({"check", path});
  EXPECT_EQ(checked.out.rfind(path + "\tline\t", 0), 0u) << checked.out;
  const kit_test::RunResult lines_only = kit_test::run_program(KEROL_BINARY, {"-e", path});
  EXPECT_NE((lines_only.out + lines_only.err).find("no answer"), std::string::npos) << lines_only.out;
  const kit_test::RunResult with_trials = kit_test::run_program(KEROL_BINARY, {"-l", "9", path});
  EXPECT_EQ(with_trials.status, 0) << with_trials.err;
  const std::string readme = kit_test::read_text(std::string(KEROL_SOURCE_DIR) + "/README.md");
  const size_t kit = readme.find("## kerolkit");
  ASSERT_NE(kit, std::string::npos);
  EXPECT_NE(readme.find("`kerol -e` (line logic only) may still", kit), std::string::npos);
  std::filesystem::remove_all(dir);
}

// The time left is the time per puzzle so far, bounded by what the
// running and waiting puzzles can take under --timeout.
TEST(KitCheck, ProgressLineEstimate) {
  const struct {
    kit::ProgressState state;
    const char* line;
  } cases[] = {
      // One input: no estimate without a timeout, the timeout's rest with one.
      {{0, 1, 2, {2}, 1, 0}, "checked 0/1, 2.000 s"},
      {{0, 1, 2, {2}, 1, 60}, "checked 0/1, 2.000 s, at most 58.000 s left"},
      // 200 s by the pace so far, but the running puzzle has 1 s left and
      // the waiting one at most 10 s.
      {{1, 3, 100, {9}, 1, 10}, "checked 1/3, 100.000 s, about 11.000 s left"},
      {{2, 4, 4, {1, 1}, 2, 100}, "checked 2/4, 4.000 s, about 4.000 s left"},
      // Two threads: the longer running puzzle's 9 s, then three waiting
      // ones in two rounds of 10 s.
      {{0, 5, 3, {1, 3}, 2, 10}, "checked 0/5, 3.000 s, at most 29.000 s left"},
      {{3, 3, 7, {}, 1, 10}, "checked 3/3, 7.000 s, about 0.000 s left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kit::progress_line(c.state), c.line);
  }
}

// On a terminal the progress line shows for a single input too, with the
// time left bounded by --timeout.
TEST(KitCheck, ProgressLineForOneInput) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal to open: " << std::strerror(errno);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  const std::string dir = kit_test::scratch_dir();
  const std::string path = dir + "/permutation.txt";
  std::string lines;
  for (int i = 0; i < 14; ++i) lines += "1\n";
  kit_test::write_text(path, lines + ":\n" + lines);  // 14! pictures, more than 2 s counts
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int err = ::open(terminal.c_str(), O_WRONLY | O_NOCTTY);
    const int out = ::open("/dev/null", O_WRONLY);
    ::dup2(err, 2);
    ::dup2(out, 1);
    ::execl(KEROLKIT_BINARY, KEROLKIT_BINARY, "check", "--max", "0", "--timeout", "2", path.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  char buffer[4096];
  for (;;) {
    pollfd wanted{master, POLLIN, 0};
    if (::poll(&wanted, 1, 30000) <= 0) break;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // the terminal's last writer has closed it
    seen.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(seen.find("checked 0/1, "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" s left"), std::string::npos) << seen;
  EXPECT_NE(seen.find(", at most "), std::string::npos) << seen;
  std::filesystem::remove_all(dir);
}

TEST(KitCheck, ManyInputsOnThreadsKeepTheirOrder) {
  const std::string dir = kit_test::scratch_dir();
  std::vector<std::string> args = {"check", "-j", "4"};
  std::string expected;
  for (int i = 0; i < 24; ++i) {
    const CheckCase& c = check_cases[i % 4];
    const std::string path = dir + "/p" + std::to_string(i) + ".txt";
    kit_test::write_text(path, c.clues);
    args.push_back(path);
    expected += path + "\t" + c.verdict + "\n";
  }
  args.push_back(dir + "/missing.txt");
  expected += dir + "/missing.txt\terror\n";
  const kit_test::RunResult run = run_kerolkit(args);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("missing.txt"), std::string::npos);
  // Path and verdict of every line, in input order.
  EXPECT_EQ(paths_and_verdicts(run.out), expected);
  std::filesystem::remove_all(dir);
}

TEST(KitCheck, RefusedOptions) {
  const std::vector<std::vector<std::string>> commands = {
      {"check"},
      {"check", "--max", "1", "x"},
      {"check", "--timeout", "0", "x"},
      {"check", "--timeout", "soon", "x"},
      {"check", "-j", "0", "x"},
  };
  for (const auto& args : commands) {
    const kit_test::RunResult run = run_kerolkit(args);
    EXPECT_EQ(run.status, 2) << args.size();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("kerolkit: check: ", 0), 0u) << run.err;
  }
}

}  // namespace

namespace {

// --open lists every cell in which two solutions differ and hints that
// leave one; with --rate a puzzle with one solution is rated, without it
// not (neither in text nor in JSON). The puzzle: a fixed red
// top row over a 3 x 3 block with one black cell per row and column (six
// solutions), so the top row is determined and the block is open.
TEST(KitCheck, OpenCellsHintsAndDifficulty) {
  const std::string dir = kit_test::scratch_dir();
  const std::string path = dir + "/block.txt";
  kit_test::write_text(path, "r3\n1\n1\n1\n:\nr1 1\nr1 1\nr1 1\n");
  const kit_test::RunResult text = run_kerolkit({"check", "--open", path});
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.out.find("\tmultiple\tsolutions=2+ "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(" open=9\nopen cells: 9 of 12 (column,row): 1,2 2,2 3,2 1,3 2,3 3,3 1,4 2,4 3,4\n"),
            std::string::npos)
      << text.out;
  // Two cells of the block fix a permutation of three.
  EXPECT_NE(text.out.find("these cells given as hints leave one solution (column,row colour): "), std::string::npos)
      << text.out;
  const kit_test::RunResult json = run_kerolkit({"check", "--json", "--open", path});
  EXPECT_NE(json.out.find("\"open_complete\": true, \"open_count\": 9, \"open\": [[1, 2], [2, 2], [3, 2], [1, 3], "
                          "[2, 3], [3, 3], [1, 4], [2, 4], [3, 4]], \"hints\": [["),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"hints_complete\": true}"), std::string::npos) << json.out;
  // A cross needs line logic only.
  const std::string cross = dir + "/cross.txt";
  kit_test::write_text(cross, "1\n3\n1\n:\n1\n3\n1\n");
  const kit_test::RunResult rated = run_kerolkit({"check", "--rate", "--json", cross});
  EXPECT_NE(rated.out.find("\"difficulty\": \"line\", \"steps\": {\"line\": "), std::string::npos) << rated.out;
  EXPECT_NE(rated.out.find("\"probe-1\": 0, \"probe-2\": 0, \"search\": 0}"), std::string::npos) << rated.out;
  const kit_test::RunResult rated_text = run_kerolkit({"check", "--rate", cross});
  EXPECT_NE(rated_text.out.find(" difficulty=line steps=line:"), std::string::npos) << rated_text.out;
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--json"}, {"--open"}}) {
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(cross);
    const kit_test::RunResult plain = run_kerolkit(args);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(plain.out.find("\tline\tsolutions=1 ") != std::string::npos ||
                plain.out.find("\"verdict\": \"line\"") != std::string::npos)
        << plain.out;
    EXPECT_EQ(plain.out.find("difficulty"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("steps"), std::string::npos) << plain.out;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
