// The run driver: the order of the phases, the passes of the trial search
// and the exit status.
#pragma once

#include <cstdio>

#include "puzzle/puzzle_model.h"
#include "search/solve_levels.h"
#include "solve/solve_state.h"

namespace kerol {

// What one run reads and solves: the line table, the colour names read with
// it and the solve's state. main owns one for the whole run (static, so that
// the pages of the table the reader never writes are never touched); a
// fresh one is all zero.
struct KerolRun {
  LineRecord table[LINE_TABLE_SIZE];
  ColorNames color_names;
  SolveState state;
};

// The whole run for the arguments after the program name; returns the exit
// status (0 solved, 1 contradictory or unfinished, 2 rejected).
int run_kerol(int argc, char** argv, KerolRun& run);

// The run from reading on, for an input already open (closed here);
// `name` is used in messages. Takes option_flags and search_level; the
// run's state ends with its counters and size. Returns the exit status.
int run_puzzle(std::FILE* input, const char* name, KerolRun& run, const SearchThreads& threads = SearchThreads{});

// Solves a read and prepared puzzle (`table` ordered, the layout of `state`
// set, everything else zero) and prints as kerol does: the trace and the
// messages ("no answer" too) to options.messages, the answer (or under -v
// the picture as far as it got) to `out`. Returns the exit status.
int solve_and_print(const LineRecord* table, SolveState& state, const SolveOptions& options, std::FILE* out);

// Puts the options back to their state at program start, so that one
// process can run several puzzles (tests, fuzzing).
void reset_run_state();

}  // namespace kerol
