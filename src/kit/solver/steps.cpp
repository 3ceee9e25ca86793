#include "kit/solver/steps.h"

#include <algorithm>
#include <bit>
#include <chrono>

#include "kit/solver/propagate.h"

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;
using Journal = std::vector<std::pair<int32_t, uint64_t>>;

struct Stepper {
  const SolverPuzzle& puzzle;
  const StepLimits& limits;
  LineLogic logic;
  std::vector<uint64_t> cells;
  // Per line: cells a solve would settle and narrow, valid until a cell of
  // the line changes.
  std::vector<int32_t> settles;
  std::vector<int32_t> narrows;
  std::vector<uint8_t> fresh;
  std::vector<uint64_t> out;
  int32_t probe_cursor = 0;
  Clock::time_point deadline;
  bool has_deadline = false;
  bool out_of_time = false;
  Steps result;

  Stepper(const SolverPuzzle& p, const StepLimits& l) : puzzle(p), limits(l), logic(p) {
    const size_t count = static_cast<size_t>(p.width) * p.height;
    cells.assign(count, logic.all_colours());
    settles.assign(static_cast<size_t>(logic.line_count()), 0);
    narrows.assign(static_cast<size_t>(logic.line_count()), 0);
    fresh.assign(static_cast<size_t>(logic.line_count()), 0);
    if (l.timeout_seconds > 0) {
      has_deadline = true;
      deadline =
          Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(l.timeout_seconds));
    }
  }

  bool time_up() {
    if (limits.cancel && limits.cancel->load(std::memory_order_relaxed)) out_of_time = true;
    if (has_deadline && Clock::now() >= deadline) out_of_time = true;
    return out_of_time;
  }

  int32_t row_of(int32_t cell) const { return cell / puzzle.width; }
  int32_t column_of(int32_t cell) const { return puzzle.height + cell % puzzle.width; }

  void set_cell(int32_t cell, uint64_t colours) {
    cells[static_cast<size_t>(cell)] = colours;
    fresh[static_cast<size_t>(row_of(cell))] = 0;
    fresh[static_cast<size_t>(column_of(cell))] = 0;
  }

  // Brings the cached counts of `line` up to date. False when the line has
  // no arrangement left (the clues contradict each other).
  bool look_at(int32_t line) {
    if (fresh[static_cast<size_t>(line)]) return true;
    if (!logic.solve_middle(line, cells, out)) return false;
    int32_t settle = 0, narrow = 0;
    for (int32_t k = 0; k < logic.line_length(line); ++k) {
      const uint64_t before = cells[static_cast<size_t>(logic.cell_of(line, k))];
      if (out[static_cast<size_t>(k)] == before) continue;
      if (one_colour(out[static_cast<size_t>(k)])) {
        ++settle;
      } else {
        ++narrow;
      }
    }
    settles[static_cast<size_t>(line)] = settle;
    narrows[static_cast<size_t>(line)] = narrow;
    fresh[static_cast<size_t>(line)] = 1;
    return true;
  }

  void record(Step& step, int32_t cell, uint64_t after) {
    if (one_colour(after)) {
      step.settled.emplace_back(cell, std::countr_zero(after));
    } else {
      step.narrowed.emplace_back(cell, after);
    }
  }

  // The line step that settles the most cells (else narrows the most), or
  // false when no line changes anything. Sets result.contradiction when a
  // line has no arrangement.
  //
  // With `consistent` (the puzzle is known to have a solution, so no line
  // runs out of arrangements), the lines whose counts are known are looked
  // at first, and a line whose open cells are too few to beat the best so
  // far is not solved: the line chosen is the same, the first of the most.
  bool line_step(bool consistent) {
    int32_t best = -1;
    int64_t best_score = 0;
    auto score_of = [&](int32_t line) {
      return int64_t{settles[static_cast<size_t>(line)]} * 65536 + narrows[static_cast<size_t>(line)];
    };
    if (consistent) {
      for (int32_t line = 0; line < logic.line_count(); ++line) {
        if (fresh[static_cast<size_t>(line)] && score_of(line) > best_score) {
          best_score = score_of(line);
          best = line;
        }
      }
    }
    for (int32_t line = 0; line < logic.line_count(); ++line) {
      if (consistent) {
        if (fresh[static_cast<size_t>(line)]) continue;
        // A line settles at most its open cells, and then narrows none.
        int64_t open = 0;
        for (int32_t k = 0; k < logic.line_length(line); ++k) {
          open += one_colour(cells[static_cast<size_t>(logic.cell_of(line, k))]) ? 0 : 1;
        }
        if (open * 65536 < best_score) continue;
      }
      if (!look_at(line)) {
        result.contradiction = true;
        return false;
      }
      const int64_t score = score_of(line);
      if (score > best_score || (score == best_score && score > 0 && line < best)) {
        best_score = score;
        best = line;
      }
    }
    if (best < 0) return false;
    logic.solve(best, cells, out);
    Step step;
    step.kind = StepKind::line;
    step.line = best;
    for (int32_t j = 0; j < logic.clue_count(best); ++j) {
      step.clue_spans.emplace_back(logic.scratch().earliest_fit[static_cast<size_t>(j)],
                                   logic.scratch().latest_fit[static_cast<size_t>(j)]);
    }
    const std::vector<uint64_t> after = out;
    for (int32_t k = 0; k < logic.line_length(best); ++k) {
      const int32_t cell = logic.cell_of(best, k);
      if (after[static_cast<size_t>(k)] == cells[static_cast<size_t>(cell)]) continue;
      set_cell(cell, after[static_cast<size_t>(k)]);
      record(step, cell, after[static_cast<size_t>(k)]);
    }
    sort_cells(step);
    result.steps.push_back(std::move(step));
    ++result.line_steps;
    return true;
  }

  static void sort_cells(Step& step) {
    std::sort(step.settled.begin(), step.settled.end());
    std::sort(step.narrowed.begin(), step.narrowed.end());
  }

  void undo(Journal& journal, size_t mark) {
    while (journal.size() > mark) {
      cells[static_cast<size_t>(journal.back().first)] = journal.back().second;
      journal.pop_back();
    }
  }

  // Whether `colour` in `cell` leads to a contradiction by line logic, with
  // one-cell probes on top when `depth` is 2. The cells are as before
  // afterwards; `failed` gets the line that ran out of room.
  bool refuted(int32_t cell, int32_t colour, int depth, int32_t& failed) {
    Journal journal;
    journal.emplace_back(cell, cells[static_cast<size_t>(cell)]);
    cells[static_cast<size_t>(cell)] = uint64_t{1} << colour;
    bool contradiction = !logic.propagate(cells, {row_of(cell), column_of(cell)}, 0, &journal);
    failed = logic.failed_line();
    if (!contradiction && depth >= 2) contradiction = inner_probes(journal, failed);
    undo(journal, 0);
    return contradiction;
  }

  // One-cell probes on the present (assumed) state until none refutes
  // anything; narrowings go into `journal`. True on a contradiction.
  bool inner_probes(Journal& journal, int32_t& failed) {
    for (bool changed = true; changed;) {
      changed = false;
      for (int32_t cell = 0; cell < static_cast<int32_t>(cells.size()); ++cell) {
        const uint64_t colours = cells[static_cast<size_t>(cell)];
        if (one_colour(colours)) continue;
        if (time_up()) return false;
        for (uint64_t rest = colours; rest != 0; rest &= rest - 1) {
          const int32_t colour = std::countr_zero(rest);
          const size_t mark = journal.size();
          journal.emplace_back(cell, cells[static_cast<size_t>(cell)]);
          cells[static_cast<size_t>(cell)] = uint64_t{1} << colour;
          const bool bad = !logic.propagate(cells, {row_of(cell), column_of(cell)}, 0, &journal);
          undo(journal, mark);
          if (!bad) continue;
          journal.emplace_back(cell, cells[static_cast<size_t>(cell)]);
          cells[static_cast<size_t>(cell)] &= ~(uint64_t{1} << colour);
          if (!logic.propagate(cells, {row_of(cell), column_of(cell)}, 0, &journal)) {
            failed = logic.failed_line();
            return true;
          }
          changed = true;
          break;
        }
      }
    }
    return false;
  }

  // The first probe, from the cursor on, that line logic (with probes of
  // depth - 1 on top) refutes; false when none does.
  bool probe_step(int depth) {
    const int32_t count = static_cast<int32_t>(cells.size());
    for (int32_t n = 0; n < count; ++n) {
      const int32_t cell = (probe_cursor + n) % count;
      const uint64_t colours = cells[static_cast<size_t>(cell)];
      if (one_colour(colours)) continue;
      if (time_up()) return false;
      for (uint64_t rest = colours; rest != 0; rest &= rest - 1) {
        const int32_t colour = std::countr_zero(rest);
        int32_t failed = -1;
        if (!refuted(cell, colour, depth, failed)) continue;
        Step step;
        step.kind = StepKind::probe;
        step.line = failed;
        step.probe_cell = cell;
        step.probe_colour = colour;
        step.probe_depth = depth;
        const uint64_t after = colours & ~(uint64_t{1} << colour);
        set_cell(cell, after);
        record(step, cell, after);
        result.steps.push_back(std::move(step));
        (depth == 1 ? result.probe1_steps : result.probe2_steps) += 1;
        probe_cursor = cell;
        return true;
      }
    }
    return false;
  }

  bool complete() const {
    for (uint64_t c : cells) {
      if (!one_colour(c)) return false;
    }
    return true;
  }

  bool at_step_limit() const {
    return limits.max_steps > 0 && static_cast<int64_t>(result.steps.size()) >= limits.max_steps;
  }
};

}  // namespace

