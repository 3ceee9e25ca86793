// A memo of line deductions. Inside the trial search the same line is
// deduced again and again on exactly the same cells (every undo brings the
// cells back); the outcome of a deduction depends on nothing but the line and
// those cells, so it can be replayed instead of rebuilt. The step is still
// taken and counted by the sweep; only the building work is saved.
//
// An outcome is the line's cells after the deduction, its result code and the
// status it wrote. The cells it set are exactly those that differ from the
// key, and replaying sets them in ascending order, as the deduction does.
// The gap arrays are not kept: nothing reads them after a deduction but the
// next deduction of the same line, which builds them again first.
//
// Keys are compared exactly (table position, length and every cell), never by
// hash alone; the hash only chooses the slot. Cell runs passed in must have 7
// readable bytes after the last cell: they are read in whole 8-byte words, the
// extra bytes masked off.
//
// Lookups and stores may run on several threads at once, on one memo: each
// slot carries a version word that a writer makes odd while it writes and
// even again after, and a reader that sees the version change while it
// copied the slot treats the lookup as a miss. The log of long lines tells
// by the turn of the log each part of it belongs to whether an entry was
// written over while it was read (see line_cache.cpp). Creating and
// destroying a memo must happen while no other thread uses it.
//
// The memo never makes a run fail: it lives in address space it reserves for
// itself, sized to what the process may still map; when none can be had, it
// stores nothing and every lookup misses, which only costs time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "solve/solve_state.h"

