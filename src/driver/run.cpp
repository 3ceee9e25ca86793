#include "driver/run.h"

#include <cstring>
#include <memory>
#include <new>

#include "driver/options.h"
#include "line/line_cache.h"
#include "output/output.h"
#include "puzzle/line_prep.h"
#include "puzzle/puzzle_reader.h"
#include "search/sweep.h"
#include "search/trial.h"
#include "search/trial_pool.h"
#include "solve/solve_grids.h"

namespace {

// The end of a run that failed after the first sweep: under -v the report and
// the picture as far as it got.
int fail_after_sweep(SolveState& state, std::FILE* out) {
  if ((state.option_flags & OPT_VERBOSE) != 0) print_answer(state, out);
  return 1;
}

int solve(const LineRecord* table, SolveState& state, int32_t levels, std::FILE* out, SolveGrids& grids,
          const SearchThreads& threading) {
  grids.attach(state);
  choose_line_keys(state, table);
  const int lines = state.width + state.height;
  sync_pending_lines(state, lines);

  state.current_level = 0;
  if (sweep_lines(table, state) != 0) return fail_after_sweep(state, out);
  if (state.known_cells == state.total_cells) {
    print_answer(state, out);
    return 0;
  }
  grids.attach_journal(state);
  const LineCachePtr memo = make_line_cache();
  SearchStorage search;
  state.memo = memo.get();
  state.search = &search;
  // Trials on several threads give the same bytes; a trace is written as
  // the steps are taken, so it keeps to one thread. No thread starts before
  // the search has run a while.
  bool every_cpu = false;
  const int threads = (state.option_flags & OPT_TRACE) != 0 ? 1
                      : threading.count > 0                  ? threading.count
                                                             : trial_threads_for_run(&every_cpu);
  std::unique_ptr<TrialPool> pool;
  if (threads > 1) {
    pool = std::make_unique<TrialPool>(threads, memo.get(), threading.start_after_steps, threading.join_ns);
    pool->limit_private_states(threading.private_state_limit);
    pool->share_cpus(every_cpu);
  }
  state.pool = pool.get();
  state.pool_slot = 0;

  int status = -1;
  for (int32_t limit = 1; limit <= levels && status < 0; ++limit) {
    state.level_limit = limit;
    state.current_level = 0;
    if (search_cells(table, state) != 0) {
      status = fail_after_sweep(state, out);
    } else if (state.known_cells == state.total_cells) {
      print_answer(state, out);
      status = 0;
    }
  }
  if (status < 0) {
    std::fputs("no answer\n", message_stream(state));
    status = fail_after_sweep(state, out);
  }
  state.memo = nullptr;
  state.search = nullptr;
  state.pool = nullptr;
  return status;
}

}  // namespace

int solve_puzzle(const LineRecord* table, SolveState& state, int32_t levels, std::FILE* out,
                 const SearchThreads& threads) {
  SolveGrids grids;
  int status;
  try {
    status = solve(table, state, levels, out, grids, threads);
  } catch (const std::bad_alloc&) {
    std::fputs("memory allocation error\n", message_stream(state));
    status = 2;
  }
  state.memo = nullptr;
  state.search = nullptr;
  state.pool = nullptr;
  SolveGrids::detach(state);
  return status;
}

void reset_run_state() {
  reset_puzzle_model();
  option_flags = 0;
  search_level = 1;
}

int run_puzzle(std::FILE* input, const char* name, SolveState& state) {
  int32_t line_counts[2] = {0, 0};
  const int read_result = read_puzzle(input, line_table, line_counts);
  std::fclose(input);  // standard input too
  // An input whose reading fails (a directory, a closed standard input) is
  // one that cannot be opened; it must not pass as a short puzzle.
  if (read_result == READ_STREAM_ERROR) {
    std::fprintf(stderr, "open error[%s]\n", name);
    return 2;
  }
  if (read_result != 0) return 2;

  state.total_cells = line_counts[ORIENT_ROW] * line_counts[ORIENT_COLUMN];
  state.width = static_cast<int16_t>(line_counts[ORIENT_COLUMN]);
  state.height = static_cast<int16_t>(line_counts[ORIENT_ROW]);
  state.option_flags = option_flags;
  state.start_time = current_time();

  if (check_color_totals(line_table, state) != 0) return 2;
  if (prepare_lines(line_table, state) != 0) return 2;
  order_lines(line_table, state);
  return solve_puzzle(line_table, state, search_level, stdout);
}

int run_kerol(int argc, char** argv, SolveState& state) {
  const char* file_name = nullptr;
  if (const int status = parse_command_line(argc, argv, &file_name); status != 0) return status;
  if (file_name == nullptr) {
    print_usage();
    return 2;
  }
  std::FILE* input = std::strcmp(file_name, "-") == 0 ? stdin : std::fopen(file_name, "rb");
  if (input == nullptr) {
    std::fprintf(stderr, "open error[%s]\n", file_name);
    return 2;
  }
  return run_puzzle(input, file_name, state);
}
