#include "search/trial.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "line/line_solver.h"
#include "puzzle/run_options.h"
#include "search/sweep.h"
#include "search/trial_pool.h"

namespace kerol {

namespace {

// Candidate colours of one trial: each colour once, plus CELL_BLANK.
constexpr int CANDIDATE_SLOTS = 80;

inline int neighbour_index(const SolveState& state, int32_t cell) {
  const int y = cell_row(state, cell);
  // (x + 1) + (y + 1) * (width + 2) with x = cell - y * width
  return cell + 2 * y + state.width + 3;
}

// The colours that both the row's and the column's clues use, in the order
// of their first clue in the row, then CELL_BLANK. Returns the count.
int candidate_colors(const LineRecord& row, const LineRecord& column, int8_t* candidates) {
  uint64_t column_colors = 0;
  for (int k = 0; k < column.clue_count; ++k) column_colors |= uint64_t{1} << column.clues[k].color;
  uint64_t taken = 0;
  int count = 0;
  for (int k = 0; k < row.clue_count; ++k) {
    const uint64_t bit = uint64_t{1} << row.clues[k].color;
    if ((column_colors & bit) != 0 && (taken & bit) == 0) {
      taken |= bit;
      candidates[count++] = row.clues[k].color;
    }
  }
  candidates[count++] = CELL_BLANK;
  return count;
}

// Sets the trial cell (unknown or holding the colour tried before) and
// marks its row and column pending. Inside the memo's reach, the slots their
// lookups will read start loading now.
void set_cell(SolveState& state, int32_t cell, int x, int y, int8_t value, int row_slot, int column_slot) {
  write_trial_cell(state, cell, x, y, row_slot, column_slot, value);
  mark_line_pending(state, row_slot);
  mark_line_pending(state, column_slot);
  if (state.memo != nullptr) {
    prefetch_line_memo(state, row_slot, state.width);
    prefetch_line_memo(state, column_slot, state.height);
  }
}

}  // namespace

// Stable counting sort by the current neighbour count of each cell: the key
// is one byte (0 to 4 while the counts are kept right), so one counting pass
// and one placing pass give the same order as a stable comparison sort.
void sort_by_neighbours(std::vector<OpenCell>& list, const SolveState& state, std::vector<OpenCell>& sorted) {
  int starts[257] = {};
  int top_key = 0;
  for (const OpenCell& entry : list) {
    const int key = state.neighbour_counts[neighbour_index(state, entry.cell_index)];
    ++starts[key + 1];
    top_key = key > top_key ? key : top_key;
  }
  for (int key = 0; key < top_key; ++key) starts[key + 1] += starts[key];
  sorted.resize(list.size());
  for (const OpenCell& entry : list) {
    sorted[static_cast<size_t>(starts[state.neighbour_counts[neighbour_index(state, entry.cell_index)]]++)] = entry;
  }
  list.swap(sorted);
}

void compact_after_fix(std::vector<OpenCell>& list, size_t fixed_position, const SolveState& state,
                       SearchStorage& storage) {
  std::memset(storage.column_marks, 0, static_cast<size_t>(state.width));
  std::memset(storage.row_marks, 0, static_cast<size_t>(state.height));
  size_t kept = 0;
  size_t kept_before_fixed = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const int32_t cell = list[i].cell_index;
    if (state.cells[cell] != CELL_UNKNOWN) {
      storage.column_marks[cell % state.width] = 1;
      storage.row_marks[cell / state.width] = 1;
      continue;
    }
    if (i < fixed_position) ++kept_before_fixed;
    list[kept++] = list[i];
  }
  list.resize(kept);
  for (size_t i = 0; i + 1 < kept_before_fixed; ++i) {
    const int32_t cell = list[i].cell_index;
    if (storage.column_marks[cell % state.width] != 0 || storage.row_marks[cell / state.width] != 0) {
      list[i].tried = 0;
    }
  }
}

