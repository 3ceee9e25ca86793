// Trials of one scan on several threads, committed in list order.
//
// A trial's outcome and its step counts depend only on the grid it starts
// from and its cell: no line is pending when a trial starts, every deduction
// writes its gap arrays before it reads them, the nested open-cell lists are
// rebuilt from the grid, and line logic reaches the same fixed point in any
// order. So the trials of one scan can run at once, each on a private copy of
// the scan's state, and be taken in list order exactly as one thread would
// take them: every trial before the first that fixes its cell (or completes
// the grid) was undecided, that one wins, and the ones after it were never
// run. Each committed trial adds its own counts; the winner hands back its
// line statuses, since a winner whose last colour was taken untested leaves
// the lines of its failed colours pending for the sweep that follows.
//
// A thread waiting for a result of its own scan runs trials of that scan or
// of deeper scans, so nested searches spread over the threads too. Idle
// threads take the trial that comes first in the one-thread order, so that
// the trials nested in the earliest uncommitted trial go before trials far
// ahead, which a winner may make useless.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "line/line_cache.h"
#include "search/trial.h"
#include "solve/solve_grids.h"

namespace kerol {

struct ScanJob;

// The trial a copied state runs: its scan and its place in the scan's list;
// `parent` is the ticket of the state the scan belongs to (nullptr at the top).
struct TrialTicket {
  const ScanJob* job;
  int32_t index;
  const TrialTicket* parent;
};

// True when the trial, or a trial it is nested in, is no longer wanted.
bool trial_cancelled(const TrialTicket& ticket);

// What one parallel scan found, for search_cells.
struct ScanOutcome {
  int32_t fixed = -1;      // list position of the cell the winner fixed, or -1
  bool complete = false;   // the winner completed the grid (copied into the state)
  bool cancelled = false;  // the state's own trial was cancelled meanwhile
  // A trial could not get the memory of a private state: the trials before
  // it are committed (marked tried), and the scan goes on on one thread from
  // there, on the scan's own state, which needs no more memory.
  bool out_of_memory = false;
  // At depth 0 only: the scan that follows the winner's fix is open on the
  // pool already, prepared while the trials before the winner ran; the
  // search takes it with take_next_scan instead of sweeping after the fix.
  bool next_open = false;
};

// The worker threads of one solve, the states they run trials on, and the
// solve's memo, which they all share. Threads start at the first parallel scan.
struct TrialPool {
  // A search that has taken fewer steps than this stays on one thread: a run
  // of a few milliseconds would pay more for starting threads than it saves.
  static constexpr int64_t START_AFTER_STEPS = 300000;

  // What bringing one more thread into a scan costs, about, in nanoseconds:
  // its wake-up, the copy of the scan's grid, caches warmed again. A scan
  // takes as many threads besides its own as the trials it may run ahead pay
  // this for, and stays on one thread when they do not pay for one.
  static constexpr int64_t JOIN_NS = 40000;

  // `threads` counts the solve's own thread; at least 2. Scans at depth 0
  // run on the pool once the solve has taken `start_after_steps` steps.
  // `join_ns` 0 takes every scan that may run on the pool there, with as
  // many threads as will come, and prepares every scan of depth 0 ahead
  // that it can (tests use it to exercise the threads).
  TrialPool(int threads, LineCache* solve_memo, int64_t start_after_steps = START_AFTER_STEPS,
            int64_t join_ns = JOIN_NS);
  ~TrialPool();
  TrialPool(const TrialPool&) = delete;
  TrialPool& operator=(const TrialPool&) = delete;

  int threads() const { return thread_count_; }
  int64_t start_after_steps() const { return start_after_steps_; }
  int64_t join_ns() const { return join_ns_; }

  // At most `limit` private trial states are created (-1: no limit); past it
  // a trial fails as one whose state cannot be allocated. This is how the
  // path of a failed allocation is tested without exhausting memory.
  void limit_private_states(int64_t limit);

  // With `on`, the threads leave the CPUs that other processes keep busy to
  // them: at the scans of depth 0 the pool reads how many threads the
  // system runs, and wakes no more of its own than there are CPUs left.
  // Where threads must wait for a CPU, every hand-over of a trial waits too.
  void share_cpus(bool on);

  struct Slot;
  struct Impl;
  std::unique_ptr<Impl> impl;

 private:
  int thread_count_;
  int64_t start_after_steps_;
  int64_t join_ns_;
};

// How a scan of the search runs its trials.
enum class ScanPlan : int8_t {
  ONE_THREAD,        // in order on the scan's own state
  ONE_THREAD_TIMED,  // the same, timed for the pool's cost of a trial (note_scan_time)
  POOL,              // on the pool (run_parallel_scan)
};

// The plan for a scan of `candidates` open cells on `state`: one thread under
// -p, for one candidate, for trials that are only sweeps (the deepest level),
// in a search too young to pay for the threads, and where the trials that
// the scan will run before its winner cost less, together, than bringing in
// one more thread; the pool otherwise, also when nothing is known yet of
// the cost of a trial there. Needs state.pool.
ScanPlan plan_scan(const SolveState& state, size_t candidates);

// Monotonic time in nanoseconds, for note_scan_time.
int64_t scan_clock();

// Adds the time a scan planned ONE_THREAD_TIMED took for its `trials` to the
// pool's cost of a trial at the state's depth and depth limit, and the
// trials, the last of them a winner when `fixed`, to the counts that tell
// how many trials a scan there runs before its winner.
void note_scan_time(const SolveState& state, int64_t trials, bool fixed, int64_t nanoseconds);

// Runs the trials of the scan over `list` (positions whose cell is open and
// not tried) on the pool and commits them in order into `state`: counts,
// `tried` flags, and the winner's cell, statuses (or its whole grid when it
// completed the grid). The journal push and sweep after a fix are the
// caller's, as in the one-thread scan.
ScanOutcome run_parallel_scan(const LineRecord* table, SolveState& state, std::vector<OpenCell>& list);

// After a scan of depth 0 whose outcome has `next_open`: gives `state` the
// grid, statuses and counts of the sweep after the winner's fix, and `list`
// the next scan's open cells, compacted and ordered, as the search would
// have made them itself. The next run_parallel_scan of `state` takes that
// scan, trials already run included.
void take_next_scan(SolveState& state, std::vector<OpenCell>& list);

// Threads for the trial search: KEROL_THREADS when it is a number from 1 up,
// else every CPU the process may run on (then `every_cpu` is set, if given).
int trial_threads_for_run(bool* every_cpu = nullptr);

}  // namespace kerol
