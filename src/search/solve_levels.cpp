/*
 * Solves a puzzle in stages: one sweep over the lines, then searches under a rising level limit
 * until the picture is complete, a contradiction turns up or options.level is passed.
 * solve_to_level wraps this and turns a failed allocation into a status. The cache, search storage
 * and thread pool belong to solve_all_levels; the state only borrows pointers to them.
 */
#include "search/solve_levels.h"

#include <cassert>
#include <memory>
#include <new>

#include "line/line_cache.h"
#include "search/sweep.h"
#include "search/trial.h"

namespace kerol {

namespace {

SolveStatus solve_all_levels(const LineRecord* table, SolveState& state, const SolveOptions& options,
                             SolveGrids& grids) {
  grids.attach(state);
  grids.attach_zero_lines(state);
  choose_line_keys(state, table);
  const int lines = state.width + state.height;
  sync_pending_lines(state, lines);

  state.current_level = 0;
  if (sweep_lines(table, state) != 0) return SolveStatus::CONTRADICTION;
  assert(grid_consistent(state, lines));
  // A picture completed by the sweep alone returns before the journal, cache and threads are set
  // up.
  if (state.known_cells == state.total_cells) return SolveStatus::SOLVED;
  grids.attach_journal(state);
  const LineCachePtr memo = make_line_cache();
  SearchStorage search;
  state.memo = memo.get();
  state.search = &search;
  // Trials on several threads give the same cells and counts; a trace is
  // written as the steps are taken, so it keeps to one thread. No thread
  // starts before the search has run a while.
  const SearchThreads& threading = options.threads;
  bool every_cpu = false;
  // Tracing overrides a requested count; a count of 0 or less leaves the choice to
  // trial_threads_for_run. With one thread no pool is made and state.pool stays null.
  const int threads = traces_steps(state)   ? 1
                      : threading.count > 0 ? threading.count
                                            : trial_threads_for_run(&every_cpu);
  std::unique_ptr<TrialPool> pool;
  if (threads > 1) {
    pool = std::make_unique<TrialPool>(threads, memo.get(), threading.start_after_steps, threading.join_ns);
    pool->limit_private_states(threading.private_state_limit);
    pool->share_cpus(every_cpu);
  }
  state.pool = pool.get();
  state.pool_slot = 0;

  SolveStatus status = SolveStatus::UNFINISHED;
  // The grid is not cleared here between limits. A level of 3 tries limits 1, 2 and 3; a level
  // below 1 tries none and returns UNFINISHED.
  for (int32_t limit = 1; limit <= options.level; ++limit) {
    state.level_limit = limit;
    state.current_level = 0;
    if (search_cells(table, state) != 0) {
      status = SolveStatus::CONTRADICTION;
      break;
    }
    assert(grid_consistent(state, lines));
    if (state.known_cells == state.total_cells) {
      status = SolveStatus::SOLVED;
      break;
    }
  }
  // The objects behind these pointers are destroyed on return.
  state.memo = nullptr;
  state.search = nullptr;
  state.pool = nullptr;
  return status;
}

}  // namespace

SolveStatus solve_to_level(const LineRecord* table, SolveState& state, const SolveOptions& options, SolveGrids& grids) {
  state.option_flags = options.option_flags;
  state.message_out = options.messages;
  SolveStatus status;
  try {
    status = solve_all_levels(table, state, options, grids);
  } catch (const std::bad_alloc&) {
    status = SolveStatus::OUT_OF_MEMORY;
  }
  // Repeated here because an exception skips the same resets in solve_all_levels.
  state.memo = nullptr;
  state.search = nullptr;
  state.pool = nullptr;
  return status;
}

}  // namespace kerol
