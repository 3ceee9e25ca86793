/*
 * Carries a run from the arguments to its exit status in phases that share one KerolRun: read the
 * table, check the colour totals, prepare the lines, order them, then search and print. Each phase
 * works on what the one before left in the table and state, so their order matters. A rejection in
 * a phase before the search ends the run with status 2.
 */
#include "driver/run.h"

#include <cstring>

#include "driver/options.h"
#include "output/output.h"
#include "puzzle/line_prep.h"
#include "puzzle/puzzle_reader.h"

namespace kerol {

namespace {

void put_message(const char* text, std::FILE* messages) {
  if (messages != nullptr) std::fputs(text, messages);
}

}  // namespace

int solve_and_print(const LineRecord* table, SolveState& state, const SolveOptions& options, std::FILE* out) {
  SolveGrids grids;
  const SolveStatus status = solve_to_level(table, state, options, grids);
  int exit_status = 1;
  switch (status) {
    case SolveStatus::SOLVED:
      print_answer(state, out);
      exit_status = 0;
      break;
    // Only an unfinished search gets a message here; a contradiction enters below it, and both
    // keep exit status 1.
    case SolveStatus::UNFINISHED: put_message("no answer\n", options.messages); [[fallthrough]];
    case SolveStatus::CONTRADICTION:
      // Under -v the report and the picture as far as it got.
      if ((options.option_flags & OPT_VERBOSE) != 0) print_answer(state, out);
      break;
    case SolveStatus::OUT_OF_MEMORY:
      put_message("memory allocation error\n", options.messages);
      exit_status = 2;
      break;
  }
  // The grids end with this call while the state belongs to the caller, so every case breaks to
  // this point instead of returning early.
  SolveGrids::detach(state);
  return exit_status;
}

// Parsing only adds letter bits to the flags, so without this the options of one run would carry
// over into the next.
void reset_run_state() {
  option_flags = 0;
  search_level = 1;
}

int run_puzzle(std::FILE* input, const char* name, KerolRun& run, const SearchThreads& threads) {
  int32_t line_counts[2] = {0, 0};
  MessageSink& sink = standard_error_sink();
  const int read_result = read_puzzle(input, run.table, line_counts, run.color_names, sink);
  std::fclose(input);  // standard input too
  // An input whose reading fails (a directory, a closed standard input) is
  // one that cannot be opened; it must not pass as a short puzzle.
  if (read_result == READ_STREAM_ERROR) {
    std::fprintf(stderr, "open error[%s]\n", name);
    return 2;
  }
  if (read_result != 0) return 2;

  SolveState& state = run.state;
  // The number of column clues is the width and of row clues the height: 30 rows and 20 columns
  // give 600 cells, width 20, height 30.
  state.total_cells = line_counts[ORIENT_ROW] * line_counts[ORIENT_COLUMN];
  state.width = static_cast<int16_t>(line_counts[ORIENT_COLUMN]);
  state.height = static_cast<int16_t>(line_counts[ORIENT_ROW]);
  state.color_names = &run.color_names;
  state.start_time = current_time();

  if (check_color_totals(run.table, state, sink) != 0) return 2;
  if (prepare_lines(run.table, state, sink) != 0) return 2;
  order_lines(run.table, state);
  SolveOptions options;
  options.level = search_level;
  options.option_flags = option_flags;
  options.messages = stderr;
  options.threads = threads;
  return solve_and_print(run.table, state, options, stdout);
}

int run_kerol(int argc, char** argv, KerolRun& run) {
  const char* file_name = nullptr;
  if (const int status = parse_command_line(argc, argv, &file_name); status != 0) return status;
  if (file_name == nullptr) {
    print_usage();
    return 2;
  }
  // An empty name is not nullptr, so it gets past the usage check and ends as an open error.
  std::FILE* input = std::strcmp(file_name, "-") == 0 ? stdin : std::fopen(file_name, "rb");
  if (input == nullptr) {
    std::fprintf(stderr, "open error[%s]\n", file_name);
    return 2;
  }
  return run_puzzle(input, file_name, run);
}

}  // namespace kerol
