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
    for (size_t k = 0; k < count * ROUNDS; ++k) results[static_cast<size_t>(thread)][k] = solve(tasks[which(thread, k)]);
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

}  // namespace
