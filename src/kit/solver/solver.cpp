#include "kit/solver/solver.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <string>

#include "kit/solver/count.h"
#include "kit/solver/line_dp.h"
#include "kit/solver/line_memo.h"
#include "kit/solver/sat_residue.h"

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

// The automatic method hands at most this many open cells to the SAT back end.
// Beyond it the encoding grows to millions of variables while such loose
// puzzles tend to have many solutions, which a plain search meets sooner.
constexpr int32_t SAT_OPEN_CELL_LIMIT = 20000;

// The automatic method probes the open cells once before handing them to
// the SAT back end when there are at most this many.
constexpr int32_t ROOT_PROBE_LIMIT = 4000;
// and spends at most this many line solves per line of the puzzle on it.
constexpr int64_t ROOT_PROBE_SOLVES_PER_LINE = 40;

// Line solves between two looks at the clock and the cancel flag.
constexpr int32_t CLOCK_INTERVAL = 256;

// One row or column: where its cells lie in the grid and where its clues lie
// in the clue table. Rows are lines 0 .. height-1, columns height .. height+width-1.
struct SolverLine {
  int32_t first;   // grid index of its first cell
  int32_t stride;  // grid distance between neighbouring cells
  int32_t length;
  int32_t clue_begin;  // index into Solver::clues
  int32_t clue_count;
};

// A branch point of the search: the cell decided there and the colours not
// yet tried.
struct Branch {
  size_t trail_mark;  // trail length before the decision
  int32_t cell;
  uint64_t untried;
};

// Everything one solve changes.
struct Solver {
  const SolverPuzzle& puzzle;
  const SolveLimits& limits;
  int32_t width;
  int32_t height;
  std::vector<SolverLine> lines;
  std::vector<LineClue> clues;

  std::vector<uint64_t> cells;                      // possible colours per cell, (x, y) at x + y * width
  int32_t open_cells = 0;                           // cells with two or more possible colours
  std::vector<std::pair<int32_t, uint64_t>> trail;  // cell and its colours before a change

  std::vector<int32_t> queue;   // lines to solve again, a ring of line-count entries
  std::vector<uint8_t> queued;  // per line: in the queue
  size_t queue_head = 0;
  size_t queue_size = 0;

  LineScratch scratch;
  std::vector<uint64_t> gathered;  // the cells of the line being solved
  std::vector<uint64_t> narrowed;  // what the line solver left of them
  LineMemo memo;
  bool use_memo = false;  // off during the first propagation, where no state repeats

  // Probing bookkeeping, per cell.
  std::vector<uint32_t> probe_seen;        // number of the last probe that changed the cell
  std::vector<uint32_t> group_seen;        // number of the last probed cell whose probes changed it
  std::vector<int32_t> change_count;       // probes of the current group that changed it
  std::vector<uint64_t> union_after;       // union of its colours after those probes
  std::vector<int32_t> first_probe_cells;  // cells the first surviving probe of a cell changed
  uint32_t probe_number = 0;
  uint32_t group_number = 0;

  Clock::time_point started;
  Clock::time_point deadline;
  bool has_deadline = false;
  bool stopped = false;     // out of time, or cancelled
  int32_t until_clock = 1;  // line solves until the next look; the first look is at once

  SolveResult result;
  int64_t probe_budget_end = INT64_MAX;  // probing gives up once line_solves passes this

  Solver(const SolverPuzzle& p, const SolveLimits& l) : puzzle(p), limits(l), width(p.width), height(p.height) {}
};

int32_t row_of(const Solver& s, int32_t cell) { return cell / s.width; }
int32_t column_line_of(const Solver& s, int32_t cell) { return s.height + cell % s.width; }

void queue_line(Solver& s, int32_t line) {
  if (s.queued[line]) return;
  s.queued[line] = 1;
  size_t at = s.queue_head + s.queue_size;
  if (at >= s.queue.size()) at -= s.queue.size();
  s.queue[at] = line;
  ++s.queue_size;
}

void clear_queue(Solver& s) {
  while (s.queue_size > 0) {
    s.queued[s.queue[s.queue_head]] = 0;
    s.queue_head = s.queue_head + 1 == s.queue.size() ? 0 : s.queue_head + 1;
    --s.queue_size;
  }
}

