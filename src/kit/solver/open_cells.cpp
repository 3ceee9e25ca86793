#include "kit/solver/open_cells.h"

#include <chrono>
#include <memory>

#include "kit/solver/propagate.h"
#include "kit/solver/sat_residue.h"

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

struct OpenSearch {
  LineLogic logic;
  const std::vector<uint8_t>& solution;
  const SolveLimits& limits;
  Clock::time_point deadline;
  bool has_deadline = false;
  bool stopped = false;
  std::vector<ResidueLine> lines;
  LineScratch scratch;
  // The SAT back end's encoding of the state line logic left, built when
  // first needed and told every cell settled since.
  std::unique_ptr<ResidueQuestions> questions;
  std::vector<std::pair<int32_t, uint64_t>> journal;

  OpenSearch(const SolverPuzzle& puzzle, const std::vector<uint8_t>& s, const SolveLimits& l)
      : logic(puzzle), solution(s), limits(l) {
    if (limits.timeout_seconds > 0) {
      has_deadline = true;
      deadline = Clock::now() +
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.timeout_seconds));
    }
    for (int32_t line = 0; line < logic.line_count(); ++line) {
      const bool row = logic.is_row(line);
      lines.push_back({logic.cell_of(line, 0), row ? 1 : logic.width(), logic.line_length(line), logic.clues(line),
                       logic.clue_count(line)});
    }
  }

  bool out_of_time() {
    if (limits.cancel && limits.cancel->load(std::memory_order_relaxed)) stopped = true;
    if (has_deadline && Clock::now() >= deadline) stopped = true;
    return stopped;
  }

  std::vector<int32_t> lines_of(int32_t cell) const {
    return {cell / logic.width(), logic.height() + cell % logic.width()};
  }

  uint64_t bit(int32_t cell) const { return uint64_t{1} << solution[static_cast<size_t>(cell)]; }

  // Fixes `cell` to its colour in the solution in `base` and spreads it.
  void settle(std::vector<uint64_t>& base, int32_t cell) {
    if (questions) questions->fix(cell, solution[static_cast<size_t>(cell)]);
    if (base[static_cast<size_t>(cell)] == bit(cell)) return;
    base[static_cast<size_t>(cell)] = bit(cell);
    logic.propagate(base, lines_of(cell));
  }

  // Marks the cells where `other` differs from the solution. Returns how
  // many were new.
  void mark(const std::vector<uint64_t>& other, std::vector<uint8_t>& open) {
    for (size_t i = 0; i < other.size(); ++i) {
      if (other[i] != (uint64_t{1} << solution[i])) open[i] = 1;
    }
  }

  // The open cells among `candidates` for the constraints in `base` (a
  // line-logic fixed point that the solution satisfies); `base` gains every
  // cell found determined. False when the time ran out.
  bool open_among(std::vector<uint64_t>& base, const std::vector<uint8_t>& candidates, std::vector<uint8_t>& open) {
    open.assign(base.size(), 0);
    for (size_t i = 0; i < base.size(); ++i) {
      const int32_t cell = static_cast<int32_t>(i);
      if (!candidates[i] || open[i] || one_colour(base[i])) continue;
      if (out_of_time()) return false;
      // Line logic first: it refutes most other colours of a determined
      // cell at once. The trial is taken back through its journal.
      journal.clear();
      journal.emplace_back(cell, base[i]);
      base[i] &= ~bit(cell);
      const bool consistent = logic.propagate(base, lines_of(cell), 0, &journal);
      for (size_t k = journal.size(); k-- > 0;) base[static_cast<size_t>(journal[k].first)] = journal[k].second;
      if (!consistent) {
        settle(base, cell);
        continue;
      }
      if (!questions) {
        questions = std::make_unique<ResidueQuestions>(lines, base, logic.colour_count(), scratch,
                                                       [this] { return out_of_time(); });
      }
      const int found = questions->differing(cell, solution[i]);
      if (found < 0) return false;
      if (found > 0) {
        mark(questions->solution(), open);
      } else {
        settle(base, cell);
      }
    }
    return true;
  }
};

}  // namespace

OpenCells find_open_cells(const SolverPuzzle& puzzle, const std::vector<uint8_t>& solution, const SolveLimits& limits,
                          bool want_hints) {
  OpenSearch s(puzzle, solution, limits);
  OpenCells result;
  const size_t cells = static_cast<size_t>(puzzle.width) * puzzle.height;
  std::vector<uint64_t> base(cells, s.logic.all_colours());
  if (!s.logic.propagate(base)) return result;  // no solution: nothing is open, and `solution` is none
  const std::vector<uint8_t> everywhere(cells, 1);
  if (!s.open_among(base, everywhere, result.open)) return result;
  result.complete = true;
  for (uint8_t o : result.open) result.open_count += o;
  if (!want_hints || result.open_count == 0) {
    result.hints_complete = true;
    return result;
  }
  std::vector<uint8_t> open = result.open;
  while (static_cast<int32_t>(result.hints.size()) < MAX_HINTS) {
    // The open cell whose colour settles the most cells by line logic.
    int32_t best = -1;
    int64_t best_settled = -1;
    for (size_t i = 0; i < cells; ++i) {
      if (!open[i] || one_colour(base[i])) continue;
      if (s.out_of_time()) return result;
      std::vector<uint64_t> trial = base;
      trial[i] = s.bit(static_cast<int32_t>(i));
      s.logic.propagate(trial, s.lines_of(static_cast<int32_t>(i)));
      int64_t settled = 0;
      for (size_t k = 0; k < cells; ++k) settled += one_colour(trial[k]) && !one_colour(base[k]) ? 1 : 0;
      if (settled > best_settled) {
        best_settled = settled;
        best = static_cast<int32_t>(i);
      }
    }
    if (best < 0) break;
    result.hints.push_back(best);
    s.settle(base, best);
    std::vector<uint8_t> still;
    if (!s.open_among(base, open, still)) return result;
    open = std::move(still);
    bool any = false;
    for (uint8_t o : open) any = any || o;
    if (!any) {
      result.hints_complete = true;
      break;
    }
  }
  return result;
}

}  // namespace kit
