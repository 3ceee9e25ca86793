// libFuzzer target: the whole run (reading, checks, preparation, sweep,
// trial passes, answer) on arbitrary bytes as the puzzle file.
//
// Byte 0 chooses the options, the rest is the file:
//   bits 0-1  level: 0, 1, 2 (3 also gives 1, the default)
//   bit 2     -v
//   bits 3-4  rendering: plain, -t, -h, -t -h
//   bits 5-6  both set: -p (trace lines)
//   bit 7     -n
// Trial search is exponential by nature, so pictures larger than
// TRIAL_SIDE_LIMIT in either direction run with level 0 (line logic only).
// The answer goes to /dev/null; run with -close_fd_mask=2 to silence the
// messages as well (sanitizer reports still come through).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "driver/options.h"
#include "driver/run.h"
#include "puzzle/puzzle_model.h"
#include "puzzle/puzzle_reader.h"
#include "puzzle/run_options.h"

using namespace kerol;

namespace {

constexpr int TRIAL_SIDE_LIMIT = 12;

struct Options {
  uint32_t flags;
  int32_t level;
};

Options decode_options(uint8_t selector) {
  Options options{0, 0};
  const int level = selector & 3;
  options.level = level == 3 ? 1 : level;
  if ((selector & 0x04) != 0) options.flags |= OPT_VERBOSE;
  switch ((selector >> 3) & 3) {
    case 1: options.flags |= OPT_WIDE_TEXT; break;
    case 2: options.flags |= OPT_HTML; break;
    case 3: options.flags |= OPT_WIDE_TEXT | OPT_HTML; break;
    default: break;
  }
  if ((selector & 0x60) == 0x60) options.flags |= OPT_TRACE;
  if ((selector & 0x80) != 0) options.flags |= OPT_NO_ANSWER;
  return options;
}

// Whether the reader takes the file and finds at most TRIAL_SIDE_LIMIT rows
// and columns.
bool small_enough_for_trials(const uint8_t* data, size_t size) {
  std::FILE* input = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (input == nullptr) return false;
  const std::unique_ptr<KerolRun> run(new KerolRun{});
  int32_t line_counts[2] = {0, 0};
  const int result = read_puzzle(input, run->table, line_counts, run->color_names, silent_sink());
  std::fclose(input);
  return result == 0 && line_counts[ORIENT_ROW] <= TRIAL_SIDE_LIMIT && line_counts[ORIENT_COLUMN] <= TRIAL_SIDE_LIMIT;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Options options = decode_options(data[0]);
  ++data;
  --size;
  if (options.level > 0 && !small_enough_for_trials(data, size)) options.level = 0;

  std::FILE* input = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (input == nullptr) return 0;
  reset_run_state();
  option_flags = options.flags;
  search_level = options.level;
  const std::unique_ptr<KerolRun> run(new KerolRun{});
  run_puzzle(input, "fuzz", *run);  // closes the input
  std::fflush(stdout);
  return 0;
}
