// The binary on the example puzzles: each is solved at the level it needs,
// its answer checked against its clues, and stops with "no answer" below that
// level; the contradictory example fails in the trial search.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// The example puzzles that need the trial search, with the level at which
// the search first completes them.
struct Example {
  const char* file;
  int level;
  int width;
  int height;
};

const Example EXAMPLES[] = {
    {"examples/speckle-20x20.txt", 1, 20, 20},    {"examples/quilt-30x30.txt", 1, 30, 30},
    {"examples/mosaic-40x40.txt", 1, 40, 40},     {"examples/weave-12x12.txt", 2, 12, 12},
    {"examples/twin-knots-10x10.txt", 2, 10, 10}, {"examples/three-knots-10x10.txt", 3, 10, 10},
};

TEST(EndToEnd, SmallExampleIsSolvedByLineLogic) {
  const std::string answer = " rrr \n # # \nbb#bb\n ### \n\n";
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-e"}, {"-l", "0"}, {"-l", "9"}}) {
    std::vector<std::string> args = options;
    args.push_back(source_path("examples/small.txt"));
    const RunResult run = run_kerol(args);
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_EQ(run.out, answer);
    EXPECT_EQ(run.err, "");
  }
}

TEST(EndToEnd, ExamplesAreSolvedAtTheirLevel) {
  for (const Example& e : EXAMPLES) {
    SCOPED_TRACE(e.file);
    const std::string path = source_path(e.file);
    const std::string puzzle = read_file(path);
    ASSERT_FALSE(puzzle.empty());

    const RunResult solved = run_kerol({"-l", std::to_string(e.level), path});
    EXPECT_EQ(solved.status, 0);
    EXPECT_EQ(solved.err, "");
    EXPECT_EQ(check_solution(puzzle, solved.out), "");
    EXPECT_EQ(solved.out.size(), static_cast<size_t>((e.width + 1) * e.height + 1));

    // A higher limit stops at the same first complete picture, after the
    // same passes: the report lists the depths 0 to the level needed.
    const RunResult higher = run_kerol({"-v", "-l", "9", path});
    EXPECT_EQ(higher.status, 0);
    const std::vector<std::string> report = lines_of(higher.out);
    ASSERT_GT(report.size(), static_cast<size_t>(e.level) + 5);
    EXPECT_EQ(report[static_cast<size_t>(e.level) + 2].rfind("LV" + std::to_string(e.level) + ": ", 0), 0u);
    EXPECT_EQ(report[static_cast<size_t>(e.level) + 3].rfind("allsteps=", 0), 0u);
    EXPECT_EQ(higher.out.substr(higher.out.size() - solved.out.size()), solved.out);
    // Without -l the level is 1.
    const RunResult by_default = run_kerol({path});
    EXPECT_EQ(by_default.status, e.level == 1 ? 0 : 1);
    EXPECT_EQ(by_default.out, e.level == 1 ? solved.out : "");

    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-e"}, {"-l", "0"}, {"-l", std::to_string(e.level - 1)}}) {
      std::vector<std::string> args = options;
      args.push_back(path);
      const RunResult stuck = run_kerol(args);
      EXPECT_EQ(stuck.status, 1) << options.back();
      EXPECT_EQ(stuck.err, "no answer\n") << options.back();
      EXPECT_EQ(stuck.out, "") << options.back();
    }
  }
}

// On "no answer" -v still prints the report, with a line for every depth up
// to the chosen level, and the picture as far as it got: every cell it shows
// is the same in the answer of the higher level, since only forced cells are
// kept.
TEST(EndToEnd, VerboseNoAnswerReportsEveryDepthAndThePartialPicture) {
  for (const Example& e : EXAMPLES) {
    SCOPED_TRACE(e.file);
    const std::string path = source_path(e.file);
    const int level = e.level - 1;
    const RunResult stuck = run_kerol({"-v", "-l", std::to_string(level), path});
    EXPECT_EQ(stuck.status, 1);
    EXPECT_EQ(stuck.err, "no answer\n");
    const std::vector<std::string> lines = lines_of(stuck.out);
    const size_t report = static_cast<size_t>(level) + 5;
    ASSERT_EQ(lines.size(), report + static_cast<size_t>(e.height) + 1);
    EXPECT_EQ(lines[0], "===== answer (" + std::to_string(e.width) + " x " + std::to_string(e.height) + ") =====");
    EXPECT_EQ(lines[1], "===== steps =====");
    for (int depth = 0; depth <= level; ++depth) {
      EXPECT_EQ(lines[static_cast<size_t>(depth) + 2].rfind("LV" + std::to_string(depth) + ": duplex=", 0), 0u)
          << lines[static_cast<size_t>(depth) + 2];
    }
    EXPECT_EQ(lines[report - 2].rfind("allsteps=", 0), 0u);
    EXPECT_EQ(lines[report - 1].rfind("===== time ", 0), 0u);
    EXPECT_EQ(lines.back(), "");

    const std::vector<std::string> answer = lines_of(run_kerol({"-l", std::to_string(e.level), path}).out);
    ASSERT_EQ(answer.size(), static_cast<size_t>(e.height) + 1);
    int open = 0;
    for (int y = 0; y < e.height; ++y) {
      const std::string& row = lines[report + static_cast<size_t>(y)];
      ASSERT_EQ(row.size(), static_cast<size_t>(e.width));
      for (int x = 0; x < e.width; ++x) {
        const char shown = row[static_cast<size_t>(x)];
        if (shown == '?') {
          ++open;
        } else {
          EXPECT_EQ(shown, answer[static_cast<size_t>(y)][static_cast<size_t>(x)]) << x << "," << y;
        }
      }
    }
    EXPECT_GT(open, 0);
  }
}

