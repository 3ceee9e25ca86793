#include "search/trial_pool.h"

#include <fcntl.h>
#include <sched.h>
#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <algorithm>
#include <utility>

#include "line/line_cache.h"
#include "puzzle/run_options.h"
#include "search/sweep.h"

namespace kerol {

namespace {

// Trials of one scan that may be under way ahead of the first one not yet
// committed, at most, per thread. Every trial run past the winner is thrown
// away, so the window of a scan is one more than seven tenths of the trials
// that scans at its depth have taken per winner so far (with winners at
// random, a trial that far on is still wanted in half of the scans), or two
// more than the scan itself has committed (the first scans of a pass have
// nothing to go by, and a scan whose winner comes late should not wait for
// its trials a few at a time), within this bound. Where the first trial of
// every scan has won so far, the window is that one trial: a second one
// would be thrown away each time, and the threads are better spent on the
// scans nested in the first.
constexpr int32_t WINDOW_PER_THREAD = 2;

// Trials that ended undecided ahead of the first uncommitted one cannot be
// the winner, so they widen the window by their number: a slow trial at the
// head no longer stops the threads once they have run the trials behind it.
// Trials under way or done and not yet committed are at most this many per
// thread (the slots of a scan's results).
constexpr int32_t RESULTS_PER_THREAD = 4;

// A thread claims a scan's trials in batches worth this much, so that the
// claims and wake-ups of cheap trials cost little beside them.
constexpr int64_t BATCH_NS = 10000;
constexpr int32_t MAX_BATCH = 64;

// The scan after a winner is prepared ahead (see Lookahead) only where a
// trial of depth 0 takes this many times what preparing it takes (always
// where the pool's cost of a join is 0, as in tests).
constexpr int64_t LOOKAHEAD_SHARE = 2;

// On a machine with no CPU idle, a scan goes to the pool only when its
// trials take this much CPU time each, at least: a hand-over of a trial may
// wait for a CPU's turn, and shorter trials would wait more than they gain.
constexpr int64_t CROWDED_TRIAL_NS = 2000000;

// Address space a pool thread takes besides its trial states: its stack
// (8 MiB by default) and some room for the allocator.
constexpr size_t THREAD_STACK_ESTIMATE = size_t{10} << 20;

// Memory of one private trial state of a solve like `state`: the grid block
// (grid, mirror, neighbour counts), the room of the packed lines, the
// journal's cell list, the gap arrays and the trial grid copies.
size_t context_bytes(const SolveState& state) {
  const size_t cells = static_cast<size_t>(state.total_cells);
  return sizeof(SolveState) + grid_block(state).bytes + packed_room_words(state) * sizeof(uint64_t) +
         cells * sizeof(int32_t) + LINE_TABLE_SIZE * sizeof(LineGaps) + (MAX_LEVEL + 1) * (trial_grid_size(state) + 8);
}
constexpr int32_t NOT_CANCELLED = INT32_MAX;
constexpr int32_t CLOSING = 1 << 30;

enum TaskOutcome : int8_t { TASK_UNDECIDED, TASK_FIXED, TASK_COMPLETE, TASK_DROPPED, TASK_NO_MEMORY };

inline void cpu_relax() { __builtin_ia32_pause(); }

// A running mean of times in nanoseconds (0 while there is none) after one
// more time, which weighs a quarter.
inline int64_t running_mean(int64_t mean, int64_t sample) { return mean == 0 ? sample : mean + (sample - mean) / 4; }

// Pauses a thread about to sleep spends looking for its wake-up first: work
// comes in bursts, and a wake-up that comes within a microsecond or two
// costs no system call on either side.
constexpr int SPIN_PAUSES = 64;

// Threads one offer wakes at most; on a machine of more CPUs the others are
// left for the next offer.
constexpr int MAX_WOKEN = 256;

// How one thread sleeps until another has something for it. `word` changes
// at every wake-up; the sleeper notes it, looks for work, and sleeps only
// while it is unchanged (a futex on Linux), so a wake-up between the look
// and the sleep is never lost. The waker makes a system call only while the
// sleeper is really asleep.
struct alignas(64) Waker {
  std::atomic<uint32_t> word{0};
  std::atomic<uint32_t> asleep{0};

  uint32_t seen() const { return word.load(std::memory_order_seq_cst); }

  void wake() {
    word.fetch_add(1, std::memory_order_seq_cst);
    if (asleep.load(std::memory_order_seq_cst) != 0) {
#if defined(__linux__)
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#else
      word.notify_one();
#endif
    }
  }

  // Returns once `word` differs from `seen`.
  void sleep(uint32_t seen_word) {
    for (int i = 0; i < SPIN_PAUSES; ++i) {
      if (word.load(std::memory_order_relaxed) != seen_word) return;
      cpu_relax();
    }
    asleep.store(1, std::memory_order_seq_cst);
    while (word.load(std::memory_order_seq_cst) == seen_word) {
#if defined(__linux__)
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen_word, nullptr, nullptr, 0);
#else
      word.wait(seen_word);
#endif
    }
    asleep.store(0, std::memory_order_relaxed);
  }
};

}  // namespace

// The result of one trial, filled by the thread that ran it and read by the
// scan's owner once `ready` is set.
struct alignas(64) TaskResult {
  std::atomic<int> ready{0};
  // Atomic because the scan's owner may look at a slot whose trial another
  // thread has just committed, while the slot's next trial writes it.
  std::atomic<int8_t> outcome{TASK_UNDECIDED};
  int8_t value = CELL_UNKNOWN;  // the colour a fixed cell got
  int64_t steps = 0;            // steps the trial took
  int64_t stats[MAX_LEVEL + 1][2] = {};
  // A winner's line statuses and pending set; a completed grid.
  std::vector<int8_t> statuses;
  uint64_t pending[PENDING_WORDS] = {};
  std::vector<int8_t> cells, column_cells;
  std::vector<uint8_t> neighbours;
};

