/*
 * Narrows a grid's possible colours by solving its rows and columns one at a time. The constructor
 * flattens all clues into one array, rows first, and propagate works through a queue in which a
 * changed cell calls up the line crossing it. The solving methods share the gathering buffer, the
 * scratch and the solve counter, so one object serves one call at a time.
 */
#include "kit/solver/propagate.h"

#include <deque>

namespace kit {

// With 3 colours the mask is (1 << 4) - 1 = 15, background bit included. From 63 colours on the
// shift would reach the word's width, which is undefined, so all bits are set directly.
LineLogic::LineLogic(const SolverPuzzle& puzzle)
    : width_(puzzle.width),
      height_(puzzle.height),
      colours_(puzzle.colours),
      all_(puzzle.colours >= 63 ? ~uint64_t{0} : (uint64_t{1} << (puzzle.colours + 1)) - 1) {
  clue_begin_.push_back(0);
  auto add = [&](const std::vector<SolverRun>& runs) {
    std::vector<int32_t> colours, lengths;
    for (const SolverRun& run : runs) {
      colours.push_back(run.colour);
      lengths.push_back(run.length);
    }
    for (const LineClue& clue : line_clues(colours.data(), lengths.data(), static_cast<int32_t>(runs.size()))) {
      clues_.push_back(clue);
    }
    clue_begin_.push_back(static_cast<int32_t>(clues_.size()));
  };
  for (const auto& row : puzzle.rows) add(row);
  for (const auto& column : puzzle.columns) add(column);
  queued_.assign(static_cast<size_t>(line_count()), 0);
}

// Goes past the memo on purpose: a remembered answer would leave another line's clue spans in the
// scratch.
bool LineLogic::solve(int32_t line, const std::vector<uint64_t>& cells, std::vector<uint64_t>& out) {
  const int32_t n = line_length(line);
  gathered_.resize(static_cast<size_t>(n));
  out.resize(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) gathered_[static_cast<size_t>(k)] = cells[static_cast<size_t>(cell_of(line, k))];
  ++solves_;
  return solve_line(scratch_, clues(line), clue_count(line), gathered_.data(), n, out.data());
}

bool LineLogic::solve_middle(int32_t line, const std::vector<uint64_t>& cells, std::vector<uint64_t>& out) {
  const int32_t n = line_length(line);
  gathered_.resize(static_cast<size_t>(n));
  out.resize(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) gathered_[static_cast<size_t>(k)] = cells[static_cast<size_t>(cell_of(line, k))];
  ++solves_;
  return solve_line_middle(scratch_, clues(line), clue_count(line), gathered_.data(), n, out.data());
}

bool LineLogic::propagate(std::vector<uint64_t>& cells, std::vector<int32_t> queue, int64_t budget,
                          std::vector<std::pair<int32_t, uint64_t>>* journal) {
  failed_line_ = -1;
  std::deque<int32_t> pending;
  if (queue.empty()) {
    for (int32_t line = 0; line < line_count(); ++line) queue.push_back(line);
  }
  for (int32_t line : queue) {
    if (!queued_[static_cast<size_t>(line)]) {
      queued_[static_cast<size_t>(line)] = 1;
      pending.push_back(line);
    }
  }
  // The counter runs on across calls, so the limit is set relative to it. Answers from the memo
  // count as solves too.
  const int64_t end = budget > 0 ? solves_ + budget : INT64_MAX;
  bool ok = true;
  while (!pending.empty()) {
    const int32_t line = pending.front();
    pending.pop_front();
    // Cleared before the solve, so that a later change in a crossing line can queue this one
    // again.
    queued_[static_cast<size_t>(line)] = 0;
    if (solves_ >= end) {
      ok = false;
      break;
    }
    const int32_t n = line_length(line);
    gathered_.resize(static_cast<size_t>(n));
    narrowed_.resize(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) gathered_[static_cast<size_t>(k)] = cells[static_cast<size_t>(cell_of(line, k))];
    ++solves_;
    if (!solve_line_remembered(&memo_, scratch_, line, clues(line), clue_count(line), gathered_.data(), n,
                               narrowed_.data())) {
      failed_line_ = line;
      ok = false;
      break;
    }
    for (int32_t k = 0; k < line_length(line); ++k) {
      const size_t cell = static_cast<size_t>(cell_of(line, k));
      if (narrowed_[static_cast<size_t>(k)] == cells[cell]) continue;
      // A cell can be recorded twice, once from its row and once from its column, so undoing must
      // run from the last entry back.
      if (journal != nullptr) journal->emplace_back(static_cast<int32_t>(cell), cells[cell]);
      cells[cell] = narrowed_[static_cast<size_t>(k)];
      const int32_t y = static_cast<int32_t>(cell) / width_;
      const int32_t cross = is_row(line) ? height_ + static_cast<int32_t>(cell) % width_ : y;
      if (!queued_[static_cast<size_t>(cross)]) {
        queued_[static_cast<size_t>(cross)] = 1;
        pending.push_back(cross);
      }
    }
  }
  // An early exit leaves lines waiting. A flag left set would make the next call skip that line.
  for (int32_t line : pending) queued_[static_cast<size_t>(line)] = 0;
  return ok;
}

}  // namespace kit
