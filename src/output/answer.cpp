#include <chrono>

#include "output/glyphs.h"
#include "output/output.h"
#include "puzzle/run_options.h"

namespace kerol {

TimeStamp current_time() {
  using namespace std::chrono;
  const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  int64_t seconds = ms / 1000;
  int64_t rest = ms % 1000;
  if (rest < 0) {  // a clock before the epoch: keep the milliseconds 0 to 999
    rest += 1000;
    --seconds;
  }
  return TimeStamp{static_cast<int32_t>(seconds), static_cast<uint16_t>(rest)};
}

void print_answer(SolveState& state, std::FILE* out) {
  // The solving time ends here, before any option is looked at.
  state.end_time = current_time();

  if (state.option_flags & OPT_NO_ANSWER) return;
  if (state.option_flags & OPT_VERBOSE) print_report(state, out);
  if (state.option_flags & OPT_WIDE_TEXT) {  // -t wins over -h
    print_wide_text(state, out);
    return;
  }
  if (state.option_flags & OPT_HTML) {
    print_html(state, out);
    return;
  }

  // Plain rendering: one byte per cell, one text line per row, no frame; an
  // empty line after the picture.
  for (int y = 0; y < state.height; ++y) {
    const int8_t* row = state.cells + y * state.width;
    for (int x = 0; x < state.width; ++x) std::putc(ascii_glyphs[row[x]], out);
    std::putc('\n', out);
  }
  std::putc('\n', out);
}

}  // namespace kerol