// One scan whose trials run on the pool. It lives on its owner's stack; the
// owner reads and writes `source` only once no other thread is inside.
struct ScanJob {
  const LineRecord* table = nullptr;
  const SolveState* source = nullptr;
  const TrialTicket* parent = nullptr;
  uint64_t id = 0;
  uint64_t top_id = 0;  // the id of the scan of depth 0 it belongs to
  int32_t depth = 0;
  int32_t count = 0;
  int32_t window = 0;                     // trials ahead of the first uncommitted one, at least
  int32_t reach = 0;                      // ... and at most, besides those done undecided
  int32_t widest = 0;                     // the slots of `results`: trials ahead, in all
  int owner = 0;                          // the pool slot of the thread that opened the scan
  int64_t cost = 0;                       // nanoseconds a trial takes here, as measured so far (0: unknown)
  int64_t join_ns = 0;                    // TrialPool::join_ns
  int32_t batch = 1;                      // trials a thread claims at once
  std::vector<int32_t> cells;             // the candidates' cells, in list order
  std::vector<int32_t> positions;         // their list positions
  std::unique_ptr<TaskResult[]> results;  // by index % widest
  // Each on a cache line of its own: `cancel_from` is read at every trial,
  // colour and few sweep steps of every thread, `next` is written at every claim.
  alignas(64) std::atomic<int32_t> next{0};
  alignas(64) std::atomic<int32_t> committed{0};
  alignas(64) std::atomic<int32_t> cancel_from{NOT_CANCELLED};
  // Trials that ended undecided and are not committed yet.
  alignas(64) std::atomic<int32_t> done_ahead{0};
  // Threads inside the job, plus CLOSING once the owner waits for them to
  // leave: the last one wakes it, and touches the job no more.
  alignas(64) std::atomic<int32_t> workers{0};
  // Whichever thread finds the first uncommitted trial done commits it, and
  // the undecided ones after it, under `commit_lock`, so that the window
  // moves on while the owner sleeps or runs a trial. Their counts add up here.
  alignas(64) std::atomic<int32_t> commit_lock{0};
  int64_t committed_steps = 0;
  int64_t committed_stats[MAX_LEVEL + 1][2] = {};
};

bool trial_cancelled(const TrialTicket& ticket) {
  for (const TrialTicket* t = &ticket; t != nullptr; t = t->parent) {
    if (t->job->cancel_from.load(std::memory_order_relaxed) <= t->index) return true;
  }
  return false;
}

// A state a thread runs trials on, with its storage.
struct TrialContext {
  SolveState state{};
  SolveGrids grids;
  uint64_t job_id = 0;  // the scan whose grid it holds, when `clean`
  bool clean = false;
};

// The scan of depth 0 that follows a winner, prepared while the trials
// before that winner still run: the state after the winner's fix and the
// sweep, the open cells compacted and ordered as the search will order them,
// and the scan opened on the pool, whose trials idle threads run meanwhile
// (after every trial of the scan before it, in the one-thread order). When
// every trial before the winner ends undecided, the solve's state after the
// fix is this state, and the search takes the scan as it stands; when one
// of them fixes its cell instead, the scan is dropped. Either way the
// trials committed are those one thread takes. Only the solve's own thread
// touches it, and writes the state only while no scan on it is open.
struct Lookahead {
  std::unique_ptr<TrialContext> context;
  std::vector<ZeroLine> zero_lines;  // the state's lines at depth 0, where they are kept
  SearchStorage storage;             // the open cells (lists[0]) and the compaction's marks
  std::unique_ptr<ScanJob> job;      // the scan, open while `open`
  bool open = false;
  uint64_t after_job = 0;  // the scan whose winner it follows (0: none), and that trial
  int32_t winner = -1;
  int64_t steps = 0;  // the counts of the sweep after the fix
  int64_t stats[MAX_LEVEL + 1][2] = {};
};

struct TrialPool::Slot {
  LineCache* memo = nullptr;  // the solve's memo, shared by every thread
  SearchStorage search;
  std::unique_ptr<TrialContext> contexts[MAX_LEVEL + 1];
  Waker waker;
  // On the idle list, and for which depths: a thread waiting for its own
  // scan at depth d takes only trials of scans at d or deeper. Both are
  // written under the pool's mutex; a thread woken from the list finds
  // `idle` cleared and need not take the mutex to leave it.
  std::atomic<bool> idle{false};
  int32_t min_depth = 0;
  uint64_t max_top = UINT64_MAX;  // ... and only trials of scans of depth 0 up to this id
};

struct TrialPool::Impl {
  TrialPool* pool = nullptr;
  int thread_count = 0;
  std::vector<std::unique_ptr<Slot>> slots;  // [0]: the solve's own thread
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::vector<ScanJob*> jobs;         // open jobs, under `mutex`
  std::vector<int> idle;              // slots of sleeping threads, under `mutex`
  std::atomic<bool> stopping{false};  // set under `mutex`
  bool started = false;               // touched by the solve's thread only
  int64_t private_state_limit = -1;   // see limit_private_states
  std::atomic<int64_t> private_states{0};
  alignas(64) std::atomic<int32_t> idle_count{0};
  alignas(64) std::atomic<uint32_t> openings{0};  // jobs opened so far, counted under `mutex`
  // Under share_cpus: threads of the pool that may be awake at once (the
  // solve's own included), and when the system's load was last read.
  bool sharing = false;
  alignas(64) std::atomic<int32_t> awake_cap{INT32_MAX};
  std::atomic<bool> crowded{false};           // no CPU left idle: threads only for long trials
  std::atomic<int32_t> stretch_percent{100};  // threads running per CPU, in per cent, at least 100
  std::atomic<int64_t> load_read_at{0};
  alignas(64) std::atomic<uint64_t> next_job_id{1};
  // The scan of depth 0 under way: trials of a scan opened ahead of it are
  // run a batch at a time, so that threads come back to it as soon as its
  // window moves.
  alignas(64) std::atomic<uint64_t> current_top{0};
  // Trials committed and winners found so far, per depth limit and depth:
  // how many trials a scan there takes before it fixes a cell, which bounds
  // how far ahead trials are worth running. Each pass of the search has its
  // own counts, since a deeper limit makes trials fix their cells sooner (a
  // window sized by the previous pass runs many trials past each winner).
  std::atomic<int64_t> committed_at[MAX_LEVEL + 1][MAX_LEVEL + 1] = {};
  std::atomic<int64_t> winners_at[MAX_LEVEL + 1][MAX_LEVEL + 1] = {};
  // The time a trial takes, per depth limit and depth, in nanoseconds: a
  // running mean of the trials run lately, 0 while none was measured.
  std::atomic<int64_t> trial_ns[MAX_LEVEL + 1][MAX_LEVEL + 1] = {};
  // The next scans of depth 0, prepared ahead, for the solve's own thread:
  // two, as one may be the source of the scan under way while the other is
  // prepared. `next_scan` is the one the search has taken (take_next_scan)
  // for its next run_parallel_scan; `lookahead_off` once memory for one ran out.
  Lookahead lookaheads[2];
  Lookahead* next_scan = nullptr;
  bool lookahead_off = false;
  // What preparing one took, as a running mean in nanoseconds (0: none yet).
  // The solve's thread spends it instead of committing, so a scan is
  // prepared only where the trials take several times as long.
  int64_t lookahead_ns = 0;
  // The scan and winner for which preparing was last declined, so that the
  // solve's thread waits instead of asking again.
  uint64_t declined_job = 0;
  int32_t declined_winner = -1;