int search_cells(const LineRecord* table, SolveState& state) {
  SearchStorage& storage = *state.search;
  std::vector<OpenCell>& list = storage.lists[state.current_level];
  list.clear();
  list.reserve(static_cast<size_t>(state.total_cells - state.known_cells));
  for (int32_t cell = 0; cell < state.total_cells; ++cell) {
    if (state.cells[cell] == CELL_UNKNOWN) list.push_back(OpenCell{cell, 0});
  }
  const bool trace = traces_steps(state);
  // After the trial at list position i fixed its cell: record it inside a
  // trial and sweep. 1 when the scan goes on after compaction, 0 or -1 to
  // return.
  auto after_fix = [&](size_t i) {
    if (state.current_level > 0) journal_push(state, list[i].cell_index);
    if (sweep_lines(table, state) != 0) return -1;
    if (state.known_cells == state.total_cells) return 0;
    return 1;
  };
  // Set when the pool has opened the next scan already, on the state after
  // the fix and its sweep, which the state and the list have now taken.
  bool next_open = false;
  for (;;) {
    if (list.empty()) return 0;
    if (!next_open) sort_by_neighbours(list, state, storage.sorted);
    size_t fixed_position = list.size();
    bool one_thread = true;
    const ScanPlan plan = next_open               ? ScanPlan::POOL
                          : state.pool != nullptr ? plan_scan(state, list.size())
                                                  : ScanPlan::ONE_THREAD;
    next_open = false;
    if (plan == ScanPlan::POOL) {
      const ScanOutcome scan = run_parallel_scan(table, state, list);
      one_thread = scan.out_of_memory;
      if (scan.cancelled || scan.complete) return 0;
      if (scan.fixed >= 0) {
        if (scan.next_open) {
          take_next_scan(state, list);
          next_open = true;
          continue;
        }
        fixed_position = static_cast<size_t>(scan.fixed);
        if (const int next = after_fix(fixed_position); next != 1) return next;
      }
    }
    if (one_thread) {
      const bool timed = plan == ScanPlan::ONE_THREAD_TIMED;
      const int64_t started = timed ? scan_clock() : 0;
      int64_t trials = 0;
      for (size_t i = 0; i < list.size(); ++i) {
        OpenCell& entry = list[i];
        const int32_t cell = entry.cell_index;
        if (entry.tried != 0 || state.cells[cell] != CELL_UNKNOWN) continue;
        if (state.ticket != nullptr && trial_cancelled(*state.ticket)) return 0;
        ++state.step_count;
        if (trace) {
          std::fprintf(message_stream(state), "[step %" PRId64 "] LV%d %s %d:%d hit=%d/%d ar=%d\n", state.step_count,
                       state.current_level, "2Dhypo", cell % state.width, cell / state.width, state.known_cells,
                       state.total_cells, state.neighbour_counts[neighbour_index(state, cell)]);
        }
        ++state.level_stats[state.current_level][1];
        const int result = try_cell(table, state, cell);
        ++trials;
        if (state.known_cells == state.total_cells) return 0;
        if (result != 0) {
          entry.tried = 1;
          continue;
        }
        if (timed) note_scan_time(state, trials, true, scan_clock() - started);
        trials = 0;
        if (const int next = after_fix(i); next != 1) return next;
        fixed_position = i;
        break;
      }
      if (timed && trials > 0) note_scan_time(state, trials, false, scan_clock() - started);
    }
    if (fixed_position == list.size()) return 0;  // a whole scan fixed nothing
    compact_after_fix(list, fixed_position, state, storage);
  }
}

int try_cell(const LineRecord* table, SolveState& state, int32_t cell_index) {
  const int depth = ++state.current_level;
  const int y = cell_row(state, cell_index);
  const int x = cell_index - y * state.width;
  const int row_slot = state.line_slot[y];
  const int column_slot = state.line_slot[state.height + x];

  begin_trial_cell(state, x, y);
  save_trial_grid(state);

  int8_t candidates[CANDIDATE_SLOTS];
  const int count = candidate_colors(table[row_slot], table[column_slot], candidates);
  int8_t survivor = CELL_UNKNOWN;
  bool two_survivors = false;
  int result = 0;
  for (int c = 0; c < count; ++c) {
    if (state.ticket != nullptr && trial_cancelled(*state.ticket)) {
      result = -1;  // the whole state is dropped
      goto done;
    }
    const int8_t candidate = candidates[c];
    if (c == count - 1 && survivor == CELL_UNKNOWN) {
      survivor = candidate;  // every other colour failed: no test needed
      break;
    }
    set_cell(state, cell_index, x, y, candidate, row_slot, column_slot);
    if (sweep_lines(table, state) != 0) {
      journal_undo_level(state);
      continue;
    }
    if (state.known_cells == state.total_cells) goto done;  // keep the completed grid
    if (depth < state.level_limit) {
      if (search_cells(table, state) != 0) {
        journal_undo_level(state);
        continue;
      }
      if (state.known_cells == state.total_cells) goto done;
    }
    journal_undo_level(state);
    if (survivor != CELL_UNKNOWN) {
      two_survivors = true;
      break;
    }
    survivor = candidate;
  }
  if (two_survivors) {
    end_trial_cell_unknown(state, cell_index, x, y);
    result = -1;
  } else {
    set_cell(state, cell_index, x, y, survivor, row_slot, column_slot);
  }
done:
  --state.current_level;
  return result;
}

}  // namespace kerol
