// The run driver: the order of the phases, the passes of the trial search
// and the exit status.
#pragma once

#include <cstdio>

#include "puzzle/puzzle_model.h"

// The whole run for the arguments after the program name; returns the exit
// status (0 solved, 1 contradictory or unfinished, 2 rejected).
int run_kerol(int argc, char** argv);

// The run from reading on, for an input already open (closed here);
// `name` is used in messages. Returns the exit status.
int run_puzzle(std::FILE* input, const char* name);

// The state of the last run (counters, size); its grids are released.
const SolveState& last_run_state();

// Puts every global of a run back to its state at program start, so that
// one process can run several puzzles (tests, fuzzing).
void reset_run_state();
