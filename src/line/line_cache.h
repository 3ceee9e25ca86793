// A memo of line deductions. Inside the trial search the same line is
// deduced again and again on exactly the same cells (every undo brings the
// cells back); the outcome of a deduction depends on nothing but the line and
// those cells, so it can be replayed instead of rebuilt. The step is still
// taken and counted by the sweep; only the building work is saved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "puzzle/puzzle_model.h"

// What one deduction did, as stored in the memo.
struct LineOutcome {
  int8_t result;        // the deduction's result code
  int8_t status;        // the line status it wrote (when result is not -3)
  uint16_t gap_count;   // entries of each gap array stored: clue_count + 1
  uint16_t set_count;   // cells set, in the order they were set
  const int16_t* left_gaps;
  const int16_t* right_gaps;   // nullptr when the rightmost build never ran
  const uint16_t* set_positions;
  const int8_t* set_values;
};

// Turns the memo on (emptied) or off. It is off unless the driver turns it on,
// so that a test deducing lines by hand never meets a stale outcome.
void line_cache_enable(bool on);
bool line_cache_enabled();

// Looks up the outcome for the line at table `position` with these cells;
// true and *outcome filled on a hit.
bool line_cache_find(int position, const int8_t* cells, int length, uint64_t hash, LineOutcome* outcome);

// Stores an outcome; silently skipped when the memo is full (it is then
// emptied and refilled from the next deductions).
void line_cache_store(int position, const int8_t* cells, int length, uint64_t hash, const LineOutcome& outcome);

// Hash of a line's cells and its table position. The cells are read in whole
// 8-byte words: the caller's buffer holds zero bytes after the last cell up
// to the next multiple of 8.
uint64_t line_cache_hash(int position, const int8_t* cells, int length);

// Counters for measurement: lookups and hits since the memo was enabled.
struct LineCacheStats {
  uint64_t lookups;
  uint64_t hits;
  uint64_t flushes;
  size_t bytes;
};
LineCacheStats line_cache_stats();
