// Whole-run and search benchmarks: the first sweep of a 300 x 300 picture,
// one trial on a mid-search state, and the whole solve of every example
// puzzle at the levels 1 to 3, with the step counts as counters.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/run.h"
#include "picture.h"
#include "line/line_cache.h"
#include "puzzle/line_prep.h"
#include "puzzle/puzzle_reader.h"
#include "puzzle/run_options.h"
#include "search/sweep.h"
#include "search/trial.h"
#include "solve/solve_grids.h"

using namespace kerol;

namespace {

std::string puzzle_of(const std::vector<std::string>& rows) { return kerol_test::picture_puzzle(rows); }

// A 300 x 300 picture of random 6 x 6 tiles, about 97 % in eight colours
// (seeded): lines with little slack, so the sweep deduces a lot, and clue
// lines well within the 298 characters a line may hold.
std::string big_random_puzzle() {
  constexpr int N = 300, TILE = 6;
  std::mt19937 random(20261220);
  std::vector<std::string> rows(N, std::string(N, '.'));
  const char inks[] = {'#', 'r', 'b', 'g', 'y', 'c', 'm', 'A'};
  for (int ty = 0; ty < N / TILE; ++ty) {
    for (int tx = 0; tx < N / TILE; ++tx) {
      if (random() % 100 >= 97) continue;
      const char ink = inks[random() % 8];
      for (int y = ty * TILE; y < (ty + 1) * TILE; ++y)
        for (int x = tx * TILE; x < (tx + 1) * TILE; ++x) rows[y][x] = ink;
    }
  }
  return puzzle_of(rows);
}

// The table and the colour names of the puzzle last prepared.
LineRecord line_table[LINE_TABLE_SIZE];
ColorNames color_names;

// A puzzle read and prepared, with its grids as a run lays them out, ready
// for the sweep.
struct Prepared {
  SolveState state{};
  SolveGrids grids;
  SearchStorage search;

  explicit Prepared(const std::string& text) {
    std::memset(line_table, 0, sizeof line_table);
    std::FILE* input = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    int32_t counts[2] = {0, 0};
    if (read_puzzle(input, line_table, counts, color_names, silent_sink()) != 0) {
      throw std::runtime_error("bad benchmark puzzle");
    }
    std::fclose(input);
    state.width = static_cast<int16_t>(counts[ORIENT_COLUMN]);
    state.height = static_cast<int16_t>(counts[ORIENT_ROW]);
    state.total_cells = counts[0] * counts[1];
    if (check_color_totals(line_table, state, silent_sink()) != 0 ||
        prepare_lines(line_table, state, silent_sink()) != 0) {
      throw std::runtime_error("bad benchmark puzzle");
    }
    order_lines(line_table, state);
    grids.attach(state);
    choose_line_keys(state, line_table);
    state.search = &search;
    sync_pending_lines(state, state.width + state.height);
  }
  ~Prepared() { SolveGrids::detach(state); }
};

void BM_FirstSweep300(benchmark::State& bench) {
  const std::string text = big_random_puzzle();
  int64_t steps = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    Prepared prepared(text);
    bench.ResumeTiming();
    benchmark::DoNotOptimize(sweep_lines(line_table, prepared.state));
    steps += prepared.state.step_count;
  }
  bench.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
  bench.SetItemsProcessed(steps);
}
BENCHMARK(BM_FirstSweep300)->Unit(benchmark::kMillisecond);

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// One trial of the first open cell the depth-0 search would take, on the
// state the first sweep left, restored before every trial.
void BM_TryCell(benchmark::State& bench, const std::string& text) {
  Prepared prepared(text);
  SolveState& state = prepared.state;
  sweep_lines(line_table, state);
  if (state.known_cells == state.total_cells) {
    bench.SkipWithError("solved by line logic");
    return;
  }
  prepared.grids.attach_journal(state);
  const LineCachePtr memo = make_line_cache();
  state.memo = memo.get();
  state.level_limit = 1;
  int32_t cell = -1;
  for (int c = 0; c < state.total_cells && cell < 0; ++c) {
    if (state.cells[c] == CELL_UNKNOWN) cell = c;
  }
  // The cells, the mirror and the neighbour counts are one block.
  const size_t block_bytes = grid_block(state).bytes;
  const std::vector<uint8_t> block(reinterpret_cast<const uint8_t*>(state.cells),
                                   reinterpret_cast<const uint8_t*>(state.cells) + block_bytes);
  const std::vector<uint64_t> hashes(state.line_hashes, state.line_hashes + state.width + state.height);
  const size_t packed_count = state.packed_words != nullptr ? packed_word_count(state) : 0;
  const std::vector<uint64_t> packed(state.packed_words, state.packed_words + packed_count);
  const int32_t known = state.known_cells;
  std::vector<int8_t> statuses(static_cast<size_t>(state.width + state.height));
  for (size_t i = 0; i < statuses.size(); ++i) statuses[i] = state.line_status[i];
  for (auto _ : bench) {
    // Restoring costs a few copies of the grid, little next to a trial.
    std::memcpy(state.cells, block.data(), block_bytes);
    std::copy(hashes.begin(), hashes.end(), state.line_hashes);
    std::copy(packed.begin(), packed.end(), state.packed_words);
    state.known_cells = known;
    for (size_t i = 0; i < statuses.size(); ++i) state.line_status[i] = statuses[i];
    sync_pending_lines(state, static_cast<int>(statuses.size()));
    state.current_level = 0;
    benchmark::DoNotOptimize(try_cell(line_table, state, cell));
    state.journal.journal_top = 0;
    std::fill(std::begin(state.journal.journal_counts), std::end(state.journal.journal_counts), 0);
  }
  state.memo = nullptr;
}

// The whole run of a puzzle file at one level, answer suppressed.
void BM_Solve(benchmark::State& bench, const std::string& path, int level) {
  // "no answer" at a level too low is expected: standard error is silenced.
  std::fflush(stderr);
  const int saved_error = dup(STDERR_FILENO);
  const int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, STDERR_FILENO);
  int status = 0;
  int64_t steps = 0;
  for (auto _ : bench) {
    reset_run_state();
    option_flags = OPT_NO_ANSWER;
    search_level = level;
    std::FILE* input = std::fopen(path.c_str(), "rb");
    if (input == nullptr) break;
    const std::unique_ptr<KerolRun> run(new KerolRun{});
    status = run_puzzle(input, path.c_str(), *run);
    steps = run->state.step_count;
  }
  std::fflush(stderr);
  dup2(saved_error, STDERR_FILENO);
  close(quiet);
  close(saved_error);
  bench.counters["steps"] = static_cast<double>(steps);
  bench.counters["solved"] = status == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path examples = std::filesystem::path(KEROL_SOURCE_DIR) / "examples";
  std::vector<std::filesystem::path> puzzles;
  if (std::filesystem::is_directory(examples)) {
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
      if (entry.path().extension() == ".txt") puzzles.push_back(entry.path());
    }
  }
  std::sort(puzzles.begin(), puzzles.end());
  for (const auto& path : puzzles) {
    const std::string name = path.stem().string();
    benchmark::RegisterBenchmark(("BM_TryCell/" + name).c_str(), BM_TryCell, read_file(path));
    for (int level = 1; level <= 3; ++level) {
      benchmark::RegisterBenchmark(("BM_Solve/" + name + "/level:" + std::to_string(level)).c_str(), BM_Solve,
                                   path.string(), level)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