  void note_time(int limit, int depth, int64_t trials, int64_t nanoseconds) {
    if (trials <= 0) return;
    const int64_t each = std::max<int64_t>(1, nanoseconds / trials);
    std::atomic<int64_t>& mean = trial_ns[limit][depth];
    mean.store(running_mean(mean.load(std::memory_order_relaxed), each), std::memory_order_relaxed);
  }

  int32_t widest_window() const { return WINDOW_PER_THREAD * thread_count; }
  int32_t result_slots() const { return RESULTS_PER_THREAD * thread_count; }
  int32_t window_for(int limit, int depth) const {
    const int64_t trials = committed_at[limit][depth].load(std::memory_order_relaxed);
    const int64_t winners = winners_at[limit][depth].load(std::memory_order_relaxed);
    const int64_t run = (trials + 1) / (winners + 1);  // trials per winner, rounded down
    return static_cast<int32_t>(std::clamp<int64_t>(run * 7 / 10 + 1, winners > 0 ? 1 : 2, widest_window()));
  }

  void start(const SolveState& state);
  void worker(int index);
  ScanJob* pick(int slot_index, int32_t min_depth, uint64_t max_top);  // under `mutex`
  void open(ScanJob& job);
  void close(ScanJob& job);
  void offer(ScanJob& job);
  void advance(ScanJob& job);
  void read_load();
  int32_t winner_to_prepare(const ScanJob& job);
  void look_ahead(const LineRecord* table, ScanJob& job, const std::vector<OpenCell>& list);
  void drop(Lookahead& lookahead);
  // Threads of the pool not asleep, the solve's own included.
  std::atomic<int32_t> live{1};
  int32_t awake() const { return live.load(std::memory_order_relaxed) - idle_count.load(std::memory_order_relaxed); }
  bool work(int slot_index, int32_t min_depth, bool stay, uint64_t max_top = UINT64_MAX);
  template <typename Ready>
  bool idle_wait(int slot_index, int32_t min_depth, Ready ready, uint64_t max_top = UINT64_MAX);
};

namespace {

// Trials of the job from this one on may not be started yet.
int32_t claim_bound(const ScanJob& job) {
  const int32_t committed = job.committed.load(std::memory_order_seq_cst);
  const int32_t window = std::min(job.reach, std::max(job.window, committed == 0 ? 1 : committed + 2));
  return committed + std::min(job.widest, window + job.done_ahead.load(std::memory_order_relaxed));
}

// Threads besides the owner that the job's trials pay for now: those that may
// be under way at once, at their measured cost, over the cost of a join.
int32_t helpers_wanted(const ScanJob& job) {
  if (job.cost == 0 || job.join_ns == 0) return INT32_MAX;
  const int32_t committed = job.committed.load(std::memory_order_relaxed);
  const int64_t span = std::min(job.count, claim_bound(job)) - committed;
  return static_cast<int32_t>(std::min<int64_t>(span * job.cost / job.join_ns, INT32_MAX));
}

bool claimable(const ScanJob& job) {
  const int32_t next = job.next.load(std::memory_order_relaxed);
  return next < job.count && next < claim_bound(job) &&
         job.cancel_from.load(std::memory_order_relaxed) == NOT_CANCELLED;
}

// The next trials of the job to run, at most `most`: the first, or -1, and
// their number in `taken`.
int32_t claim_trials(ScanJob& job, int32_t most, int32_t& taken) {
  int32_t k = job.next.load(std::memory_order_relaxed);
  for (;;) {
    const int32_t end = std::min({job.count, claim_bound(job), k + most});
    if (k >= end || job.cancel_from.load(std::memory_order_relaxed) != NOT_CANCELLED) return -1;
    if (job.next.compare_exchange_weak(k, end, std::memory_order_acq_rel)) {
      taken = end - k;
      return k;
    }
  }
}

// A state of the same picture as `source`, for the thread of `slot`.
std::unique_ptr<TrialContext> make_context(TrialPool& pool, TrialPool::Slot& slot, int slot_index,
                                           const SolveState& source) {
  auto created = std::make_unique<TrialContext>();
  SolveState& state = created->state;
  static_cast<PuzzleLayout&>(state) = static_cast<const PuzzleLayout&>(source);
  created->grids.attach(state);
  // The same keys as the solve's: its memo is shared, and copy_grid copies
  // the hashes.
  take_line_keys(state, source);
  if (source.column_cells == nullptr) attach_grid_mirror(state, nullptr);
  created->grids.attach_journal(state);
  state.memo = slot.memo;
  state.search = &slot.search;
  state.pool = &pool;
  state.pool_slot = slot_index;
  state.message_out = source.message_out;
  return created;
}

TrialContext& context_for(TrialPool& pool, TrialPool::Slot& slot, int slot_index, int depth, const SolveState& source) {
  std::unique_ptr<TrialContext>& context = slot.contexts[depth];
  if (context == nullptr) {
    TrialPool::Impl& impl = *pool.impl;
    if (impl.private_state_limit >= 0 &&
        impl.private_states.fetch_add(1, std::memory_order_relaxed) >= impl.private_state_limit) {
      throw std::bad_alloc();
    }
    context = make_context(pool, slot, slot_index, source);
  }
  return *context;
}

// Brings the context to the job's grid: cells, mirror, neighbour counts,
// statuses and pending set; counters and journal empty.
void take_grid(TrialContext& context, const ScanJob& job) {
  SolveState& state = context.state;
  const SolveState& source = *job.source;
  if (!context.clean || context.job_id != job.id) {
    copy_grid(state, source);
    context.job_id = job.id;
    context.clean = true;
  }
  // The lines' deductions at depth 0 that hold for the scan's grid, read
  // only here.
  state.zero_lines = source.zero_lines;
  state.level_limit = source.level_limit;
  state.option_flags = source.option_flags;
  state.current_level = job.depth;
  state.journal.journal_top = 0;
  std::memset(state.journal.journal_counts, 0, sizeof state.journal.journal_counts);
  state.step_count = 0;
  std::memset(state.level_stats, 0, sizeof state.level_stats);
}

// Runs trial k of the job into its result; returns the outcome.
int8_t run_task(TrialPool& pool, TrialPool::Slot& slot, int slot_index, ScanJob& job, int32_t k) {
  TaskResult& result = job.results[static_cast<size_t>(k % job.widest)];
  int8_t outcome = TASK_UNDECIDED;
  TrialContext* context = nullptr;
  try {
    context = &context_for(pool, slot, slot_index, job.depth + 1, *job.source);
    take_grid(*context, job);
    SolveState& state = context->state;
    const TrialTicket ticket{&job, k, job.parent};
    state.ticket = &ticket;
    const int32_t cell = job.cells[static_cast<size_t>(k)];
    const int fixed = try_cell(job.table, state, cell);
    state.ticket = nullptr;
    if (trial_cancelled(ticket)) {
      outcome = TASK_DROPPED;
      context->clean = false;
    } else if (state.known_cells == state.total_cells) {
      outcome = TASK_COMPLETE;
      const size_t cells = static_cast<size_t>(state.total_cells);
      result.cells.assign(state.cells, state.cells + cells);
      if (state.column_cells != nullptr) result.column_cells.assign(state.column_cells, state.column_cells + cells);
      result.neighbours.assign(state.neighbour_counts, state.neighbour_counts + (state.width + 2) * (state.height + 2));
      result.statuses.assign(state.line_status, state.line_status + LINE_TABLE_SIZE);
      std::memcpy(result.pending, state.pending_set, sizeof result.pending);
      context->clean = false;
    } else if (fixed == 0) {
      outcome = TASK_FIXED;
      result.value = state.cells[cell];
      result.statuses.assign(state.line_status, state.line_status + LINE_TABLE_SIZE);
      std::memcpy(result.pending, state.pending_set, sizeof result.pending);
      context->clean = false;
    }
    result.steps = state.step_count;
    std::memcpy(result.stats, state.level_stats, sizeof result.stats);
  } catch (const std::bad_alloc&) {
    outcome = TASK_NO_MEMORY;
    if (context != nullptr) context->clean = false;
  }
  result.outcome.store(outcome, std::memory_order_relaxed);
  if (outcome == TASK_UNDECIDED) {
    job.done_ahead.fetch_add(1, std::memory_order_relaxed);
  } else if (outcome == TASK_FIXED || outcome == TASK_COMPLETE) {
    // The winner comes at k or before: the trials after k are not wanted,
    // whichever it is, and every trial before k has been claimed already.
    int32_t from = job.cancel_from.load(std::memory_order_relaxed);
    while (from > k + 1 && !job.cancel_from.compare_exchange_weak(from, k + 1)) {
    }
  }
  result.ready.store(1, std::memory_order_seq_cst);
  if (job.committed.load(std::memory_order_seq_cst) == k) {
    pool.impl->advance(job);
  } else if (outcome == TASK_FIXED && job.depth == 0) {
    // The owner may prepare the scan after this fix while the trials
    // before it run.
    pool.impl->slots[static_cast<size_t>(job.owner)]->waker.wake();
  }
  return outcome;
}

// Runs `taken` trials from k on and adds their time to the pool's cost of a
// trial there (trials cut short by a cancel do not count).
void run_timed(TrialPool& pool, TrialPool::Slot& slot, int slot_index, ScanJob& job, int32_t k, int32_t taken) {
  const int64_t started = scan_clock();
  int32_t whole = 0;
  for (int32_t i = 0; i < taken; ++i) whole += run_task(pool, slot, slot_index, job, k + i) != TASK_DROPPED ? 1 : 0;
  pool.impl->note_time(job.source->level_limit, job.depth, whole, scan_clock() - started);
}

}  // namespace

