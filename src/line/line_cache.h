// A memo of line deductions. Inside the trial search the same line is
// deduced again and again on exactly the same cells (every undo brings the
// cells back); the outcome of a deduction depends on nothing but the line and
// those cells, so it can be replayed instead of rebuilt. The step is still
// taken and counted by the sweep; only the building work is saved.
//
// Keys are compared exactly (table position, length and every cell), never by
// hash alone. Cell runs passed in must have 7 readable bytes after the last
// cell: they are read in whole 8-byte words, the extra bytes masked off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "solve/solve_state.h"

// What one deduction did, as handed to the memo for storing.
struct LineOutcome {
  int8_t result;        // the deduction's result code
  int8_t status;        // the line status it wrote (when result is not -3)
  uint16_t gap_count;   // entries of each gap array: clue_count + 1
  uint16_t set_count;   // cells set, in the order they were set
  const int16_t* left_gaps;
  const int16_t* right_gaps;   // nullptr when the rightmost build never ran
  const uint16_t* set_positions;
  const int8_t* set_values;
};

// A stored outcome found by a lookup. Short lines are stored with one byte
// per gap entry and per set position (`narrow`), others with int16/uint16.
struct StoredOutcome {
  int8_t result;
  int8_t status;
  bool narrow;
  bool has_right;
  uint16_t gap_count;
  uint16_t set_count;
  const void* left_gaps;
  const void* right_gaps;
  const void* set_positions;
  const int8_t* set_values;
};

// One memo, empty when created. A solve uses the memo its SolveState points
// to (none when the pointer is null), so that a test deducing lines by hand
// never meets a stale outcome.
struct LineCache;
LineCache* line_cache_create();
void line_cache_destroy(LineCache* cache);
struct LineCacheDeleter {
  void operator()(LineCache* cache) const { line_cache_destroy(cache); }
};
using LineCachePtr = std::unique_ptr<LineCache, LineCacheDeleter>;
inline LineCachePtr make_line_cache() { return LineCachePtr(line_cache_create()); }

// Hash of a line's cells and its table position.
uint64_t line_cache_hash(int position, const int8_t* cells, int length);

// Looks up the outcome for the line at table `position` with these cells.
bool line_cache_find(LineCache& cache, int position, const int8_t* cells, int length, uint64_t hash, StoredOutcome* outcome);

// Stores an outcome. When the memo is full it is emptied first.
void line_cache_store(LineCache& cache, int position, const int8_t* cells, int length, uint64_t hash, const LineOutcome& outcome);

// Counters for measurement since the memo was created.
struct LineCacheStats {
  uint64_t lookups;
  uint64_t hits;
  uint64_t flushes;
  size_t bytes;  // memory held by the memo
};
LineCacheStats line_cache_stats(const LineCache& cache);