// Narrows a cell to `colours` (a non-empty subset of what it holds), keeping
// the old value on the trail, and queues its lines except `source`.
void narrow_cell(Solver& s, int32_t cell, uint64_t colours, int32_t source) {
  const uint64_t old = s.cells[cell];
  s.trail.emplace_back(cell, old);
  s.cells[cell] = colours;
  if (one_colour(colours)) --s.open_cells;
  const int32_t row = row_of(s, cell);
  const int32_t column = column_line_of(s, cell);
  if (row != source) queue_line(s, row);
  if (column != source) queue_line(s, column);
}

void undo_trail_to(Solver& s, size_t mark) {
  while (s.trail.size() > mark) {
    const auto [cell, old] = s.trail.back();
    s.trail.pop_back();
    if (one_colour(s.cells[cell])) ++s.open_cells;
    s.cells[cell] = old;
  }
}

bool time_is_up(Solver& s) {
  if (--s.until_clock > 0) return s.stopped;
  s.until_clock = CLOCK_INTERVAL;
  if (s.limits.cancel && s.limits.cancel->load(std::memory_order_relaxed)) s.stopped = true;
  if (s.has_deadline && Clock::now() >= s.deadline) s.stopped = true;
  return s.stopped;
}

// Solves one line against the grid and narrows its cells. False when the line
// has no arrangement left.
bool solve_one_line(Solver& s, int32_t index) {
  const SolverLine& line = s.lines[index];
  const int32_t n = line.length;
  uint64_t* cur = s.gathered.data();
  bool settled = true;
  for (int32_t i = 0, at = line.first; i < n; ++i, at += line.stride) {
    cur[i] = s.cells[at];
    settled = settled && one_colour(cur[i]);
  }
  ++s.result.line_solves;
  // A settled line has nothing left to narrow, only its runs to compare.
  if (settled) return settled_line_fits(s.clues.data() + line.clue_begin, line.clue_count, cur, n);
  uint64_t* out = s.narrowed.data();
  if (!solve_line_remembered(s.use_memo ? &s.memo : nullptr, s.scratch, index, s.clues.data() + line.clue_begin,
                             line.clue_count, cur, n, out)) {
    return false;
  }
  for (int32_t i = 0, at = line.first; i < n; ++i, at += line.stride) {
    if (out[i] != cur[i]) narrow_cell(s, at, out[i], index);
  }
  return true;
}

// Solves queued lines until none is left. False on a contradiction (or when
// the time ran out); the queue is empty afterwards either way.
bool solve_queued_lines(Solver& s) {
  while (s.queue_size > 0) {
    const int32_t index = s.queue[s.queue_head];
    s.queue_head = s.queue_head + 1 == s.queue.size() ? 0 : s.queue_head + 1;
    --s.queue_size;
    s.queued[index] = 0;
    if (time_is_up(s) || !solve_one_line(s, index)) {
      clear_queue(s);
      return false;
    }
  }
  return true;
}

// Fixes a cell to one colour as a decision or a probe, then propagates.
bool assign_and_propagate(Solver& s, int32_t cell, uint64_t colour) {
  narrow_cell(s, cell, colour, -1);
  return solve_queued_lines(s);
}

void record_solution(Solver& s, const std::vector<uint64_t>& cells) {
  ++s.result.solutions;
  const bool passed_on = static_cast<bool>(s.limits.on_solution);
  if (passed_on ? s.result.solutions > s.limits.keep_solutions
                : static_cast<int64_t>(s.result.grids.size()) >= s.limits.keep_solutions) {
    return;
  }
  std::vector<uint8_t> grid(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) grid[i] = static_cast<uint8_t>(std::countr_zero(cells[i]));
  if (passed_on) s.limits.on_solution(grid);
  if (!passed_on || s.result.grids.size() < 2) s.result.grids.push_back(std::move(grid));
}

// What probing found out at a node: whether the node is still consistent and
// which open cell to branch on.
struct ProbeOutcome {
  bool consistent;
  int32_t branch_cell;  // -1 when probing could not rank the cells
};