void TrialPool::limit_private_states(int64_t limit) { impl->private_state_limit = limit; }

void TrialPool::share_cpus(bool on) { impl->sharing = on; }

// Reads the number of threads the system runs now (the fourth field of
// /proc/loadavg, "running/total"), at most every 2 ms, and lets the pool
// keep as many awake as there are CPUs that the other threads leave.
void TrialPool::Impl::read_load() {
  constexpr int64_t EVERY_NS = 2000000;
  const int64_t now = scan_clock();
  int64_t last = load_read_at.load(std::memory_order_relaxed);
  if (now - last < EVERY_NS || !load_read_at.compare_exchange_strong(last, now)) return;
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char text[128];
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return;
  text[length] = '\0';
  const char* field = text;
  for (int i = 0; i < 3 && field != nullptr; ++i) {
    field = std::strchr(field, ' ');
    if (field != nullptr) ++field;
  }
  if (field == nullptr) return;
  const long running = std::strtol(field, nullptr, 10);
  const long others = std::max<long>(0, running - awake());
  const long cpus = pool->threads();
  const long idle_cpus = cpus - others;
  // With no CPU idle, the threads still get a share of the CPUs by turns,
  // about cpus * cpus / (others + cpus) of them, but each hand-over of a
  // trial may wait a turn: only scans of long trials are worth sharing.
  crowded.store(idle_cpus <= 1, std::memory_order_relaxed);
  // The trials' times are clock times: with more threads running than
  // CPUs, each of them runs only a share of the time, and its trials take
  // longer by about the ratio, although they cost no more CPU.
  stretch_percent.store(static_cast<int32_t>(std::clamp<long>(running * 100 / cpus, 100, 100000)),
                        std::memory_order_relaxed);
  awake_cap.store(static_cast<int32_t>(idle_cpus > 1 ? idle_cpus : std::max<long>(2, cpus * cpus / (others + cpus))),
                  std::memory_order_relaxed);
}

TrialPool::TrialPool(int threads, LineCache* solve_memo, int64_t start_after_steps, int64_t join_ns)
    : impl(std::make_unique<Impl>()), thread_count_(threads), start_after_steps_(start_after_steps), join_ns_(join_ns) {
  impl->pool = this;
  impl->thread_count = threads;
  impl->slots.push_back(std::make_unique<Slot>());
  impl->slots[0]->memo = solve_memo;
}

TrialPool::~TrialPool() {
  {
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->stopping.store(true, std::memory_order_seq_cst);
  }
  for (size_t i = 1; i < impl->slots.size(); ++i) impl->slots[i]->waker.wake();
  for (std::thread& thread : impl->threads) thread.join();
}

void TrialPool::Impl::start(const SolveState& state) {
  if (started) return;
  started = true;
  // Under a memory limit, threads come only as far as they fit: each takes
  // its stack and, for the trials it runs, private copies of the grid. They
  // may use half of the room that is left, so the solve's own thread keeps
  // the rest for its search.
  if (const size_t room = address_space_room(); room != SIZE_MAX) {
    const size_t per_thread = THREAD_STACK_ESTIMATE + static_cast<size_t>(MAX_LEVEL) * context_bytes(state);
    const size_t fitting = room / 2 / per_thread;
    if (fitting + 1 < static_cast<size_t>(thread_count)) thread_count = static_cast<int>(fitting + 1);
  }
  try {
    slots.reserve(static_cast<size_t>(thread_count));
    idle.reserve(static_cast<size_t>(thread_count));
    for (int i = 1; i < thread_count; ++i) {
      auto slot = std::make_unique<Slot>();
      // One memo for all: an outcome stored by any thread serves every other,
      // and the memory stays that of one memo whatever the thread count.
      slot->memo = slots[0]->memo;
      slots.push_back(std::move(slot));
    }
  } catch (const std::bad_alloc&) {
    thread_count = static_cast<int>(slots.size());  // the threads that have a slot
  }
  for (int i = 1; i < thread_count; ++i) {
    try {
      threads.emplace_back(&Impl::worker, this, i);
      live.fetch_add(1, std::memory_order_relaxed);
    } catch (const std::system_error&) {
      // No more threads to be had: the search goes on with those it has
      // (with none, the solve's own thread runs every trial in order).
      break;
    }
  }
}

