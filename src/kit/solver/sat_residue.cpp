#include "kit/solver/sat_residue.h"

#include <cadical.hpp>

#include <bit>
#include <climits>

namespace kit {

// Encoding. Cell i gets one variable per colour c >= 1 it may still take,
// "cell i is c"; the background is "none of them". A settled cell's
// variables are constants. Clue j of a line gets order variables
// started[j][p], "the run starts at p or before", for p between the clue's
// earliest and latest fitting start (below: false, from the latest on: true),
// and cover variables, "the run covers cell i" = started[j][i] and not
// started[j][i - len]. Clauses: started is monotone in p; clue j+1 started
// by q implies clue j started by q - len_j - gap_j; a cell is colour c exactly
// when some clue of colour c covers it. The run order forbids overlaps, so the
// one-colour-per-cell condition follows from the lines.

namespace {

class StopCheck : public CaDiCaL::Terminator {
 public:
  explicit StopCheck(const std::function<bool()>& check) : check_(check) {}
  bool terminate() override { return check_ && check_(); }

 private:
  const std::function<bool()>& check_;
};

class ConflictCount : public CaDiCaL::Learner {
 public:
  bool learning(int) override {
    ++conflicts;
    return false;
  }
  void learn(int) override {}
  int64_t conflicts = 0;
};

// Literals TRUE and FALSE stand for constants; clauses are folded around
// them, so that the many settled cells and fixed run positions add nothing.
constexpr int TRUE = INT_MAX;
constexpr int FALSE = -INT_MAX;

struct Encoder {
  CaDiCaL::Solver& sat;
  int next_var = 1;
  std::vector<int> pending;  // the clause being built
  bool satisfied = false;

