// The run driver: the order of the phases, the passes of the trial search
// and the exit status.
#pragma once

#include <cstdio>

#include "search/trial_pool.h"
#include "solve/solve_state.h"

// The whole run for the arguments after the program name, solved in `state`
// (owned by the caller, zero-initialised); returns the exit status (0
// solved, 1 contradictory or unfinished, 2 rejected).
int run_kerol(int argc, char** argv, SolveState& state);

// The run from reading on, for an input already open (closed here);
// `name` is used in messages. Reads into line_table, takes option_flags and
// search_level; `state` ends with the run's counters and size, its grids
// released. Returns the exit status.
int run_puzzle(std::FILE* input, const char* name, SolveState& state);

// Threads of the trial search: `count` 0 takes the run's (KEROL_THREADS or
// every CPU the process may use), 1 keeps every trial on the solve's thread;
// scans at depth 0 spread over the threads once the solve has taken
// `start_after_steps` steps, a scan as far as its trials pay for `join_ns`
// each (0: every scan, on every thread). Any choice gives the same bytes.
struct SearchThreads {
  int count = 0;
  int64_t start_after_steps = TrialPool::START_AFTER_STEPS;
  int64_t private_state_limit = -1;  // TrialPool::limit_private_states
  int64_t join_ns = TrialPool::JOIN_NS;
};

// Solves a read and prepared puzzle: `table` ordered, the layout, the
// option_flags and the message stream of `state` set, everything else zero.
// The first sweep, then the passes of the search up to `search_level`; the
// answer (or under -v the picture as far as it got) goes to `out`. The grids,
// the memo and the search storage live as long as the call. Returns the exit
// status.
int solve_puzzle(const LineRecord* table, SolveState& state, int32_t search_level, std::FILE* out,
                 const SearchThreads& threads = SearchThreads{});

// Puts every global of a run (the line table, the colour names, the
// options) back to its state at program start, so that one process can run
// several puzzles (tests, fuzzing).
void reset_run_state();
