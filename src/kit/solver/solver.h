// A complete solver for multi-colour nonograms: it counts the solutions of a
// puzzle up to a limit and tells whether line logic alone finds the picture.
// Cells hold sets of possible colours; an exact line solver narrows them, a
// queue of changed lines spreads the narrowing, and a depth-first search with
// probing settles what line logic leaves open.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/solver/bigcount.h"

namespace kit {

// Most colours a puzzle may use besides the background: a cell's possible
// colours are one 64-bit set, bit 0 being the background.
inline constexpr int32_t SOLVER_MAX_COLOURS = 63;

// One run of a line's clue.
struct SolverRun {
  int32_t colour;  // 1 to colours; 0 (the background) never appears in a clue
  int32_t length;  // cells, at least 1
};

// A puzzle as the solver takes it. Rows are listed from the top, columns from
// the left, each as its runs in reading order; an empty list is a line with no
// filled cell.
struct SolverPuzzle {
  int32_t width = 0;                            // columns, the length of a row
  int32_t height = 0;                           // rows, the length of a column
  int32_t colours = 1;                          // colours besides the background, 1 to SOLVER_MAX_COLOURS
  std::vector<std::vector<SolverRun>> rows;     // height entries
  std::vector<std::vector<SolverRun>> columns;  // width entries
};

enum class Verdict {
  line,      // one solution, found by line logic alone
  unique,    // one solution, search needed
  multiple,  // two or more
  none,      // no solution
  timeout,   // undecided when the time ran out (or the run was cancelled)
};

// The verdict's word as printed: "line", "unique", "multiple", "none", "timeout".
const char* verdict_name(Verdict verdict);

// How the search beyond line logic runs.
enum class SearchMethod {
  automatic,  // sat for a residue of moderate size, else plain
  sat,        // clause learning on the open cells
  probing,    // the solver's own depth-first search, probing every open cell at each node
  plain,      // the same search without probing
};

struct SolveLimits {
  // The search stops after this many (at least 1); 0 counts them all. Above
  // 2 (or 0), the solutions beyond the kept ones are counted without being
  // listed, exactly however many there are.
  int64_t max_solutions = 2;
  int64_t keep_solutions = 2;  // grids of the first solutions kept in the result
  // When set, each of the first keep_solutions solutions is passed here as
  // it is found (width x height colours, as in `grids`), and only the first
  // two stay in the result: a caller that writes them out holds none.
  std::function<void(const std::vector<uint8_t>& grid)> on_solution;
  double timeout_seconds = 0;                 // wall-clock limit; 0 or less means none
  const std::atomic<bool>* cancel = nullptr;  // when set and true, stop as on a timeout
  SearchMethod method = SearchMethod::automatic;
  // When set, a count beyond the kept solutions stores the number known so
  // far here now and then, for a progress display.
  std::atomic<double>* progress = nullptr;
};

struct SolveResult {
  Verdict verdict = Verdict::timeout;
  int64_t solutions = 0;    // solutions found, at most INT64_MAX (see `count`)
  BigCount count;           // solutions found, exactly
  bool complete = false;    // the search ran to its end: `solutions` is exact
  int64_t nodes = 0;        // decisions of the depth-first search
  int64_t probes = 0;       // colours tried on open cells while probing, kept or ruled out
  int64_t conflicts = 0;    // conflicts the SAT back end met, its measure of search
  int64_t line_solves = 0;  // line solver runs (cached ones included)
  double seconds = 0;       // wall-clock time of the solve
  // The first keep_solutions solutions, each width x height colours row by
  // row, (x, y) at x + y * width.
  std::vector<std::vector<uint8_t>> grids;
};

// Checks what the solver needs of a puzzle: sizes of at least 1 with one clue
// list per line, colours in range and runs of at least one cell. Returns ""
// when the puzzle can be solved, else a message. (Clues too long for their
// line are no error: such a puzzle simply has no solution.)
std::string solver_puzzle_problem(const SolverPuzzle& puzzle);

// Solves a puzzle that passes solver_puzzle_problem.
SolveResult solve_puzzle(const SolverPuzzle& puzzle, const SolveLimits& limits);

}  // namespace kit
