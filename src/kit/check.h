// The bridge from kerolkit's model to its complete solver, shared by the check
// and show verbs.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kit/messages.h"
#include "kit/model.h"
#include "kit/solver/solver.h"

namespace kit {

// Fills the solver's record from a puzzle (palette index = solver colour).
// 0, or -1 after a message when the puzzle has more colours than the solver
// takes.
int to_solver_puzzle(const Puzzle& puzzle, SolverPuzzle& out, Messages& messages);

// The grid of a solver solution as palette indices, as the renderers take it.
std::vector<int> palette_cells(const std::vector<uint8_t>& grid);

// The inputs of check: each operand that is no directory, and with
// `recursive` the puzzle files (.txt, .xml, .non, .g, .mk) under each
// directory operand, in name order. 0, or -1 after a message (a directory
// without `recursive`, one that holds no puzzle file or cannot be read).
int expand_inputs(const std::vector<std::string>& operands, bool recursive, std::vector<std::string>& inputs,
                  Messages& messages);

// What check's progress line reports.
struct ProgressState {
  size_t done = 0;              // puzzles checked
  size_t known = 0;             // puzzles in all, an input not yet read counting as one
  double elapsed = 0;           // seconds since the checks began
  std::vector<double> running;  // seconds each puzzle being checked has taken so far
  size_t threads = 1;           // puzzles checked at once
  double timeout = 0;           // --timeout per puzzle, 0 for none
};

// "checked 3/10, 4.200 s, about 9.800 s left". The time left is the time
// per puzzle so far times the puzzles left; with a timeout it is at most
// what the running puzzles and then the waiting ones can still take, and
// before any puzzle is done that bound alone ("at most 60.000 s left").
std::string progress_line(const ProgressState& state);

// Starts a thread running a function; may throw std::system_error (the
// system refuses another thread) or std::bad_alloc.
using ThreadStarter = std::function<std::thread(const std::function<void()>&)>;

// Adds threads running `work` to `pool` until it holds `wanted` or `start`
// fails; returns how many it holds. A run carries on with the threads it
// got, down to none (the caller then does the work itself).
size_t start_workers(
    std::vector<std::thread>& pool, size_t wanted, const std::function<void()>& work,
    const ThreadStarter& start = [](const std::function<void()>& run) { return std::thread(run); });

}  // namespace kit