namespace {

// Where the job's next trial stands in the order one thread would take the
// trials: the scan of depth 0 it belongs to (scans opened ahead come after
// the scan before them), the list position of each trial it is nested in,
// from the top scan down, then its own next position. Returns the length.
int order_key(const ScanJob& job, int64_t* key) {
  int length = 1;
  for (const TrialTicket* t = job.parent; t != nullptr; t = t->parent) key[length++] = t->index;
  key[0] = static_cast<int64_t>(job.top_id);
  std::reverse(key + 1, key + length);
  key[length++] = job.next.load(std::memory_order_relaxed);
  return length;
}

bool key_before(const int64_t* a, int a_length, const int64_t* b, int b_length) {
  for (int i = 0; i < a_length && i < b_length; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a_length < b_length;
}

}  // namespace

// The open job at `min_depth` or deeper whose next trial comes first in the
// one-thread order, among those that pay for one more thread (a job's owner
// is always welcome): work there is the least likely to be thrown away.
ScanJob* TrialPool::Impl::pick(int slot_index, int32_t min_depth, uint64_t max_top) {
  ScanJob* best = nullptr;
  int64_t best_key[MAX_LEVEL + 3];
  int best_length = 0;
  for (ScanJob* job : jobs) {
    if (job->depth < min_depth || job->top_id > max_top || !claimable(*job) ||
        (job->owner != slot_index && (job->workers.load(std::memory_order_relaxed) >= helpers_wanted(*job) ||
                                      awake() > awake_cap.load(std::memory_order_relaxed)))) {
      continue;
    }
    int64_t key[MAX_LEVEL + 3];
    const int length = order_key(*job, key);
    if (best == nullptr || key_before(key, length, best_key, best_length)) {
      best = job;
      std::copy(key, key + length, best_key);
      best_length = length;
    }
  }
  return best;
}

// Wakes sleeping threads for the job's trials that may start now, one for
// each.
void TrialPool::Impl::offer(ScanJob& job) {
  if (idle_count.load(std::memory_order_seq_cst) == 0) return;
  std::unique_lock<std::mutex> lock(mutex);
  if (job.cancel_from.load(std::memory_order_relaxed) != NOT_CANCELLED) return;
  const int32_t trials = std::min(job.count, claim_bound(job)) - job.next.load(std::memory_order_relaxed);
  int32_t room =
      std::min({(trials + job.batch - 1) / job.batch, helpers_wanted(job) - job.workers.load(std::memory_order_relaxed),
                awake_cap.load(std::memory_order_relaxed) - awake()});
  // The threads are taken off the list here and woken once the mutex is
  // free again, so that the ones woken first do not wait for it while the
  // others' system calls are made.
  Slot* woken[MAX_WOKEN];
  int woken_count = 0;
  auto wake_at = [&](size_t i) {
    Slot& slot = *slots[static_cast<size_t>(idle[i])];
    slot.idle.store(false, std::memory_order_seq_cst);
    idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(i));
    idle_count.fetch_sub(1, std::memory_order_seq_cst);
    woken[woken_count++] = &slot;
  };
  // The job's owner first, whom the count of helpers leaves out.
  if (trials > 0) {
    const auto owner = std::find(idle.begin(), idle.end(), job.owner);
    if (owner != idle.end() && slots[static_cast<size_t>(job.owner)]->max_top >= job.top_id) {
      wake_at(static_cast<size_t>(owner - idle.begin()));
    }
  }
  // Then the most recently idle: it may still be spinning, and its caches
  // are warm.
  for (size_t i = idle.size(); room > 0 && woken_count < MAX_WOKEN && i-- > 0;) {
    const Slot& slot = *slots[static_cast<size_t>(idle[i])];
    if (slot.min_depth > job.depth || slot.max_top < job.top_id) continue;
    wake_at(i);
    --room;
  }
  lock.unlock();
  for (int i = 0; i < woken_count; ++i) woken[i]->waker.wake();
}

// Commits the job's trials that are done, in order, from the first one not
// yet committed, up to one that is not done or did not end undecided; wakes
// the owner when that one is done (it is the owner's to commit), or when
// every trial is committed, and sleeping threads when the window moved.
void TrialPool::Impl::advance(ScanJob& job) {
  for (;;) {
    if (job.commit_lock.exchange(1, std::memory_order_acquire) != 0) return;  // its holder looks again
    int32_t k = job.committed.load(std::memory_order_relaxed);
    const int32_t first = k;
    bool decided = false;
    while (k < job.count) {
      TaskResult& result = job.results[static_cast<size_t>(k % job.widest)];
      if (result.ready.load(std::memory_order_seq_cst) == 0) break;
      if (result.outcome.load(std::memory_order_relaxed) != TASK_UNDECIDED) {
        decided = true;
        break;
      }
      job.committed_steps += 1 + result.steps;
      for (int level = 0; level <= MAX_LEVEL; ++level) {
        job.committed_stats[level][0] += result.stats[level][0];
        job.committed_stats[level][1] += result.stats[level][1];
      }
      result.ready.store(0, std::memory_order_relaxed);
      job.done_ahead.fetch_sub(1, std::memory_order_relaxed);
      job.committed.store(++k, std::memory_order_seq_cst);
    }
    job.commit_lock.store(0, std::memory_order_seq_cst);
    if (decided) {
      // Trials after a winner are thrown away: stop them now.
      int32_t from = job.cancel_from.load(std::memory_order_relaxed);
      while (from > k + 1 && !job.cancel_from.compare_exchange_weak(from, k + 1)) {
      }
    }
    if (decided || k == job.count) {
      slots[static_cast<size_t>(job.owner)]->waker.wake();
      return;
    }
    if (k != first) offer(job);
    // A trial done meanwhile whose thread found the lock taken.
    if (job.results[static_cast<size_t>(k % job.widest)].ready.load(std::memory_order_seq_cst) == 0) return;
  }
}