// Probes every colour of every open cell: a colour whose assumption leads to
// a contradiction is removed, and a cell that every surviving assumption
// narrows the same way is narrowed to the union of the results. Repeats until
// a whole pass changes nothing, then picks the cell whose weakest assumption
// settles the most cells.
ProbeOutcome probe_node(Solver& s) {
  const int32_t cell_count = static_cast<int32_t>(s.cells.size());
  for (;;) {
    bool changed = false;
    int64_t best_score = -1;
    int32_t best_cell = -1;
    for (int32_t cell = 0; cell < cell_count; ++cell) {
      const uint64_t colours = s.cells[cell];
      if (one_colour(colours)) continue;
      if (s.result.line_solves > s.probe_budget_end) return {true, -1};
      ++s.group_number;
      s.first_probe_cells.clear();
      uint64_t failed = 0;
      int32_t survivors = 0;
      int64_t weakest = INT64_MAX;
      int64_t total = 0;
      for (uint64_t rest = colours; rest != 0; rest &= rest - 1) {
        const uint64_t colour = rest & (~rest + 1);
        const size_t mark = s.trail.size();
        ++s.result.probes;
        const bool ok = assign_and_propagate(s, cell, colour);
        if (s.stopped) {
          undo_trail_to(s, mark);
          return {false, -1};
        }
        if (ok) {
          ++survivors;
          ++s.probe_number;
          int64_t settled = 0;
          for (size_t t = mark; t < s.trail.size(); ++t) {
            const int32_t touched = s.trail[t].first;
            if (s.probe_seen[touched] == s.probe_number) continue;
            s.probe_seen[touched] = s.probe_number;
            ++settled;
            if (survivors == 1) s.first_probe_cells.push_back(touched);
            if (s.group_seen[touched] != s.group_number) {
              s.group_seen[touched] = s.group_number;
              s.change_count[touched] = 0;
              s.union_after[touched] = 0;
            }
            ++s.change_count[touched];
            s.union_after[touched] |= s.cells[touched];
          }
          weakest = std::min(weakest, settled);
          total += settled;
        } else {
          failed |= colour;
        }
        undo_trail_to(s, mark);
      }
      if (failed == colours) return {false, -1};
      if (failed != 0) {
        if (!assign_and_propagate(s, cell, colours & ~failed)) return {false, -1};
        changed = true;
        if (s.open_cells == 0) return {true, -1};
        continue;
      }
      // Narrowings common to every assumption hold whatever the cell is. A
      // cell changed by every probe was changed by the first one.
      bool merged = false;
      for (int32_t other : s.first_probe_cells) {
        if (other == cell || s.change_count[other] != survivors) continue;
        const uint64_t joined = s.union_after[other] & s.cells[other];
        if (joined != s.cells[other]) {
          narrow_cell(s, other, joined, -1);
          merged = true;
        }
      }
      if (merged) {
        if (!solve_queued_lines(s)) return {false, -1};
        changed = true;
        if (s.open_cells == 0) return {true, -1};
        continue;
      }
      const int64_t score = weakest * 4096 + std::min<int64_t>(total, 4095);
      if (score > best_score) {
        best_score = score;
        best_cell = cell;
      }
    }
    if (!changed) return {true, best_cell};
  }
}

int32_t first_open_cell(const Solver& s) {
  for (size_t i = 0; i < s.cells.size(); ++i) {
    if (!one_colour(s.cells[i])) return static_cast<int32_t>(i);
  }
  return -1;
}

// Whether solving a line of a one-colour puzzle while all its cells are open
// would settle nothing: every run is at most as long as the slack, so no
// run's leftmost and rightmost places overlap and every cell can be either.
// Such a line is first solved once a crossing line changes one of its cells.
bool settles_nothing_when_open(const Solver& s, const SolverLine& line) {
  if (s.puzzle.colours != 1 || line.clue_count == 0) return false;
  int64_t packed = 0;
  int32_t longest = 0;
  for (int32_t j = 0; j < line.clue_count; ++j) {
    const LineClue& clue = s.clues[line.clue_begin + j];
    packed += clue.length + clue.gap;
    longest = std::max(longest, clue.length);
  }
  return longest <= line.length - packed;
}

