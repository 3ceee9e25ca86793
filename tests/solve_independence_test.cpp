// Two solves in one process do not touch each other's state: puzzles of
// different sizes and depths, each read into a line table of its own, are
// solved alone and then on two threads at once, and every solve gives the
// same answer, report, trace, status and counters as alone.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "puzzle/run_options.h"
#include "solve_support.h"
#include "support.h"

using namespace kerol;

namespace {

using kerol_test::PreparedPuzzle;
using kerol_test::SolveOutcome;

struct Task {
  PreparedPuzzle puzzle;
  int32_t level;
};

SolveOutcome solve(const Task& task) {
  return kerol_test::solve_prepared(task.puzzle, OPT_VERBOSE | OPT_TRACE, task.level);
}

TEST(SolveIndependence, InterleavedSolvesMatchTheirSoloRuns) {
  // Depth 3 on 10 x 10, depth 1 on 40 x 40, depth 2 on 12 x 12.
  const std::vector<Task> tasks = {{kerol_test::prepare_puzzle_file("examples/three-knots-10x10.txt"), 3},
                                   {kerol_test::prepare_puzzle_file("examples/mosaic-40x40.txt"), 2},
                                   {kerol_test::prepare_puzzle_file("examples/weave-12x12.txt"), 2}};
  std::vector<SolveOutcome> alone;
  for (const Task& task : tasks) {
    alone.push_back(solve(task));
    ASSERT_EQ(alone.back().status, 0) << task.puzzle.name;
    ASSERT_NE(alone.back().messages.find("2Dhypo"), std::string::npos) << task.puzzle.name;
  }
  // Each thread walks the puzzles in its own order, several rounds, so that
  // every pair of solves overlaps.
  constexpr int ROUNDS = 3;
  const size_t count = tasks.size();
  auto which = [count](int thread, size_t k) { return thread == 0 ? k % count : count - 1 - k % count; };
  std::vector<std::vector<SolveOutcome>> results(2, std::vector<SolveOutcome>(count * ROUNDS));
  auto worker = [&](int thread) {
    for (size_t k = 0; k < count * ROUNDS; ++k)
      results[static_cast<size_t>(thread)][k] = solve(tasks[which(thread, k)]);
  };
  std::thread first(worker, 0);
  std::thread second(worker, 1);
  first.join();
  second.join();
  for (int thread = 0; thread < 2; ++thread) {
    for (size_t k = 0; k < count * ROUNDS; ++k) {
      SCOPED_TRACE(tasks[which(thread, k)].puzzle.name + " on thread " + std::to_string(thread));
      kerol_test::expect_same_outcome(results[static_cast<size_t>(thread)][k], alone[which(thread, k)]);
    }
  }
}

// A solve's answer and trace are those of the binary on the same file.
TEST(SolveIndependence, SoloSolveMatchesTheBinary) {
  const Task task{kerol_test::prepare_puzzle_file("examples/weave-12x12.txt"), 2};
  const SolveOutcome outcome = solve(task);
  const RunResult run = run_kerol({"-v", "-p", "-l", "2", source_path("examples/weave-12x12.txt")});
  EXPECT_EQ(outcome.status, run.status);
  EXPECT_EQ(outcome.out, kerol_test::mask_time(run.out));
  EXPECT_EQ(outcome.messages, run.err);
}

// The colour names belong to the puzzle read with them: two puzzles naming
// the same letters differently, solved on two threads at once, each print
// their own names in the HTML answer, as alone and as the binary does.
TEST(SolveIndependence, ColourNamesStayWithTheirPuzzle) {
  struct Named {
    std::string names;
    std::string file;
    int32_t level;
  };
  const std::vector<Named> named = {{"color: b=navy r=maroon\n", "examples/weave-12x12.txt", 2},
                                    {"color: b=teal,r=#c00000\n", "examples/twin-knots-10x10.txt", 2}};
  const uint32_t flags = OPT_HTML | OPT_VERBOSE | OPT_TRACE;
  std::vector<Task> tasks;
  std::vector<SolveOutcome> alone;
  for (const Named& n : named) {
    const std::string text = n.names + read_file(source_path(n.file));
    tasks.push_back(Task{kerol_test::prepare_puzzle_text(text, n.file), n.level});
    alone.push_back(kerol_test::solve_prepared(tasks.back().puzzle, flags, n.level));
    const RunResult run = run_kerol({"-h", "-v", "-p", "-l", std::to_string(n.level), "-"}, text);
    SCOPED_TRACE(n.file);
    EXPECT_EQ(alone.back().status, run.status);
    EXPECT_EQ(alone.back().out, kerol_test::mask_time(run.out));
    EXPECT_EQ(alone.back().messages, run.err);
  }
  EXPECT_NE(alone[0].out.find("bgcolor=navy"), std::string::npos);
  EXPECT_NE(alone[0].out.find("bgcolor=maroon"), std::string::npos);
  EXPECT_NE(alone[1].out.find("bgcolor=teal"), std::string::npos);
  EXPECT_NE(alone[1].out.find("bgcolor=#c00000"), std::string::npos);

  constexpr int ROUNDS = 4;
  std::vector<std::vector<SolveOutcome>> results(2, std::vector<SolveOutcome>(ROUNDS));
  auto worker = [&](size_t which) {
    for (int k = 0; k < ROUNDS; ++k) {
      results[which][static_cast<size_t>(k)] =
          kerol_test::solve_prepared(tasks[which].puzzle, flags, tasks[which].level);
    }
  };
  std::thread first(worker, 0);
  std::thread second(worker, 1);
  first.join();
  second.join();
  for (size_t which = 0; which < 2; ++which) {
    for (const SolveOutcome& outcome : results[which]) {
      SCOPED_TRACE(tasks[which].puzzle.name);
      kerol_test::expect_same_outcome(outcome, alone[which]);
    }
  }
}

}  // namespace