// Sleeps until woken or `ready()`, unless there is work at `min_depth` or
// deeper. False when the pool is stopping.
template <typename Ready>
bool TrialPool::Impl::idle_wait(int slot_index, int32_t min_depth, Ready ready, uint64_t max_top) {
  Slot& slot = *slots[static_cast<size_t>(slot_index)];
  uint32_t seen = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return false;
    if (pick(slot_index, min_depth, max_top) != nullptr) return true;
    slot.idle.store(true, std::memory_order_seq_cst);
    slot.min_depth = min_depth;
    slot.max_top = max_top;
    idle.push_back(slot_index);
    idle_count.fetch_add(1, std::memory_order_seq_cst);
    seen = slot.waker.seen();
  }
  if (!ready()) slot.waker.sleep(seen);
  if (slot.idle.load(std::memory_order_seq_cst)) {  // not woken from the list: leave it
    std::lock_guard<std::mutex> lock(mutex);
    if (slot.idle.load(std::memory_order_relaxed)) {
      slot.idle.store(false, std::memory_order_relaxed);
      idle.erase(std::find(idle.begin(), idle.end(), slot_index));
      idle_count.fetch_sub(1, std::memory_order_seq_cst);
    }
  }
  return !stopping.load(std::memory_order_seq_cst);
}

// Runs trials of the open job at `min_depth` or deeper that comes first in
// the one-thread order: one batch, or while the job has any when `stay`.
// False when there was none.
bool TrialPool::Impl::work(int slot_index, int32_t min_depth, bool stay, uint64_t max_top) {
  ScanJob* job = nullptr;
  uint32_t seen_openings = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    job = pick(slot_index, min_depth, max_top);
    if (job == nullptr) return false;
    job->workers.fetch_add(1, std::memory_order_relaxed);
    seen_openings = openings.load(std::memory_order_relaxed);
  }
  Slot& slot = *slots[static_cast<size_t>(slot_index)];
  bool ran = false;
  // A thread that stays runs batch after batch of the job until another job
  // opens: that one may come first in the one-thread order (a scan nested in
  // an earlier trial), and the thread picks again.
  for (int32_t taken = 0, k; (k = claim_trials(*job, job->batch, taken)) >= 0;) {
    run_timed(*pool, slot, slot_index, *job, k, taken);
    ran = true;
    if (!stay || openings.load(std::memory_order_relaxed) != seen_openings ||
        job->top_id != current_top.load(std::memory_order_relaxed)) {
      break;
    }
  }
  const int owner = job->owner;
  if (job->workers.fetch_sub(1, std::memory_order_seq_cst) == CLOSING + 1 && slot_index != owner) {
    slots[static_cast<size_t>(owner)]->waker.wake();  // the job may be gone by now
  }
  return ran;
}

void TrialPool::Impl::worker(int index) {
  for (;;) {
    if (work(index, 0, true)) continue;
    if (!idle_wait(index, 0, [] { return false; })) return;
  }
}

void TrialPool::Impl::open(ScanJob& job) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    jobs.push_back(&job);
    openings.fetch_add(1, std::memory_order_relaxed);
  }
  offer(job);
}

void TrialPool::Impl::close(ScanJob& job) {
  int32_t from = job.cancel_from.load(std::memory_order_relaxed);
  while (from == NOT_CANCELLED && !job.cancel_from.compare_exchange_weak(from, job.count)) {
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    jobs.erase(std::find(jobs.begin(), jobs.end(), &job));
  }
  // The threads still inside finish their trials, which see the cancel
  // soon; the last one to leave wakes the owner.
  Waker& waker = slots[static_cast<size_t>(job.owner)]->waker;
  job.workers.fetch_add(CLOSING, std::memory_order_seq_cst);
  for (;;) {
    const uint32_t seen = waker.seen();
    if (job.workers.load(std::memory_order_seq_cst) == CLOSING) break;
    waker.sleep(seen);
  }
}

int64_t scan_clock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void note_scan_time(const SolveState& state, int64_t trials, bool fixed, int64_t nanoseconds) {
  TrialPool::Impl& pool = *state.pool->impl;
  pool.note_time(state.level_limit, state.current_level, trials, nanoseconds);
  pool.committed_at[state.level_limit][state.current_level].fetch_add(trials, std::memory_order_relaxed);
  if (fixed) pool.winners_at[state.level_limit][state.current_level].fetch_add(1, std::memory_order_relaxed);
}

ScanPlan plan_scan(const SolveState& state, size_t candidates) {
  if (candidates < 2 || (state.option_flags & OPT_TRACE) != 0) return ScanPlan::ONE_THREAD;
  const TrialPool::Impl& pool = *state.pool->impl;
  const int depth = state.current_level;
  // A nested scan whose trials are only sweeps (the deepest level) is too
  // fine-grained to share; one whose trials search again may be worth it,
  // even when every thread is busy: threads that finish a trial take the
  // work that comes first in the one-thread order, and the nested scans of
  // the trial next to be committed are that work.
  if (depth > 0 && depth + 1 >= state.level_limit) return ScanPlan::ONE_THREAD;
  if (depth == 0 ? state.step_count < state.pool->start_after_steps() : !pool.started) {
    return ScanPlan::ONE_THREAD_TIMED;
  }
  if (pool.sharing) {
    if (depth == 0) state.pool->impl->read_load();
    if (pool.crowded.load(std::memory_order_relaxed) &&
        pool.trial_ns[state.level_limit][depth].load(std::memory_order_relaxed) * 100 <
            CROWDED_TRIAL_NS * pool.stretch_percent.load(std::memory_order_relaxed)) {
      return ScanPlan::ONE_THREAD_TIMED;
    }
  }
  const int64_t cost = pool.trial_ns[state.level_limit][depth].load(std::memory_order_relaxed);
  const int64_t ahead = std::min<int64_t>(static_cast<int64_t>(candidates), pool.window_for(state.level_limit, depth));
  if (cost != 0 && ahead * cost < state.pool->join_ns()) return ScanPlan::ONE_THREAD_TIMED;
  return ScanPlan::POOL;
}