Steps solve_by_steps(const SolverPuzzle& puzzle, const StepLimits& limits, const std::vector<uint8_t>& solution) {
  Stepper s(puzzle, limits);
  for (;;) {
    if (s.complete()) return std::move(s.result);
    if (s.at_step_limit()) {
      s.result.stopped = true;
      return std::move(s.result);
    }
    if (s.line_step(!solution.empty())) continue;
    if (s.result.contradiction) {
      s.result.steps.clear();
      return std::move(s.result);
    }
    bool probed = false;
    for (int depth = 1; depth <= limits.probe_depth && !probed && !s.time_up(); ++depth) probed = s.probe_step(depth);
    if (probed) continue;
    break;
  }
  // No step a person can take (or no time left for finding one): the rest
  // of a solution, by the complete solver.
  std::vector<uint8_t> grid = solution;
  bool several = false;
  if (grid.empty()) {
    SolveLimits solve;
    solve.cancel = limits.cancel;
    // The search gets the time the steps left, and at least a second more.
    if (s.has_deadline) {
      solve.timeout_seconds = std::max(1.0, std::chrono::duration<double>(s.deadline - Clock::now()).count());
    }
    const SolveResult solved = solve_puzzle(puzzle, solve);
    if (solved.grids.empty()) {
      s.result.contradiction = solved.verdict == Verdict::none;
      s.result.timed_out = !s.result.contradiction;
      if (s.result.contradiction) s.result.steps.clear();
      return std::move(s.result);
    }
    grid = solved.grids[0];
    several = solved.solutions > 1;
    s.result.unsettled = solved.verdict == Verdict::timeout;
  }
  s.result.timed_out = s.out_of_time;
  s.result.several = several;
  Step step;
  step.kind = StepKind::search;
  for (size_t i = 0; i < s.cells.size(); ++i) {
    if (!one_colour(s.cells[i])) step.settled.emplace_back(static_cast<int32_t>(i), grid[i]);
  }
  s.result.steps.push_back(std::move(step));
  s.result.search_steps = 1;
  return std::move(s.result);
}

}  // namespace kit
