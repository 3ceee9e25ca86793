// Trials on several threads change no byte: the search examples and a seeded
// set of small, hard multi-colour puzzles give the same answer, report,
// messages, status and counters with 1, 2 and 8 threads, in the process
// (threads from the first scan on) and through the binary (KEROL_THREADS).

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "picture.h"
#include "puzzle/run_options.h"
#include "solve_support.h"
#include "support.h"

using namespace kerol;

namespace {

using kerol_test::PreparedPuzzle;
using kerol_test::SolveOutcome;

struct PuzzleText {
  std::string name;
  std::string text;
};

// The examples that need the trial search, one of them contradictory.
std::vector<PuzzleText> search_examples() {
  std::vector<PuzzleText> puzzles;
  for (const char* name : {"clash-10x10", "mosaic-40x40", "quilt-30x30", "speckle-20x20", "three-knots-10x10",
                           "twin-knots-10x10", "weave-12x12"}) {
    const std::string relative = std::string("examples/") + name + ".txt";
    puzzles.push_back({relative, read_file(source_path(relative))});
  }
  return puzzles;
}

// Random pictures of 6 to 12 cells a side in one to three inks, kept when
// every row and column holds a run. Many need trials several levels deep;
// some have more than one solution or none at the levels asked.
std::vector<PuzzleText> generated_puzzles() {
  std::mt19937 random(20261220);
  std::vector<PuzzleText> puzzles;
  const std::string inks = "#rb";
  while (puzzles.size() < 40) {
    const int width = 6 + static_cast<int>(random() % 7);
    const int height = 6 + static_cast<int>(random() % 7);
    const int ink_count = 1 + static_cast<int>(random() % 3);
    const auto density = 35 + random() % 31;  // percent
    std::vector<std::string> rows(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '.'));
    for (std::string& row : rows) {
      for (char& cell : row) {
        if (random() % 100 < density) cell = inks[random() % static_cast<unsigned>(ink_count)];
      }
    }
    bool every_line_has_a_run = true;
    for (int y = 0; y < height; ++y) {
      every_line_has_a_run =
          every_line_has_a_run && rows[static_cast<size_t>(y)].find_first_not_of('.') != std::string::npos;
    }
    for (int x = 0; x < width; ++x) {
      bool inked = false;
      for (const std::string& row : rows) inked = inked || row[static_cast<size_t>(x)] != '.';
      every_line_has_a_run = every_line_has_a_run && inked;
    }
    if (!every_line_has_a_run) continue;
    puzzles.push_back({"generated-" + std::to_string(puzzles.size()), kerol_test::picture_puzzle(rows)});
  }
  return puzzles;
}

std::vector<PuzzleText> all_puzzles() {
  std::vector<PuzzleText> puzzles = search_examples();
  for (PuzzleText& puzzle : generated_puzzles()) puzzles.push_back(std::move(puzzle));
  return puzzles;
}

struct Setting {
  const char* name;
  uint32_t flags;
  int32_t level;
  std::vector<std::string> args;
};

const std::vector<Setting>& settings() {
  static const std::vector<Setting> list = {{"-v", OPT_VERBOSE, 1, {"-v"}},
                                            {"-l 3 -v -h", OPT_VERBOSE | OPT_HTML, 3, {"-l", "3", "-v", "-h"}}};
  return list;
}

TEST(ParallelSearch, InProcessEveryThreadCountGivesTheSameBytes) {
  int searched = 0, nested = 0;
  for (const PuzzleText& puzzle : all_puzzles()) {
    const PreparedPuzzle prepared = kerol_test::prepare_puzzle_text(puzzle.text, puzzle.name);
    for (const Setting& setting : settings()) {
      SCOPED_TRACE(puzzle.name + " " + setting.name);
      const SolveOutcome alone = kerol_test::solve_prepared(prepared, setting.flags, setting.level, {1, 0});
      searched += alone.level_stats[1] > 0 ? 1 : 0;  // trials at depth 0
      nested += alone.level_stats[3] > 0 ? 1 : 0;    // and inside them
      // Every scan on the pool, and the scans whose measured trials pay for
      // the threads, some in batches.
      for (int64_t join_ns : {int64_t{0}, TrialPool::JOIN_NS}) {
        for (int threads : {2, 8}) {
          SCOPED_TRACE(std::to_string(threads) + " threads, join " + std::to_string(join_ns));
          kerol_test::expect_same_outcome(
              kerol_test::solve_prepared(prepared, setting.flags, setting.level, {threads, 0, -1, join_ns}), alone);
        }
      }
    }
  }
  // The set really exercises the trial search, nested searches included.
  EXPECT_GT(searched, 40);
  EXPECT_GT(nested, 10);
}

// A trial whose private state cannot be allocated is not an error: the scan
// goes on on one thread from that trial, with the same bytes and counts. With
// no private state at all every scan falls back; with a few, some trials run
// on the threads first.
TEST(ParallelSearch, TrialsWithoutMemoryForAStateFallBackToOneThread) {
  for (const PuzzleText& puzzle : search_examples()) {
    const PreparedPuzzle prepared = kerol_test::prepare_puzzle_text(puzzle.text, puzzle.name);
    const Setting& setting = settings()[1];
    SCOPED_TRACE(puzzle.name);
    const SolveOutcome alone = kerol_test::solve_prepared(prepared, setting.flags, setting.level, {1, 0});
    for (int64_t states : {0, 1, 3}) {
      SCOPED_TRACE(states);
      kerol_test::expect_same_outcome(
          kerol_test::solve_prepared(prepared, setting.flags, setting.level, {4, 0, states, 0}), alone);
    }
  }
}

// The binary with KEROL_THREADS 1, 2 and 8: there threads start only once a
// search has run a while, which the harder generated puzzles reach.
TEST(ParallelSearch, BinaryGivesTheSameBytesForAnyKerolThreads) {
  for (const PuzzleText& puzzle : all_puzzles()) {
    const std::string path = write_temp_file(puzzle.text, "threads.txt");
    for (const Setting& setting : settings()) {
      SCOPED_TRACE(puzzle.name + " " + setting.name);
      std::vector<std::string> args = setting.args;
      args.push_back(path);
      RunResult alone;
      for (const char* threads : {"1", "2", "8"}) {
        SCOPED_TRACE(std::string("KEROL_THREADS=") + threads);
        setenv("KEROL_THREADS", threads, 1);
        RunResult run = run_kerol(args);
        run.out = kerol_test::mask_time(run.out);
        if (threads[0] == '1') {
          alone = run;
          continue;
        }
        EXPECT_EQ(run.status, alone.status);
        EXPECT_EQ(run.out, alone.out);
        EXPECT_EQ(run.err, alone.err);
      }
      unsetenv("KEROL_THREADS");
    }
  }
}

// Under -p the trace is the same with any KEROL_THREADS.
TEST(ParallelSearch, TraceIsTheSameForAnyKerolThreads) {
  for (const PuzzleText& puzzle : search_examples()) {
    const std::string path = write_temp_file(puzzle.text, "traced.txt");
    setenv("KEROL_THREADS", "1", 1);
    const RunResult alone = run_kerol({"-p", "-l", "3", path});
    setenv("KEROL_THREADS", "8", 1);
    const RunResult shared = run_kerol({"-p", "-l", "3", path});
    unsetenv("KEROL_THREADS");
    EXPECT_EQ(shared.status, alone.status) << puzzle.name;
    EXPECT_EQ(shared.out, alone.out) << puzzle.name;
    EXPECT_EQ(shared.err, alone.err) << puzzle.name;
  }
}

}  // namespace