  int fresh() { return next_var++; }
  void add(int lit) {
    if (lit == TRUE) satisfied = true;
    if (lit != FALSE && lit != TRUE) pending.push_back(lit);
  }
  void end() {
    if (!satisfied) {
      for (int lit : pending) sat.add(lit);
      sat.add(0);  // an empty clause makes the instance unsatisfiable, as it should
    }
    pending.clear();
    satisfied = false;
  }
  void clause(std::initializer_list<int> lits) {
    for (int lit : lits) add(lit);
    end();
  }
  // A literal equal to `a` and not `b`.
  int and_not(int a, int b) {
    if (a == FALSE || b == TRUE) return FALSE;
    if (a == TRUE && b == FALSE) return TRUE;
    if (b == FALSE) return a;
    if (a == TRUE) return -b;
    const int v = fresh();
    clause({-v, a});
    clause({-v, -b});
    clause({v, -a, b});
    return v;
  }
};

// Encodes the lines of `cells` into `enc`; `cell_var` gets each open
// cell's variable of colour 1 (0 for a settled cell), `open` the open cells.
void encode(Encoder& enc, const std::vector<ResidueLine>& lines, const std::vector<uint64_t>& cells, int32_t colours,
            LineScratch& scratch, std::vector<int>& cell_var, std::vector<int32_t>& open) {
  // Cell variables: cell_var[i] is the variable of colour 1 of cell i when
  // the cell is open; colour c is cell_var[i] + c - 1 (only colours still
  // possible are used).
  const size_t cell_count = cells.size();
  cell_var.assign(cell_count, 0);
  open.clear();
  for (size_t i = 0; i < cell_count; ++i) {
    if (one_colour(cells[i])) continue;
    cell_var[i] = enc.next_var;
    enc.next_var += colours;
    open.push_back(static_cast<int32_t>(i));
    if (!(cells[i] & 1)) {
      for (int32_t c = 1; c <= colours; ++c) {
        if (cells[i] >> c & 1) enc.add(cell_var[i] + c - 1);
      }
      enc.end();
    }
  }
  auto colour_lit = [&](size_t i, int32_t c) -> int {
    if (!(cells[i] >> c & 1)) return FALSE;
    if (cell_var[i] == 0) return TRUE;
    return cell_var[i] + c - 1;
  };

  std::vector<uint64_t> gathered;
  std::vector<uint64_t> narrowed;
  std::vector<int> started_base;  // per clue, variable of started[j][earliest]
  std::vector<int> cover_base;    // per clue, index of its first cover literal in `covers`
  std::vector<int> covers;        // cover literals of each clue over its window
  for (const ResidueLine& line : lines) {
    const int32_t n = line.length;
    const int32_t m = line.clue_count;
    bool settled = true;
    gathered.resize(n);
    narrowed.resize(n);
    for (int32_t i = 0, at = line.first; i < n; ++i, at += line.stride) {
      gathered[i] = cells[at];
      if (!one_colour(gathered[i])) settled = false;
    }
    if (settled) continue;
    solve_line(scratch, line.clues, m, gathered.data(), n, narrowed.data());
    const std::vector<int32_t>& earliest = scratch.earliest_fit;
    const std::vector<int32_t>& latest = scratch.latest_fit;
    started_base.assign(m, 0);
    for (int32_t j = 0; j < m; ++j) {
      started_base[j] = enc.next_var;
      enc.next_var += latest[j] - earliest[j];
    }
    auto started = [&](int32_t j, int32_t p) -> int {
      if (p < earliest[j]) return FALSE;
      if (p >= latest[j]) return TRUE;
      return started_base[j] + (p - earliest[j]);
    };
    cover_base.assign(m, 0);
    covers.clear();
    for (int32_t j = 0; j < m; ++j) {
      for (int32_t p = earliest[j]; p + 1 < latest[j]; ++p) enc.clause({-started(j, p), started(j, p + 1)});
      if (j + 1 < m) {
        const int32_t step = line.clues[j].length + line.clues[j].gap;
        for (int32_t q = earliest[j + 1]; q < latest[j + 1]; ++q)
          enc.clause({-started(j + 1, q), started(j, q - step)});
        // The latest start of clue j+1 is reached for certain.
        enc.clause({started(j, latest[j + 1] - step)});
      }
      const int32_t len = line.clues[j].length;
      const int32_t colour = line.clues[j].colour;
      cover_base[j] = static_cast<int>(covers.size());
      for (int32_t i = earliest[j]; i < latest[j] + len; ++i) {
        const int cover = enc.and_not(started(j, i), started(j, i - len));
        const size_t cell = static_cast<size_t>(line.first) + static_cast<size_t>(i) * line.stride;
        enc.clause({-cover, colour_lit(cell, colour)});
        covers.push_back(cover);
      }
    }
    // A cell is colour c only when a run of c covers it (settled cells too:
    // their runs still have to be placed over them).
    for (int32_t i = 0, at = line.first; i < n; ++i, at += line.stride) {
      for (int32_t c = 1; c <= colours; ++c) {
        if (!(cells[at] >> c & 1)) continue;
        enc.add(-colour_lit(at, c));
        for (int32_t j = 0; j < m; ++j) {
          if (line.clues[j].colour != c || i < earliest[j] || i >= latest[j] + line.clues[j].length) continue;
          enc.add(covers[static_cast<size_t>(cover_base[j] + (i - earliest[j]))]);
        }
        enc.end();
      }
    }
  }
}

}  // namespace

ResidueOutcome search_residue(const std::vector<ResidueLine>& lines, const std::vector<uint64_t>& cells,
                              int32_t colours, LineScratch& scratch, const ResidueCallbacks& callbacks) {
  CaDiCaL::Solver sat;
  StopCheck stop(callbacks.should_stop);
  ConflictCount counter;
  sat.connect_terminator(&stop);
  sat.connect_learner(&counter);
  sat.set("quiet", 1);
  Encoder enc{sat, 1, {}, false};

  std::vector<int> cell_var;
  std::vector<int32_t> open;
  encode(enc, lines, cells, colours, scratch, cell_var, open);

  std::vector<uint64_t> solution(cells);
  for (;;) {
    const int status = sat.solve();
    if (status == 20) return {true, counter.conflicts};
    if (status != 10) return {false, counter.conflicts};
    for (int32_t i : open) {
      uint64_t value = 1;
      for (int32_t c = 1; c <= colours; ++c) {
        if ((cells[i] >> c & 1) && sat.val(cell_var[i] + c - 1) > 0) value = uint64_t{1} << c;
      }
      solution[i] = value;
    }
    if (!callbacks.on_solution(solution)) return {false, counter.conflicts};
    // Forbid this solution: some open cell must differ.
    for (int32_t i : open) {
      const int32_t value = std::countr_zero(solution[i]);
      if (value != 0) {
        sat.add(-(cell_var[i] + value - 1));
      } else {
        for (int32_t c = 1; c <= colours; ++c) {
          if (cells[i] >> c & 1) sat.add(cell_var[i] + c - 1);
        }
      }
    }
    sat.add(0);
  }
}

struct ResidueQuestions::State {
  CaDiCaL::Solver sat;
  std::function<bool()> should_stop;
  StopCheck stop{should_stop};
  Encoder enc{sat, 1, {}, false};
  std::vector<uint64_t> cells;
  int32_t colours = 1;
  std::vector<int> cell_var;
  std::vector<int32_t> open;
  std::vector<uint64_t> solution;
};

ResidueQuestions::ResidueQuestions(const std::vector<ResidueLine>& lines, const std::vector<uint64_t>& cells,
                                   int32_t colours, LineScratch& scratch, std::function<bool()> should_stop)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.should_stop = std::move(should_stop);
  s.sat.connect_terminator(&s.stop);
  s.sat.set("quiet", 1);
  s.cells = cells;
  s.colours = colours;
  encode(s.enc, lines, cells, colours, scratch, s.cell_var, s.open);
  s.solution = cells;
}