// Colour totals agree and line logic stalls without a contradiction, so the
// puzzle passes every check and the first sweep; the first pass of the trial
// search fixes cells at depth 0 until a sweep there fails (column 4), which
// ends the run with status 1 and the sweep's two lines, and nothing else.
TEST(EndToEnd, ContradictoryExampleFailsInTheSearch) {
  const std::string path = source_path("examples/clash-10x10.txt");
  const std::string failure = sjis("data format error: 前詰めで矛盾発生\n[step 37] 縦4 hit=44/100\n");

  for (const char* level : {"1", "3"}) {
    const RunResult run = run_kerol({"-l", level, path});
    EXPECT_EQ(run.status, 1) << level;
    EXPECT_EQ(run.out, "") << level;
    EXPECT_EQ(run.err, failure) << level;
  }

  // Line logic alone does not see it.
  const RunResult line_logic = run_kerol({"-e", path});
  EXPECT_EQ(line_logic.status, 1);
  EXPECT_EQ(line_logic.err, "no answer\n");

  // The trace shows trials at depth 0 before the failing step, which is a
  // depth-0 line step.
  const RunResult traced = run_kerol({"-p", path});
  EXPECT_EQ(traced.status, 1);
  const std::vector<std::string> trace = lines_of(traced.err);
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[trace.size() - 3].rfind("[step 37] LV0 duplex 1-3 ", 0), 0u) << trace[trace.size() - 3];
  bool trial_before = false;
  for (size_t i = 0; i + 3 < trace.size(); ++i) trial_before |= trace[i].find(" LV0 2Dhypo ") != std::string::npos;
  EXPECT_TRUE(trial_before);
  EXPECT_EQ(traced.err.substr(traced.err.size() - failure.size()), failure);

  // Under -v the report covers the depths of the passes that ran (the first
  // pass failed, so 0 and 1, whatever -l says) and the picture follows.
  const RunResult verbose = run_kerol({"-v", "-l", "3", path});
  EXPECT_EQ(verbose.status, 1);
  EXPECT_EQ(verbose.err, failure);
  const std::vector<std::string> lines = lines_of(verbose.out);
  ASSERT_EQ(lines.size(), 6u + 10u + 1u);
  EXPECT_EQ(lines[0], "===== answer (10 x 10) =====");
  EXPECT_EQ(lines[2].rfind("LV0: duplex=", 0), 0u);
  EXPECT_EQ(lines[3].rfind("LV1: duplex=", 0), 0u);
  EXPECT_EQ(lines[4], "allsteps=37");
}

// The README's table of the examples says what the tests above show: the
// size and the level needed of each example.
TEST(EndToEnd, ReadmeTableOfExamplesAgrees) {
  const std::string readme = read_file(source_path("README.md"));
  const size_t section = readme.find("\n## Examples\n");
  ASSERT_NE(section, std::string::npos);
  const std::string table = readme.substr(section, readme.find("\n## ", section + 1) - section);
  // The cells of the table row of a file: "| `name` | W x H | colours | level ...".
  auto row_of = [&](const std::string& file) {
    const size_t start = table.find("| `" + file.substr(file.find('/') + 1) + "` |");
    return start == std::string::npos ? std::string() : table.substr(start, table.find('\n', start) - start);
  };
  auto expect_row = [&](const std::string& file, int width, int height, int level) {
    SCOPED_TRACE(file);
    const std::string row = row_of(file);
    ASSERT_NE(row, "");
    EXPECT_NE(row.find("| " + std::to_string(width) + " x " + std::to_string(height) + " |"), std::string::npos) << row;
    const size_t level_cell = row.find(" | ", row.find(" | ", row.find(" x ") + 1) + 1);
    ASSERT_NE(level_cell, std::string::npos) << row;
    EXPECT_EQ(row.substr(level_cell + 3, 2), std::to_string(level) + " ") << row;
  };
  for (const Example& e : EXAMPLES) expect_row(e.file, e.width, e.height, e.level);
  expect_row("examples/small.txt", 5, 4, 0);
  expect_row("examples/clash-10x10.txt", 10, 10, 1);
}

}  // namespace
