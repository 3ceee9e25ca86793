#include "driver/run.h"

#include <cstring>
#include <new>
#include <vector>

#include "driver/options.h"
#include "line/line_cache.h"
#include "output/output.h"
#include "puzzle/line_prep.h"
#include "puzzle/puzzle_reader.h"
#include "search/journal.h"
#include "search/sweep.h"
#include "search/trial.h"

namespace {

SolveState solve_state;

// The grids of one run; released when the run returns.
struct RunStorage {
  std::vector<int8_t> cells;
  std::vector<int8_t> column_cells;  // column-major mirror for the line solver
  std::vector<uint8_t> neighbour_counts;
  std::vector<int32_t> journal_cells;
};

void create_grids(SolveState& state, RunStorage& storage) {
  const int width = state.width;
  const int height = state.height;
  // Eight bytes beyond the last cell let the line solver read whole words.
  storage.cells.assign(static_cast<size_t>(state.total_cells) + 8, CELL_UNKNOWN);
  storage.column_cells.assign(static_cast<size_t>(state.total_cells) + 8, CELL_UNKNOWN);
  storage.neighbour_counts.assign(static_cast<size_t>((width + 2) * (height + 2)), 0);
  state.cells = storage.cells.data();
  state.neighbour_counts = storage.neighbour_counts.data();
  attach_grid_mirror(state, storage.column_cells.data());
  // Every side on the picture's edge counts as a known neighbour: the top
  // row, the bottom row, the left column, the right column, in that order.
  auto entry = [&](int x, int y) -> uint8_t& { return state.neighbour_counts[(x + 1) + (y + 1) * (width + 2)]; };
  for (int x = 0; x < width; ++x) ++entry(x, 0);
  for (int x = 0; x < width; ++x) ++entry(x, height - 1);
  for (int y = 0; y < height; ++y) ++entry(0, y);
  for (int y = 0; y < height; ++y) ++entry(width - 1, y);
}

// The end of a run that failed after the first sweep: under -v the report and
// the picture as far as it got.
int fail_after_sweep(SolveState& state) {
  if ((option_flags & OPT_VERBOSE) != 0) print_answer(state);
  return 1;
}

int solve(SolveState& state, RunStorage& storage) {
  create_grids(state, storage);
  const int lines = state.width + state.height;
  sync_pending_lines(line_table, lines);

  current_level = 0;
  if (sweep_lines(line_table, state) != 0) return fail_after_sweep(state);
  if (state.known_cells == state.total_cells) {
    print_answer(state);
    return 0;
  }
  storage.journal_cells.assign(static_cast<size_t>(state.total_cells - state.known_cells), 0);
  journal.journal_cells = storage.journal_cells.data();

  for (int32_t limit = 1; limit <= search_level; ++limit) {
    level_limit = limit;
    current_level = 0;
    if (search_cells(line_table, state) != 0) return fail_after_sweep(state);
    if (state.known_cells == state.total_cells) {
      print_answer(state);
      return 0;
    }
  }
  std::fputs("no answer\n", stderr);
  return fail_after_sweep(state);
}

}  // namespace

const SolveState& last_run_state() { return solve_state; }

void reset_run_state() {
  reset_puzzle_model();
  std::memset(&solve_state, 0, sizeof solve_state);
  std::memset(&journal, 0, sizeof journal);
  option_flags = 0;
  search_level = 1;
  current_level = 0;
  level_limit = 0;
}

int run_puzzle(std::FILE* input, const char* name) {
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

  SolveState& state = solve_state;
  state.total_cells = line_counts[ORIENT_ROW] * line_counts[ORIENT_COLUMN];
  state.width = static_cast<int16_t>(line_counts[ORIENT_COLUMN]);
  state.height = static_cast<int16_t>(line_counts[ORIENT_ROW]);
  state.start_time = current_time();

  if (check_color_totals(line_table, state) != 0) return 2;
  if (prepare_lines(line_table, state) != 0) return 2;
  order_lines(line_table, state);

  RunStorage storage;
  int status;
  line_cache_enable(true);
  try {
    status = solve(state, storage);
  } catch (const std::bad_alloc&) {
    std::fputs("memory allocation error\n", stderr);
    status = 2;
  }
  line_cache_enable(false);
  release_search_storage();
  attach_grid_mirror(state, nullptr);
  state.cells = nullptr;
  state.neighbour_counts = nullptr;
  journal.journal_cells = nullptr;
  return status;
}

int run_kerol(int argc, char** argv) {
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
  return run_puzzle(input, file_name);
}
