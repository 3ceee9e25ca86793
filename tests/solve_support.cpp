/*
 * Turns puzzle text into a solved outcome without starting another process. Text is read through
 * an in-memory stream into a line table, checked and ordered, and the result can then be solved
 * repeatedly. Each solve builds its own state and collects the answer and messages in two memory
 * streams, so calls share only the prepared puzzle, which they take as const.
 */
#include "solve_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>

#include "puzzle/line_prep.h"
#include "puzzle/puzzle_reader.h"
#include "support.h"

using namespace kerol;

namespace kerol_test {

namespace {

// A memory stream and the text it collected.
struct TextSink {
  char* data = nullptr;
  size_t size = 0;
  // Declared after data and size because its initializer hands their addresses to the stream,
  // which must still find them there when it closes.
  std::FILE* file = open_memstream(&data, &size);
  std::string take() {
    // Closing flushes the stream and settles data and size, so it has to precede the copy; the
    // buffer is then ours to free.
    std::fclose(file);
    std::string text(data, size);
    std::free(data);
    return text;
  }
};

}  // namespace

PreparedPuzzle prepare_puzzle_text(const std::string& text, const std::string& name) {
  PreparedPuzzle puzzle;
  puzzle.name = name;
  std::string buffer = text;
  std::FILE* input = fmemopen(buffer.data(), buffer.size(), "rb");
  if (input == nullptr) throw std::runtime_error("cannot open " + name);
  int32_t counts[2] = {0, 0};
  const int read = read_puzzle(input, puzzle.table.data(), counts, puzzle.color_names, silent_sink());
  std::fclose(input);
  if (read != 0) throw std::runtime_error("cannot read " + name);
  PuzzleLayout& layout = puzzle.layout;
  layout.width = static_cast<int16_t>(counts[ORIENT_COLUMN]);
  layout.height = static_cast<int16_t>(counts[ORIENT_ROW]);
  layout.total_cells = counts[0] * counts[1];
  if (check_color_totals(puzzle.table.data(), layout, silent_sink()) != 0 ||
      prepare_lines(puzzle.table.data(), layout, silent_sink()) != 0) {
    throw std::runtime_error("bad puzzle " + name);
  }
  order_lines(puzzle.table.data(), layout);
  return puzzle;
}

PreparedPuzzle prepare_puzzle_file(const std::string& relative) {
  return prepare_puzzle_text(read_file(source_path(relative)), relative);
}

std::string mask_time(const std::string& text) {
  // For example, "===== time 0:01.25=====" becomes "===== time =====".
  static const std::regex time_line("===== time [0-9:.]+=====");
  return std::regex_replace(text, time_line, "===== time =====");
}

void expect_same_outcome(const SolveOutcome& got, const SolveOutcome& expected) {
  EXPECT_EQ(got.status, expected.status);
  EXPECT_EQ(got.out, expected.out);
  EXPECT_EQ(got.messages, expected.messages);
  EXPECT_EQ(got.level_stats, expected.level_stats);
  EXPECT_EQ(got.step_count, expected.step_count);
  EXPECT_EQ(got.known_cells, expected.known_cells);
}

SolveOutcome solve_prepared(const PreparedPuzzle& puzzle, uint32_t option_flags, int32_t level,
                            const SearchThreads& threads) {
  SolveState state{};
  static_cast<PuzzleLayout&>(state) = puzzle.layout;
  // Must follow the layout assignment, which overwrites this pointer along with the other layout
  // fields.
  state.color_names = &puzzle.color_names;
  TextSink out, messages;
  SolveOptions options;
  options.level = level;
  options.option_flags = option_flags;
  options.messages = messages.file;
  options.threads = threads;
  SolveOutcome outcome;
  outcome.status = solve_and_print(puzzle.table.data(), state, options, out.file);
  outcome.out = mask_time(out.take());
  outcome.messages = messages.take();
  outcome.step_count = state.step_count;
  outcome.known_cells = state.known_cells;
  // Flattens the pairs in order: {1, 2}, {3, 4} becomes 1, 2, 3, 4.
  for (const auto& counts : state.level_stats)
    outcome.level_stats.insert(outcome.level_stats.end(), counts, counts + 2);
  return outcome;
}

}  // namespace kerol_test
