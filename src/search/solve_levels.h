// The whole solve of one prepared puzzle: the first sweep of line logic,
// then the passes of the trial search with the depth limit raised one level
// at a time. Nothing is printed but the trace and the contradiction
// messages, to the stream the options give; the caller prints the answer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "search/trial_pool.h"
#include "solve/solve_grids.h"
#include "solve/solve_state.h"

namespace kerol {

// How a solve ended.
enum class SolveStatus {
  SOLVED,         // every cell decided
  CONTRADICTION,  // the first sweep or a pass of the search found a contradiction
  UNFINISHED,     // cells still undecided after the last pass
  OUT_OF_MEMORY,  // the grids, the memo or the search storage could not be made
};

// Threads of the trial search: `count` 0 takes the run's (KEROL_THREADS or
// every CPU the process may use), 1 keeps every trial on the solve's thread;
// scans at depth 0 spread over the threads once the solve has taken
// `start_after_steps` steps, a scan as far as its trials pay for `join_ns`
// each (0: every scan, on every thread). Any choice gives the same cells and
// counts.
struct SearchThreads {
  int count = 0;
  int64_t start_after_steps = TrialPool::START_AFTER_STEPS;
  int64_t private_state_limit = -1;  // TrialPool::limit_private_states
  int64_t join_ns = TrialPool::JOIN_NS;
};

// What a solve is asked to do.
struct SolveOptions {
  int32_t level = 1;          // highest depth limit of the trial search, 0 to MAX_LEVEL
  uint32_t option_flags = 0;  // the run's OPT_ bits; OPT_TRACE writes a trace line per step
  // Trace lines and the contradiction messages of depth 0; nullptr: none.
  // Under a trace every trial stays on the solve's thread.
  std::FILE* messages = nullptr;
  SearchThreads threads;
};

// Solves `table` (prepared and ordered) in `state`, whose layout is set and
// everything else zero. The grids are made in `grids` and stay attached to
// `state` after the call, so that the caller reads the answer (or the
// picture as far as it got) from state.cells; the step counts and the level
// statistics are in `state`. The memo and the search storage live as long
// as the call.
SolveStatus solve_to_level(const LineRecord* table, SolveState& state, const SolveOptions& options, SolveGrids& grids);

}  // namespace kerol
