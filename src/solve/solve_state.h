// The state of one solve: its grid (solve/solve_grid.h) and, beside it,
// what the search works with: the gap arrays, the counters, the depth
// limit, the options and message stream, the memo, the search storage, the
// pool of threads and the ticket of a trial copy. Everything a solve changes
// lives here, so that several solves can run in one process; the line table
// and the clues are only read.
#pragma once

#include <cstdint>
#include <cstdio>

#include "puzzle/puzzle_model.h"
#include "puzzle/run_options.h"
#include "solve/solve_grid.h"

namespace kerol {

// The gap arrays of one line (see line/line_solver.h): the leftmost and the
// rightmost arrangement found by its last deduction. When that deduction
// built both on a line kept packed in words (SolveGrid::packed_words), the
// line's words after it are kept too, as `basis`, `basis_words` of them
// (0: no basis): the arrangements are those of the basis as well, and a
// later build on cells that hold every cell of the basis keeps one that
// still fits them (line/deduce.cpp).
struct LineGaps {
  int16_t left_gaps[CLUE_SLOTS];
  int16_t right_gaps[CLUE_SLOTS];
  int32_t basis_words;
  uint64_t basis[PACKED_WORDS_MAX];
};

// A line's last deduction at depth 0 (SolveState::zero_lines), on a line
// kept packed in words: its gap arrays and basis, and the cells of its two
// arrangements packed like the line (blank or the colour of the clue over
// each cell).
struct ZeroLine {
  LineGaps gaps;
  uint64_t left_cells[PACKED_WORDS_MAX];
  uint64_t right_cells[PACKED_WORDS_MAX];
};

struct LineCache;      // the line memo (line/line_cache.h)
struct SearchStorage;  // the trial search's per-depth lists (search/trial.h)
struct TrialPool;      // threads that take trials of one scan at once (search/trial_pool.h)
struct TrialTicket;    // which trial of which scan a copied state runs (search/trial_pool.h)

// One solve. The grids are attached by a SolveGrids (solve/solve_grids.h)
// or by hand in tests; the memo and the search storage by whoever runs the
// solve.
struct SolveState : SolveGrid {
  LineGaps* line_gaps;  // by table position
  // By table position: each line's last deduction at depth 0, where lines
  // are built and not replayed. Every state of a trial holds its basis, so
  // its builds may keep its arrangements (line/deduce.cpp). One array serves
  // the solve and the states it copies for trials: it is written at depth 0
  // only, while no trial runs. None when null.
  ZeroLine* zero_lines = nullptr;
  // The step counters are 64-bit: a long search at a high level takes more
  // than 2^31 steps.
  int64_t step_count;                     // line deductions and cell trials taken so far
  int64_t level_stats[MAX_LEVEL + 1][2];  // per level: [0] duplex steps, [1] 2Dhypo steps
  int32_t level_limit;                    // the deepest trial depth of the current pass of the search
  uint32_t option_flags;                  // the run's OPT_ bits (puzzle/run_options.h)
  std::FILE* message_out;                 // trace lines and contradiction messages; none when null
  LineCache* memo;                        // nullptr: no memo
  SearchStorage* search;                  // needed by the trial search only
  TrialPool* pool;                        // nullptr: every trial in this thread, one after another
  int32_t pool_slot;                      // the pool's slot of the thread working on this state
  const TrialTicket* ticket;              // set in a state copied for one trial of a parallel scan
  TimeStamp start_time;                   // taken right after the puzzle file was read
  TimeStamp end_time;                     // taken when the answer output begins
};

// Where the solve's messages go (nullptr: nowhere).
inline std::FILE* message_stream(const SolveState& state) { return state.message_out; }

// Whether the solve writes a trace line per step: under OPT_TRACE, when it
// has a message stream.
inline bool traces_steps(const SolveState& state) {
  return (state.option_flags & OPT_TRACE) != 0 && state.message_out != nullptr;
}

}  // namespace kerol