namespace {

// Fills the job for the scan over `list` on `source`: the candidates (open
// cells not tried) and what the pool knows of their trials. False when there
// is no candidate.
bool prepare_job(TrialPool::Impl& pool, ScanJob& job, const LineRecord* table, const SolveState& source,
                 const std::vector<OpenCell>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].tried != 0 || source.cells[list[i].cell_index] != CELL_UNKNOWN) continue;
    job.cells.push_back(list[i].cell_index);
    job.positions.push_back(static_cast<int32_t>(i));
  }
  if (job.cells.empty()) return false;
  job.table = table;
  job.source = &source;
  job.parent = source.ticket;
  job.id = pool.next_job_id.fetch_add(1, std::memory_order_relaxed);
  job.top_id = job.parent != nullptr ? job.parent->job->top_id : job.id;
  job.depth = source.current_level;
  job.count = static_cast<int32_t>(job.cells.size());
  job.window = pool.window_for(source.level_limit, source.current_level);
  job.reach = pool.widest_window();
  job.widest = pool.result_slots();
  job.owner = source.pool_slot;
  job.cost = pool.trial_ns[source.level_limit][source.current_level].load(std::memory_order_relaxed);
  job.join_ns = pool.pool->join_ns();
  job.batch = job.cost == 0 ? 1 : static_cast<int32_t>(std::clamp<int64_t>(BATCH_NS / job.cost, 1, MAX_BATCH));
  job.results = std::make_unique<TaskResult[]>(static_cast<size_t>(job.widest));
  return true;
}

}  // namespace

void TrialPool::Impl::drop(Lookahead& lookahead) {
  if (lookahead.open) {
    lookahead.job->cancel_from.store(0, std::memory_order_relaxed);
    close(*lookahead.job);
    lookahead.open = false;
  }
  lookahead.after_job = 0;
  lookahead.winner = -1;
}

// The job's winner so far when the scan after it is worth preparing now:
// its trial fixed its cell and trials before it still run, and no scan was
// prepared for it yet. -1 otherwise.
int32_t TrialPool::Impl::winner_to_prepare(const ScanJob& job) {
  const int32_t from = job.cancel_from.load(std::memory_order_seq_cst);
  if (from == NOT_CANCELLED || from > job.count) return -1;
  const int32_t winner = from - 1;
  if (winner <= job.committed.load(std::memory_order_seq_cst)) return -1;  // nothing to wait for
  // Its slot keeps it: the trials ahead stop short of the next trial that
  // takes the slot, as long as one before the winner is not committed.
  const TaskResult& result = job.results[static_cast<size_t>(winner % job.widest)];
  if (result.ready.load(std::memory_order_seq_cst) == 0 ||
      result.outcome.load(std::memory_order_relaxed) != TASK_FIXED) {
    return -1;
  }
  if (declined_job == job.id && declined_winner == winner) return -1;
  for (const Lookahead& lookahead : lookaheads) {
    if (lookahead.after_job == job.id && lookahead.winner == winner) return -1;
  }
  return winner;
}

// Prepares the scan that follows the job's winner so far, once that trial is
// done and trials before it still run (see Lookahead). A scan of depth 0 on
// the solve's own thread calls it while it waits.
void TrialPool::Impl::look_ahead(const LineRecord* table, ScanJob& job, const std::vector<OpenCell>& list) {
  const int32_t winner = winner_to_prepare(job);
  if (winner < 0) return;
  if (lookahead_ns != 0 && pool->join_ns() != 0 &&
      lookahead_ns * LOOKAHEAD_SHARE > trial_ns[job.source->level_limit][0].load(std::memory_order_relaxed)) {
    declined_job = job.id;
    declined_winner = winner;
    return;
  }
  struct Timer {
    int64_t& mean;
    int64_t from;
    ~Timer() { mean = running_mean(mean, std::max<int64_t>(1, scan_clock() - from)); }
  } timer{lookahead_ns, scan_clock()};
  Lookahead* free = nullptr;
  for (Lookahead& lookahead : lookaheads) {
    if (lookahead.after_job == job.id) drop(lookahead);  // a trial before its winner fixed its cell
    if (free == nullptr && lookahead.after_job == 0 && !lookahead.open) free = &lookahead;
  }
  if (free == nullptr) {
    declined_job = job.id;
    declined_winner = winner;
    return;
  }
  Lookahead& next = *free;
  const SolveState& source = *job.source;
  const TaskResult& result = job.results[static_cast<size_t>(winner % job.widest)];
  try {
    if (next.context == nullptr) next.context = make_context(*pool, *slots[0], 0, source);
    SolveState& state = next.context->state;
    copy_grid(state, source);
    next.context->clean = false;
    state.message_out = nullptr;  // a contradiction here is reported by the search itself
    state.level_limit = source.level_limit;
    state.option_flags = source.option_flags;
    state.current_level = 0;
    state.ticket = nullptr;
    // Counted on from the source's steps, so that the plan below sees the
    // search's age.
    state.step_count = source.step_count;
    std::memset(state.level_stats, 0, sizeof state.level_stats);
    state.zero_lines = nullptr;
    if (source.zero_lines != nullptr && source.packed_words != nullptr) {
      next.zero_lines.assign(source.zero_lines, source.zero_lines + source.width + source.height);
      state.zero_lines = next.zero_lines.data();
    }
    next.after_job = job.id;
    next.winner = winner;
    // As run_parallel_scan commits the winner, then the search's sweep.
    take_line_statuses(state, result.statuses.data(), result.pending);
    set_unknown_cell(state, job.cells[static_cast<size_t>(winner)], result.value);
    if (sweep_lines(table, state) != 0 || state.known_cells == state.total_cells) return;
    next.steps = state.step_count - source.step_count;
    std::memcpy(next.stats, state.level_stats, sizeof next.stats);
    std::vector<OpenCell>& cells = next.storage.lists[0];
    cells = list;
    for (int32_t i = 0; i < winner; ++i) cells[static_cast<size_t>(job.positions[static_cast<size_t>(i)])].tried = 1;
    compact_after_fix(cells, static_cast<size_t>(job.positions[static_cast<size_t>(winner)]), state, next.storage);
    if (cells.empty()) return;
    sort_by_neighbours(cells, state, next.storage.sorted);
    if (plan_scan(state, cells.size()) != ScanPlan::POOL) return;
    next.job = std::make_unique<ScanJob>();
    if (!prepare_job(*this, *next.job, table, state, cells)) return;
    open(*next.job);
    next.open = true;
  } catch (const std::bad_alloc&) {
    lookahead_off = true;  // the search goes on as it would without
  }
}