void set_up_solver(Solver& s) {
  const SolverPuzzle& p = s.puzzle;
  const int32_t line_count = p.height + p.width;
  s.lines.resize(line_count);
  auto add_line = [&](int32_t index, const std::vector<SolverRun>& runs, int32_t first, int32_t stride,
                      int32_t length) {
    SolverLine& line = s.lines[index];
    line.first = first;
    line.stride = stride;
    line.length = length;
    line.clue_begin = static_cast<int32_t>(s.clues.size());
    line.clue_count = static_cast<int32_t>(runs.size());
    for (size_t j = 0; j < runs.size(); ++j) {
      const bool same_next = j + 1 < runs.size() && runs[j + 1].colour == runs[j].colour;
      s.clues.push_back({runs[j].colour, runs[j].length, same_next ? 1 : 0});
    }
  };
  for (int32_t y = 0; y < p.height; ++y) add_line(y, p.rows[y], y * p.width, 1, p.width);
  for (int32_t x = 0; x < p.width; ++x) add_line(p.height + x, p.columns[x], x, p.width, p.height);

  const size_t cell_count = static_cast<size_t>(p.width) * p.height;
  const uint64_t all = p.colours >= 63 ? ~uint64_t{0} : (uint64_t{1} << (p.colours + 1)) - 1;
  s.cells.assign(cell_count, all);
  s.open_cells = static_cast<int32_t>(cell_count);
  s.queue.assign(line_count, 0);
  s.queued.assign(line_count, 0);
  const int32_t longest = std::max(p.width, p.height);
  s.gathered.assign(longest, 0);
  s.narrowed.assign(longest, 0);
  s.probe_seen.assign(cell_count, 0);
  s.group_seen.assign(cell_count, 0);
  s.change_count.assign(cell_count, 0);
  s.union_after.assign(cell_count, 0);
  for (int32_t line = 0; line < line_count; ++line) {
    if (!settles_nothing_when_open(s, s.lines[line])) queue_line(s, line);
  }
}

// Depth-first search from a propagated, consistent, open state. Stops at the
// solution limit or when time runs out.
void search(Solver& s) {
  const int64_t wanted = std::max<int64_t>(s.limits.max_solutions, 2);
  std::vector<Branch> stack;
  bool consistent = true;  // the state just reached propagated without contradiction
  for (;;) {
    if (consistent) {
      if (s.open_cells == 0) {
        record_solution(s, s.cells);
        if (s.result.solutions >= wanted) return;
      } else {
        int32_t cell = -1;
        if (s.limits.method == SearchMethod::probing) {
          const size_t mark = s.trail.size();
          const ProbeOutcome probe = probe_node(s);
          if (s.stopped) return;
          if (!probe.consistent) {
            undo_trail_to(s, mark);
            consistent = false;
            continue;
          }
          if (s.open_cells == 0) continue;  // probing finished the picture
          cell = probe.branch_cell;
        }
        if (cell < 0) cell = first_open_cell(s);
        stack.push_back({s.trail.size(), cell, s.cells[cell]});
      }
    }
    // Take the next untried colour of the deepest open branch point.
    for (;;) {
      if (stack.empty()) {
        s.result.complete = true;
        return;
      }
      Branch& top = stack.back();
      undo_trail_to(s, top.trail_mark);
      if (top.untried == 0) {
        stack.pop_back();
        continue;
      }
      const uint64_t colour = top.untried & (~top.untried + 1);
      top.untried &= top.untried - 1;
      ++s.result.nodes;
      consistent = assign_and_propagate(s, top.cell, colour);
      if (s.stopped) return;
      break;
    }
  }
}

// Hands the open part of a propagated state to the SAT back end and collects
// solutions until the limit.
void search_with_sat(Solver& s) {
  const int64_t wanted = std::max<int64_t>(s.limits.max_solutions, 2);
  std::vector<ResidueLine> lines;
  lines.reserve(s.lines.size());
  for (const SolverLine& line : s.lines) {
    lines.push_back({line.first, line.stride, line.length, s.clues.data() + line.clue_begin, line.clue_count});
  }
  ResidueCallbacks callbacks;
  callbacks.should_stop = [&s] {
    s.until_clock = 1;
    return time_is_up(s);
  };
  callbacks.on_solution = [&s, wanted](const std::vector<uint64_t>& solution) {
    record_solution(s, solution);
    return s.result.solutions < wanted;
  };
  const ResidueOutcome outcome = search_residue(lines, s.cells, s.puzzle.colours, s.scratch, callbacks);
  s.result.conflicts += outcome.conflicts;
  s.result.complete = outcome.complete;
  if (!outcome.complete && s.result.solutions < wanted) s.stopped = true;
}

}  // namespace

const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::line: return "line";
    case Verdict::unique: return "unique";
    case Verdict::multiple: return "multiple";
    case Verdict::none: return "none";
    case Verdict::timeout: return "timeout";
  }
  return "timeout";
}