ResidueQuestions::~ResidueQuestions() { state_->sat.disconnect_terminator(); }

int ResidueQuestions::differing(int32_t cell, int32_t colour) {
  State& s = *state_;
  const size_t i = static_cast<size_t>(cell);
  if (s.cell_var[i] == 0) return 0;  // settled before the encoding: never differs
  int selector = 0;
  if (colour != 0) {
    if (s.cells[i] >> colour & 1) s.sat.assume(-(s.cell_var[i] + colour - 1));
  } else {
    // Some colour, for this question only.
    selector = s.enc.fresh();
    s.sat.add(-selector);
    for (int32_t c = 1; c <= s.colours; ++c) {
      if (s.cells[i] >> c & 1) s.sat.add(s.cell_var[i] + c - 1);
    }
    s.sat.add(0);
    s.sat.assume(selector);
  }
  const int status = s.sat.solve();
  if (status == 10) {
    for (int32_t k : s.open) {
      uint64_t value = 1;
      for (int32_t c = 1; c <= s.colours; ++c) {
        if ((s.cells[k] >> c & 1) && s.sat.val(s.cell_var[k] + c - 1) > 0) value = uint64_t{1} << c;
      }
      s.solution[k] = value;
    }
  }
  if (selector != 0) {
    s.sat.add(-selector);
    s.sat.add(0);
  }
  return status == 10 ? 1 : status == 20 ? 0 : -1;
}

const std::vector<uint64_t>& ResidueQuestions::solution() const { return state_->solution; }

void ResidueQuestions::fix(int32_t cell, int32_t colour) {
  State& s = *state_;
  const size_t i = static_cast<size_t>(cell);
  if (s.cell_var[i] == 0) return;
  for (int32_t c = 1; c <= s.colours; ++c) {
    if (!(s.cells[i] >> c & 1)) continue;
    s.sat.add(c == colour ? s.cell_var[i] + c - 1 : -(s.cell_var[i] + c - 1));
    s.sat.add(0);
  }
}

}  // namespace kit
