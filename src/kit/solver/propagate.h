// Line logic on its own, for the tools that reason about a puzzle step by
// step (open cells, explanations, ratings): each line of the puzzle solved
// exactly against the cells' possible colours until nothing changes.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/solver/line_dp.h"
#include "kit/solver/line_memo.h"
#include "kit/solver/solver.h"

namespace kit {

class LineLogic {
 public:
  explicit LineLogic(const SolverPuzzle& puzzle);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t line_count() const { return width_ + height_; }
  // Lines 0 .. height-1 are the rows, then the columns.
  bool is_row(int32_t line) const { return line < height_; }
  int32_t line_length(int32_t line) const { return is_row(line) ? width_ : height_; }
  // Grid index of the line's k-th cell.
  int32_t cell_of(int32_t line, int32_t k) const {
    return is_row(line) ? line * width_ + k : k * width_ + (line - height_);
  }
  const LineClue* clues(int32_t line) const { return clues_.data() + clue_begin_[line]; }
  int32_t clue_count(int32_t line) const { return clue_begin_[line + 1] - clue_begin_[line]; }
  // Every colour, the state of a cell nothing is known of.
  uint64_t all_colours() const { return all_; }
  int32_t colour_count() const { return colours_; }

  // One line solved against `cells`: `out` gets the colours each of its
  // cells can still take (the earliest and latest start of each clue are in
  // scratch().earliest_fit and latest_fit). False when the line has no
  // arrangement left.
  bool solve(int32_t line, const std::vector<uint64_t>& cells, std::vector<uint64_t>& out);
  const LineScratch& scratch() const { return scratch_; }
  // The same colours without the clue spans, leaving a settled start and
  // end out of the work.
  bool solve_middle(int32_t line, const std::vector<uint64_t>& cells, std::vector<uint64_t>& out);

  // Solves the lines of `queue` (all lines when empty), and every line a
  // change touches, until nothing changes. False on a contradiction; then
  // failed_line() is the line that had no arrangement. `budget`, when
  // positive, is the most line solves spent; false with failed_line() -1
  // when it runs out. `journal`, when given, gets each changed cell with its
  // colours before the change, so that the caller can take them back.
  bool propagate(std::vector<uint64_t>& cells, std::vector<int32_t> queue = {}, int64_t budget = 0,
                 std::vector<std::pair<int32_t, uint64_t>>* journal = nullptr);
  int32_t failed_line() const { return failed_line_; }
  int64_t solves() const { return solves_; }

 private:
  int32_t width_;
  int32_t height_;
  int32_t colours_;
  uint64_t all_;
  std::vector<LineClue> clues_;
  std::vector<int32_t> clue_begin_;  // line-count + 1 entries
  LineScratch scratch_;
  LineMemo memo_;  // propagation comes back to the same line states probe after probe
  std::vector<uint64_t> gathered_;
  std::vector<uint64_t> narrowed_;
  std::vector<uint8_t> queued_;
  int32_t failed_line_ = -1;
  int64_t solves_ = 0;
};

}  // namespace kit