std::string solver_puzzle_problem(const SolverPuzzle& puzzle) {
  if (puzzle.width < 1 || puzzle.height < 1) return "the picture has no cells";
  if (puzzle.colours < 1 || puzzle.colours > SOLVER_MAX_COLOURS) {
    return "the puzzle uses " + std::to_string(puzzle.colours) + " colours; at most " +
           std::to_string(SOLVER_MAX_COLOURS) + " are supported";
  }
  if (static_cast<int64_t>(puzzle.rows.size()) != puzzle.height ||
      static_cast<int64_t>(puzzle.columns.size()) != puzzle.width) {
    return "the clue lists do not match the size";
  }
  for (const auto* lines : {&puzzle.rows, &puzzle.columns}) {
    for (const auto& runs : *lines) {
      for (const SolverRun& run : runs) {
        if (run.colour < 1 || run.colour > puzzle.colours) return "a clue has a colour out of range";
        if (run.length < 1) return "a clue has a length below 1";
      }
    }
  }
  return "";
}

namespace {

// Decides the puzzle and lists its first solutions, up to the limit.
SolveResult list_solutions(const SolverPuzzle& puzzle, const SolveLimits& limits) {
  Solver s(puzzle, limits);
  s.started = Clock::now();
  if (limits.timeout_seconds > 0) {
    s.has_deadline = true;
    s.deadline =
        s.started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.timeout_seconds));
  }
  set_up_solver(s);
  const bool consistent = solve_queued_lines(s);
  if (s.stopped) {
    s.result.verdict = Verdict::timeout;
  } else if (!consistent) {
    s.result.verdict = Verdict::none;
    s.result.complete = true;
  } else if (s.open_cells == 0) {
    record_solution(s, s.cells);
    s.result.verdict = Verdict::line;
    s.result.complete = true;
  } else {
    s.use_memo = true;
    const bool use_sat = limits.method == SearchMethod::sat ||
                         (limits.method == SearchMethod::automatic && s.open_cells <= SAT_OPEN_CELL_LIMIT);
    if (use_sat && s.open_cells <= ROOT_PROBE_LIMIT) {
      // Probing often settles a small residue outright, far cheaper than
      // building a SAT instance; what it leaves goes to the SAT back end.
      s.probe_budget_end = s.result.line_solves + ROOT_PROBE_SOLVES_PER_LINE * static_cast<int64_t>(s.lines.size());
      const ProbeOutcome probe = probe_node(s);
      if (!s.stopped && !probe.consistent) {
        s.result.complete = true;
      } else if (!s.stopped && s.open_cells == 0) {
        record_solution(s, s.cells);
        s.result.complete = true;
      } else if (!s.stopped) {
        search_with_sat(s);
      }
    } else if (use_sat) {
      search_with_sat(s);
    } else {
      search(s);
    }
    if (s.result.solutions >= 2) {
      s.result.verdict = Verdict::multiple;
    } else if (s.stopped) {
      s.result.verdict = Verdict::timeout;
    } else {
      s.result.verdict = s.result.solutions == 1 ? Verdict::unique : Verdict::none;
    }
  }
  s.result.seconds = std::chrono::duration<double>(Clock::now() - s.started).count();
  return std::move(s.result);
}

}  // namespace

SolveResult solve_puzzle(const SolverPuzzle& puzzle, const SolveLimits& limits) {
  const auto started = Clock::now();
  const int64_t max = limits.max_solutions;
  if (max > 0 && max <= 2) {
    SolveResult result = list_solutions(puzzle, limits);
    result.count = static_cast<uint64_t>(result.solutions);
    return result;
  }
  // The kept solutions are listed; the rest, if any, are counted.
  SolveLimits listing = limits;
  listing.max_solutions = std::max<int64_t>(2, max == 0 ? limits.keep_solutions : std::min(max, limits.keep_solutions));
  SolveResult result = list_solutions(puzzle, listing);
  result.count = static_cast<uint64_t>(result.solutions);
  if (result.verdict == Verdict::multiple && !result.complete) {
    CountLimits counting;
    counting.enough = static_cast<uint64_t>(max);
    counting.cancel = limits.cancel;
    counting.progress = limits.progress;
    if (limits.timeout_seconds > 0) {
      counting.has_deadline = true;
      counting.deadline =
          started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.timeout_seconds));
    }
    const CountOutcome counted = count_solutions(puzzle, counting);
    result.nodes += counted.nodes;
    result.line_solves += counted.line_solves;
    result.complete = counted.complete;
    if (counted.solutions > result.count) result.count = counted.solutions;
    if (max > 0 && result.count > BigCount(static_cast<uint64_t>(max))) {
      result.count = static_cast<uint64_t>(max);
      result.complete = false;
    }
    result.solutions = static_cast<int64_t>(std::min<uint64_t>(result.count.saturated(), INT64_MAX));
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  }
  return result;
}

}  // namespace kit