namespace kerol {

// Lines of up to this many cells live in direct-mapped tables of fixed-size
// slots, found with one or two memory accesses; longer ones in a log of
// entries in the order they were stored, found through an index.
constexpr int LINE_CACHE_NEAR_LENGTH = 56;
constexpr int LINE_CACHE_MASK_WORDS = (LINE_CACHE_NEAR_LENGTH + 63) / 64;

// A stored outcome found by a lookup: the cells the deduction set, in
// ascending order, and the codes it set them to. For a short line
// (set_count < 0) they are the bits of `set_mask` (bit p % 64 of word p / 64) and
// their codes are in `after`, the line's cells after the deduction; for a
// longer one they are listed.
struct StoredOutcome {
  int8_t result;
  int8_t status;
  int16_t set_count;
  uint64_t set_mask[LINE_CACHE_MASK_WORDS];
  alignas(8) int8_t after[LINE_CACHE_NEAR_LENGTH];
  alignas(8) uint16_t set_positions[MAX_LINES + 4];
  alignas(8) int8_t set_codes[MAX_LINES + 8];
};

// One memo, empty when created. A solve uses the memo its SolveState points
// to (none when the pointer is null), so that a test deducing lines by hand
// never meets a stale outcome. Creating one allocates a few hundred bytes;
// its tables are reserved at the first store of each line length.
struct LineCache;
LineCache* line_cache_create();
void line_cache_destroy(LineCache* cache);
struct LineCacheDeleter {
  void operator()(LineCache* cache) const { line_cache_destroy(cache); }
};
using LineCachePtr = std::unique_ptr<LineCache, LineCacheDeleter>;
inline LineCachePtr make_line_cache() { return LineCachePtr(line_cache_create()); }

// The memo's hash of the line at table `position` whose cells have the line
// hash `cells_hash` (solve/solve_state.h): the two mixed so that every bit
// of the result depends on every bit of both. Slots are chosen by the low
// bits, tags taken from the high ones.
inline uint64_t line_cache_mix(int position, uint64_t cells_hash) {
  uint64_t h = cells_hash ^ static_cast<uint64_t>(position + 1) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// The same hash computed from the line's cells.
uint64_t line_cache_hash(int position, const int8_t* cells, int length);

// Looks up the outcome for the line at table `position` with these cells.
bool line_cache_find(LineCache& cache, int position, const int8_t* cells, int length, uint64_t hash,
                     StoredOutcome* outcome);

// Starts loading the memory a lookup of a line of `length` cells with this
// hash reads first (its slot, or its index bucket for a long line), so that a
// later lookup finds it in the cache. Changes nothing.
void line_cache_prefetch(const LineCache& cache, int length, uint64_t hash);

// Stores the outcome of deducing the line at `position` from the cells
// `before`: the cells `after` (both `length` cells and 7 readable bytes),
// the result and the status. A slot that holds another outcome is reused.
void line_cache_store(LineCache& cache, int position, const int8_t* before, const int8_t* after, int length,
                      uint64_t hash, int8_t result, int8_t status);

// Lines whose hash is their cells packed (SolveState::packed_lines) have a
// table of their own, keyed by the table position and the packed cells, of
// 32-byte slots that hold the cells after the deduction packed likewise.
// Lookups need neither the line's cells nor a hash of them, and a slot is
// half a 64-byte line. The same rules hold as for the other tables.
struct PackedOutcome {
  uint64_t after;
  int8_t result;
  int8_t status;
};
bool line_cache_find_packed(LineCache& cache, int position, uint64_t cells, PackedOutcome* outcome);
void line_cache_store_packed(LineCache& cache, int position, uint64_t before, uint64_t after, int8_t result,
                             int8_t status);
void line_cache_prefetch_packed(const LineCache& cache, int position, uint64_t cells);

// Lines the grid keeps packed in words (SolveGrid::packed_words, 1 to
// PACKED_WORDS_MAX words of cells of `cell_bits` bits, 2 or 4) are keyed by
// the table position, the width of a cell and the packed cells, found by
// the hash of line_cache_mix, and stored as the key and the cells after the
// deduction packed likewise: those of up to three words in tables of their
// own, one per word count, whose slots are one 64-byte line at most; longer
// ones in the far log, as entries of the key and the words after. The same
// rules hold as for the other tables.
// `changed` has bit w set for every word w the deduction may have changed
// (the words it did not change may be set too).
struct WordsOutcome {
  uint64_t after[PACKED_WORDS_MAX];
  uint32_t changed;
  int8_t result;
  int8_t status;
};
bool line_cache_find_words(LineCache& cache, int position, const uint64_t* cells, int words, int cell_bits,
                           uint64_t hash, WordsOutcome* outcome);
void line_cache_store_words(LineCache& cache, int position, const uint64_t* before, const uint64_t* after, int words,
                            int cell_bits, uint64_t hash, int8_t result, int8_t status);
void line_cache_prefetch_words(const LineCache& cache, int words, uint64_t hash);

// Upper bound of the address space a memo created from now on reserves, in
// bytes (tests use it to reach the fallbacks without a process limit); 0
// restores the default.
void line_cache_set_reserve_limit(size_t bytes);

// For tests: a function that a store of a long line calls on the memo after
// it has claimed its place in the log (stage 0) and again just before it
// writes its entry there (stage 1), so that a test can act out a writer that
// other threads overtake. Null (the default): none.
using LineCacheFarStoreHook = void (*)(LineCache& cache, int stage);
void line_cache_set_far_store_hook(LineCacheFarStoreHook hook);

// Address space the process may still map without reaching its limits (the
// address-space limit, and the data limit that private mappings count
// against), or SIZE_MAX when neither is set.
size_t address_space_room();

// Counters for measurement since the memo was created, and the memory its
// tables use now. The counters are kept without atomic read-modify-write
// instructions, so with several threads at once they may fall a little short.
struct LineCacheStats {
  uint64_t lookups;
  uint64_t hits;
  uint64_t stores;
  uint64_t skipped_stores;  // no room, or another thread was writing the slot
  uint64_t far_turns;       // times the log of long lines went round its reserve
  size_t bytes;             // bytes of the slots in use (resident at most)
  size_t reserved;          // address space reserved
};
LineCacheStats line_cache_stats(const LineCache& cache);

}  // namespace kerol
