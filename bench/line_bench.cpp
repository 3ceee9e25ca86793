// Line-solver micro-benchmarks: the leftmost and rightmost builders and the
// whole line deduction, and one line step inside a trial through the memo
// (hit and miss), on 300-cell lines (no cell known, half known, nearly
// solved, many colours) and on short lines of 20 cells. Every figure is in
// lines per second (items per second).

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "line/line_cache.h"
#include "line/line_solver.h"
#include "line_fixture.h"

using namespace kerol;

namespace {

using kerol_test::TestGrid;

struct LineText {
  std::string clues;
  std::string known;
};

// A random picture line of `length` cells with runs of up to six cells in
// `colours` colours (black first, then A, B, ...), its clues, and each cell
// known with a chance of `reveal_percent`.
LineText random_line(std::mt19937& rng, int length, int colours, int reveal_percent) {
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::string picture(static_cast<size_t>(length), '.');
  LineText text;
  char last = 0;  // colour of the run just before p, if it touches p
  int p = uniform(0, 2);
  for (;;) {
    const int c = uniform(0, colours - 1);
    const char colour = c == 0 ? '#' : static_cast<char>('A' + c - 1);
    const int run = uniform(1, 6);
    const int start = p + (colour == last ? 1 : 0);  // one colour needs a blank between runs
    if (start + run > length) break;
    for (int i = start; i < start + run; ++i) picture[static_cast<size_t>(i)] = colour;
    if (!text.clues.empty()) text.clues += ' ';
    if (colour != '#') text.clues += colour;
    text.clues += std::to_string(run);
    const int gap = uniform(0, 2);
    last = gap == 0 ? colour : 0;
    p = start + run + gap;
  }
  if (text.clues.empty()) {
    text.clues.assign(1, '1');  // (assigning a literal trips a false -Wrestrict in GCC 12)
    picture[0] = '#';
  }
  text.known.assign(static_cast<size_t>(length), '?');
  for (int i = 0; i < length; ++i) {
    if (uniform(1, 100) <= reveal_percent) text.known[static_cast<size_t>(i)] = picture[static_cast<size_t>(i)];
  }
  return text;
}

// A set of one-row pictures; each benchmark iteration goes through all of them.
struct LineSet {
  std::vector<std::unique_ptr<TestGrid>> grids;
};

// `packed`: the pictures take the packed line keys, as a run does where its
// lines allow them (solve/solve_state.h), so that memo steps go to the
// packed table.
LineSet make_set(unsigned seed, int count, int length, int colours, int reveal_percent, bool packed = false) {
  std::mt19937 rng(seed);
  LineSet set;
  for (int i = 0; i < count; ++i) {
    const LineText text = random_line(rng, length, colours, reveal_percent);
    set.grids.push_back(std::make_unique<TestGrid>(std::vector<std::string>{text.clues},
                                                   std::vector<std::string>(static_cast<size_t>(length), "1"),
                                                   std::vector<std::string>{text.known}));
    TestGrid& grid = *set.grids.back();
    if (packed) choose_line_keys(grid.state, grid.table());
  }
  return set;
}

enum Kind { EMPTY_300, HALF_300, NEARLY_300, COLOURS_300, SHORT_20, PACKED_20 };

LineSet& line_set(Kind kind) {
  static LineSet sets[] = {
      make_set(1, 8, 300, 1, 0),         // no cell known
      make_set(2, 8, 300, 1, 50),        // half the cells known
      make_set(3, 8, 300, 1, 95),        // nearly solved
      make_set(4, 8, 300, 20, 0),        // twenty colours, runs touching
      make_set(5, 64, 20, 2, 30),        // short lines
      make_set(5, 64, 20, 2, 30, true),  // the same, packed
  };
  return sets[kind];
}

using Builder = int (*)(const LineRecord&, const SolveState&, int16_t*);

void run_builder(benchmark::State& state, Kind kind, Builder builder) {
  const LineSet& set = line_set(kind);
  int16_t gaps[CLUE_SLOTS] = {};
  for (auto _ : state) {
    for (const auto& grid : set.grids) {
      benchmark::DoNotOptimize(builder(grid->line(ORIENT_ROW, 0), grid->state, gaps));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(set.grids.size()));
}

void BM_PlaceLeftmost(benchmark::State& state, Kind kind) { run_builder(state, kind, place_leftmost); }
void BM_PlaceRightmost(benchmark::State& state, Kind kind) { run_builder(state, kind, place_rightmost); }

// deduce_line sets cells, so each line's cells, neighbour counts and
// known_cells are put back after every call. A plain memcpy of a few hundred
// bytes is cheap next to the deduction itself, and far cheaper than pausing
// the timer around the reset, so it stays inside the timed loop.
void BM_Deduce(benchmark::State& state, Kind kind) {
  LineSet& set = line_set(kind);
  struct Saved {
    std::vector<int8_t> cells;
    std::vector<int8_t> column_cells;
    std::vector<uint8_t> neighbours;
    int32_t known;
  };
  std::vector<Saved> saved;
  for (const auto& grid : set.grids) {
    const int8_t* mirror = grid->state.column_cells;
    saved.push_back({grid->cells(), std::vector<int8_t>(mirror, mirror + grid->state.total_cells),
                     grid->neighbour_counts(), grid->state.known_cells});
  }
  for (auto _ : state) {
    for (size_t i = 0; i < set.grids.size(); ++i) {
      TestGrid& grid = *set.grids[i];
      benchmark::DoNotOptimize(deduce_line(grid.table(), grid.position(ORIENT_ROW, 0), grid.state));
      std::memcpy(grid.state.cells, saved[i].cells.data(), saved[i].cells.size());
      std::memcpy(grid.state.column_cells, saved[i].column_cells.data(), saved[i].column_cells.size());
      std::memcpy(grid.state.neighbour_counts, saved[i].neighbours.data(), saved[i].neighbours.size());
      grid.state.known_cells = saved[i].known;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(set.grids.size()));
}

// One line step inside a trial, as the search takes it: the deduction at
// depth 1 through the memo, then the undo of the cells it set. With
// `memo_room` the memo holds every line of the set after the first pass, so
// each step is a hit (hash, lookup, replay); without, the memo has no room,
// so each step is a miss (hash, lookup, both builds, the intersection).
void BM_Step(benchmark::State& state, Kind kind, bool memo_room) {
  LineSet& set = line_set(kind);
  line_cache_set_reserve_limit(memo_room ? 0 : 1);
  const LineCachePtr memo = make_line_cache();
  line_cache_set_reserve_limit(0);
  std::vector<std::vector<int32_t>> stacks;
  for (const auto& grid : set.grids) {
    stacks.emplace_back(static_cast<size_t>(grid->state.total_cells), 0);
    grid->state.memo = memo.get();
    grid->state.current_level = 1;
    grid->state.journal = ChangeJournal{0, stacks.back().data(), {}};
  }
  for (auto _ : state) {
    for (const auto& grid : set.grids) {
      benchmark::DoNotOptimize(deduce_line(grid->table(), grid->position(ORIENT_ROW, 0), grid->state));
      journal_undo_level(grid->state);
    }
  }
  for (const auto& grid : set.grids) {
    grid->state.memo = nullptr;
    grid->state.current_level = 0;
    grid->state.journal = ChangeJournal{};
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(set.grids.size()));
}
void BM_StepHit(benchmark::State& state, Kind kind) { BM_Step(state, kind, true); }
void BM_StepMiss(benchmark::State& state, Kind kind) { BM_Step(state, kind, false); }

}  // namespace

#define KEROL_LINE_BENCHMARKS(function)                  \
  BENCHMARK_CAPTURE(function, empty_300, EMPTY_300);     \
  BENCHMARK_CAPTURE(function, half_300, HALF_300);       \
  BENCHMARK_CAPTURE(function, nearly_300, NEARLY_300);   \
  BENCHMARK_CAPTURE(function, colours_300, COLOURS_300); \
  BENCHMARK_CAPTURE(function, short_20, SHORT_20)

KEROL_LINE_BENCHMARKS(BM_PlaceLeftmost);
KEROL_LINE_BENCHMARKS(BM_PlaceRightmost);
KEROL_LINE_BENCHMARKS(BM_Deduce);
KEROL_LINE_BENCHMARKS(BM_StepHit);
KEROL_LINE_BENCHMARKS(BM_StepMiss);
BENCHMARK_CAPTURE(BM_StepHit, packed_20, PACKED_20);
BENCHMARK_CAPTURE(BM_StepMiss, packed_20, PACKED_20);