ScanOutcome run_parallel_scan(const LineRecord* table, SolveState& state, std::vector<OpenCell>& list) {
  TrialPool::Impl& pool = *state.pool->impl;
  pool.start(state);
  ScanOutcome outcome;
  const int depth = state.current_level;

  // The scan taken from a lookahead is open already, on the lookahead's
  // state, which holds the same grid as `state`.
  Lookahead* taken = nullptr;
  if (depth == 0) std::swap(taken, pool.next_scan);
  ScanJob own_job;
  ScanJob& job = taken != nullptr ? *taken->job : own_job;
  if (taken == nullptr) {
    try {
      if (!prepare_job(pool, job, table, state, list)) return outcome;
      if (depth == 0) pool.current_top.store(job.id, std::memory_order_relaxed);
      pool.open(job);
    } catch (const std::bad_alloc&) {
      // Nothing of the scan has run yet: it runs on one thread instead.
      outcome.out_of_memory = true;
      return outcome;
    }
  } else {
    pool.current_top.store(job.id, std::memory_order_relaxed);
  }

  // The owner runs trials like any thread, its scan's or those nested in
  // them first, as they come in the one-thread order, and sleeps while there
  // are none, until the first trial not yet committed is done and is its to
  // commit, or every trial is committed. At depth 0 it prepares the next
  // scan once a winner waits for the trials before it.
  const bool looks_ahead = depth == 0 && !pool.lookahead_off;
  int32_t k = 0;
  for (;;) {
    pool.advance(job);
    k = job.committed.load(std::memory_order_seq_cst);
    if (k == job.count) break;
    TaskResult& head = job.results[static_cast<size_t>(k % job.widest)];
    // Another thread may commit trial k meanwhile, and the slot then takes
    // trial k + widest: a decided head counts only if k is still the first
    // trial not committed (a decided trial is the owner's to commit, so it
    // then stays in its slot).
    if (head.ready.load(std::memory_order_seq_cst) != 0 &&
        head.outcome.load(std::memory_order_relaxed) != TASK_UNDECIDED &&
        job.committed.load(std::memory_order_seq_cst) == k) {
      break;
    }
    if (state.ticket != nullptr && trial_cancelled(*state.ticket)) {
      job.cancel_from.store(0, std::memory_order_relaxed);
      pool.close(job);
      outcome.cancelled = true;
      return outcome;
    }
    if (looks_ahead) pool.look_ahead(table, job, list);
    // The owner keeps to its own scan's trials, and those nested in them,
    // so that it commits the winner as soon as the trials before it end.
    if (pool.work(state.pool_slot, depth, false, job.top_id)) continue;
    pool.idle_wait(
        state.pool_slot, depth,
        [&] {
          return job.committed.load(std::memory_order_seq_cst) != k ||
                 head.ready.load(std::memory_order_seq_cst) != 0 || (looks_ahead && pool.winner_to_prepare(job) >= 0);
        },
        job.top_id);
  }
  const int8_t decided = k < job.count
                             ? job.results[static_cast<size_t>(k % job.widest)].outcome.load(std::memory_order_relaxed)
                             : static_cast<int8_t>(TASK_UNDECIDED);
  if (decided == TASK_NO_MEMORY) job.cancel_from.store(k, std::memory_order_relaxed);
  pool.close(job);
  // The scan that follows this one's winner, when it was prepared for that
  // winner; every other one is dropped.
  Lookahead* next = nullptr;
  if (depth == 0) {
    if (taken != nullptr) taken->open = false;
    for (Lookahead& lookahead : pool.lookaheads) {
      if (lookahead.after_job != job.id) continue;
      if (decided == TASK_FIXED && lookahead.winner == k && lookahead.open) {
        next = &lookahead;
      } else {
        pool.drop(lookahead);
      }
    }
  }
  if (decided == TASK_DROPPED) {  // only when this state's own trial was cancelled
    outcome.cancelled = true;
    return outcome;
  }
  // The committed trials as the one-thread scan counts them: each its own
  // step, then its steps.
  state.step_count += job.committed_steps;
  state.level_stats[depth][1] += k;
  for (int level = 0; level <= MAX_LEVEL; ++level) {
    state.level_stats[level][0] += job.committed_stats[level][0];
    state.level_stats[level][1] += job.committed_stats[level][1];
  }
  for (int32_t i = 0; i < k; ++i) list[static_cast<size_t>(job.positions[static_cast<size_t>(i)])].tried = 1;
  pool.committed_at[state.level_limit][depth].fetch_add(k, std::memory_order_relaxed);
  if (decided == TASK_NO_MEMORY) {
    outcome.out_of_memory = true;
    return outcome;
  }
  if (decided == TASK_UNDECIDED) return outcome;  // the whole scan was undecided

  const TaskResult& result = job.results[static_cast<size_t>(k % job.widest)];
  state.step_count += 1 + result.steps;
  ++state.level_stats[depth][1];
  for (int level = 0; level <= MAX_LEVEL; ++level) {
    state.level_stats[level][0] += result.stats[level][0];
    state.level_stats[level][1] += result.stats[level][1];
  }
  pool.committed_at[state.level_limit][depth].fetch_add(1, std::memory_order_relaxed);
  pool.winners_at[state.level_limit][depth].fetch_add(1, std::memory_order_relaxed);
  take_line_statuses(state, result.statuses.data(), result.pending);
  if (result.outcome.load(std::memory_order_relaxed) == TASK_COMPLETE) {
    take_completed_grid(state, result.cells.data(), result.column_cells.data(), result.neighbours.data());
    outcome.complete = true;
    return outcome;
  }
  const int32_t cell = job.cells[static_cast<size_t>(k)];
  set_unknown_cell(state, cell, result.value);
  outcome.fixed = static_cast<int32_t>(job.positions[static_cast<size_t>(k)]);
  if (next != nullptr) {
    pool.next_scan = next;
    outcome.next_open = true;
  }
  return outcome;
}

void take_next_scan(SolveState& state, std::vector<OpenCell>& list) {
  TrialPool::Impl& pool = *state.pool->impl;
  Lookahead& next = *pool.next_scan;
  const SolveState& prepared = next.context->state;
  copy_grid(state, prepared);
  state.step_count += next.steps;
  for (int level = 0; level <= MAX_LEVEL; ++level) {
    state.level_stats[level][0] += next.stats[level][0];
    state.level_stats[level][1] += next.stats[level][1];
  }
  // The trials of the scan before, which read the solve's lines of depth 0,
  // have all ended.
  if (prepared.zero_lines != nullptr) {
    std::memcpy(state.zero_lines, prepared.zero_lines,
                static_cast<size_t>(state.width + state.height) * sizeof *state.zero_lines);
  }
  list.swap(next.storage.lists[0]);  // the lookahead fills its list afresh each time
  next.after_job = 0;                // open still, as the scan the search runs next
}

int trial_threads_for_run(bool* every_cpu) {
  if (const char* text = std::getenv("KEROL_THREADS"); text != nullptr && *text != '\0') {
    char* rest = nullptr;
    const long value = std::strtol(text, &rest, 10);
    if (*rest == '\0' && value >= 1) return value > 256 ? 256 : static_cast<int>(value);
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  if (every_cpu != nullptr) *every_cpu = true;
  return count >= 1 ? count : 1;
}

}  // namespace kerol
