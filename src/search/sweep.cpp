#include "search/sweep.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "line/line_cache.h"
#include "line/line_solver.h"
#include "puzzle/run_options.h"
#include "search/trial_pool.h"

namespace kerol {

namespace {

// Failing stage by deduction result r, at entry -r - 1: "前詰め" (packed to
// the front), "後詰め" (packed to the back), "プログラム" (program).
constexpr const char* STAGE_NAMES[3] = {
    "\x91\x4F\x8B\x6C\x82\xDF",
    "\x8C\xE3\x8B\x6C\x82\xDF",
    "\x83\x76\x83\x8D\x83\x4F\x83\x89\x83\x80",
};
// "data format error: %sで矛盾発生\n" (a contradiction arose in %s)
constexpr const char* MSG_CONTRADICTION = "data format error: %s\x82\xC5\x96\xB5\x8F\x82\x94\xAD\x90\xB6\n";

void trace_step(const LineRecord& line, const SolveState& state) {
  char comb[64];
  format_exponent3(comb, sizeof comb, line.combinations);
  std::fprintf(message_stream(state), "[step %" PRId64 "] LV%d %s %d-%d hit=%d/%d comb=%s\n", state.step_count,
               state.current_level, "duplex", line.orientation, line.index, state.known_cells, state.total_cells, comb);
}

// A sweep in a trial copy of a parallel scan looks at every eighth step
// (a step count with these bits clear) whether the trial is still wanted: a
// trial past a scan's winner is thrown away, and the scan's owner waits for
// it to stop.
constexpr int64_t CANCEL_CHECK_MASK = 7;

}  // namespace

int format_exponent3(char* buffer, int size, double value) {
  char plain[64];
  std::snprintf(plain, sizeof plain, "%3.3e", value);
  // The C library writes at least two exponent digits; widen to three.
  char* e = std::strchr(plain, 'e');
  if (e != nullptr && (e[1] == '+' || e[1] == '-') && std::strlen(e + 2) == 2) {
    return std::snprintf(buffer, static_cast<size_t>(size), "%.*s%c0%s", static_cast<int>(e - plain + 1), plain, e[1],
                         e + 2);
  }
  return std::snprintf(buffer, static_cast<size_t>(size), "%s", plain);
}

int sweep_lines(const LineRecord* table, SolveState& state) {
  const int lines = state.width + state.height;
  const bool trace = traces_steps(state);
  const bool prefetch =
      state.current_level > 0 && state.memo != nullptr && std::max(state.width, state.height) > LINE_CACHE_NEAR_LENGTH;
  for (;;) {
    const int position = first_pending_line(state, lines);
    if (position < 0) return 0;
    if (state.ticket != nullptr && (state.step_count & CANCEL_CHECK_MASK) == 0 && trial_cancelled(*state.ticket)) {
      return -1;
    }
    ++state.step_count;
    if (trace) trace_step(table[position], state);
    ++state.level_stats[state.current_level][0];
    const int32_t journal_before = state.journal.journal_top;
    const int result = deduce_line(table, position, state);
    if (result == DEDUCE_OK) {
      if (prefetch &&
          (table[position].orientation == ORIENT_ROW ? state.height : state.width) > LINE_CACHE_NEAR_LENGTH) {
        prefetch_crossing_memo(table[position], state, journal_before);
      }
      continue;
    }
    if (state.current_level == 0 && state.message_out != nullptr) {
      const LineRecord& line = table[position];
      std::FILE* out = message_stream(state);
      std::fprintf(out, MSG_CONTRADICTION, STAGE_NAMES[-result - 1]);
      std::fprintf(out, "[step %" PRId64 "] %s%d hit=%d/%d\n", state.step_count, ORIENTATION_NAMES[line.orientation],
                   line.index + 1, state.known_cells, state.total_cells);
    }
    return -1;
  }
}

}  // namespace kerol
