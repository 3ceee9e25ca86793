/*
 * Prints the statistics report: picture size, step counts by level and kind, their sum, and the
 * solving time. print_report takes that time from the two stamps in the state and has
 * format_elapsed turn it into text, so end_time must be set beforehand.
 */
#include <algorithm>
#include <cinttypes>

#include "output/output.h"
#include "puzzle/run_options.h"

namespace kerol {

void format_elapsed(char* buffer, int size, const TimeStamp& start, const TimeStamp& end) {
  if (size <= 0) return;
  // Widened to 64 bits first, because the difference of two 32-bit values can overflow.
  int64_t seconds = int64_t{end.seconds} - start.seconds;
  int milliseconds;
  // Borrows a second when the milliseconds run backwards: 10.900 to 12.100 gives 100 + 1000 - 900
  // = 200 ms and 2 - 1 = 1 s.
  if (end.milliseconds < start.milliseconds) {
    milliseconds = end.milliseconds + 1000 - start.milliseconds;
    --seconds;
  } else {
    milliseconds = end.milliseconds - start.milliseconds;
  }
  if (seconds < 0) {  // the wall clock was set back during the run
    seconds = 0;
    milliseconds = 0;
  }
  // Shown as a time of day: whole days are dropped.
  const int hours = static_cast<int>(seconds / 3600 % 24);
  // 3725 seconds give hour 1, minute 62 % 60 = 2 and second 5.
  const int minutes = static_cast<int>(seconds / 60 % 60);
  std::snprintf(buffer, static_cast<size_t>(size), "%02d:%02d:%02d.%03d", hours, minutes,
                static_cast<int>(seconds % 60), milliseconds);
}

void print_report(const SolveState& state, std::FILE* out) {
  static const char* const counter_names[2] = {"duplex", "2Dhypo"};
  const char* line_end = (state.option_flags & OPT_HTML) ? "<br>\n" : "\n";

  std::fprintf(out, "===== answer (%d x %d) =====%s", state.width, state.height, line_end);
  std::fprintf(out, "===== steps =====%s", line_end);
  int64_t total = 0;
  // A negative limit still prints LV0; one above MAX_LEVEL stops there.
  const int last_level = std::clamp<int>(state.level_limit, 0, MAX_LEVEL);
  for (int level = 0; level <= last_level; ++level) {
    std::fprintf(out, "LV%d: ", level);
    for (int kind = 0; kind < 2; ++kind) {
      const int64_t count = state.level_stats[level][kind];
      std::fprintf(out, "%s=%" PRId64 " ", counter_names[kind], count);
      total += count;
    }
    std::fputs(line_end, out);
  }
  std::fprintf(out, "allsteps=%" PRId64 "%s", total, line_end);

  char elapsed[32];
  format_elapsed(elapsed, static_cast<int>(sizeof elapsed), state.start_time, state.end_time);
  std::fprintf(out, "===== time %s=====%s", elapsed, line_end);
}

}  // namespace kerol
