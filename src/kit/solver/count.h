// Counting the solutions of a puzzle without listing them. A depth-first
// search branches on one open cell at a time and brings every node to the
// exact line solver's fixed point; when the open cells of a node fall into
// parts that share no line, each part is counted alone and the counts are
// multiplied, and the count of a part is remembered by the state of its
// lines, so that a part met again along another path is not searched again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "kit/solver/bigcount.h"
#include "kit/solver/solver.h"

namespace kit {

struct CountLimits {
  uint64_t enough = 0;                               // stop once at least this many are known; 0: count them all
  std::chrono::steady_clock::time_point deadline{};  // when has_deadline
  bool has_deadline = false;
  const std::atomic<bool>* cancel = nullptr;  // when set and true, stop as on a timeout
  // When set, the count known so far is stored here now and then (rounded
  // to a double), for a progress display.
  std::atomic<double>* progress = nullptr;
};

struct CountOutcome {
  BigCount solutions;       // exact when `complete`, else a lower bound
  bool complete = false;    // counted to the end
  bool enough = false;      // stopped because `enough` solutions were known
  int64_t nodes = 0;        // branch decisions taken
  int64_t line_solves = 0;  // line solver runs (remembered ones included)
};

// Counts the solutions of a puzzle that passes solver_puzzle_problem. Stops
// on the deadline or the cancel flag (neither complete nor enough), or once
// `enough` are known.
CountOutcome count_solutions(const SolverPuzzle& puzzle, const CountLimits& limits);

}  // namespace kit
