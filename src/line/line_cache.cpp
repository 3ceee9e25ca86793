#include "line/line_cache.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

uint64_t load_word(const void* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// Mask of the first `bytes` (1 to 8) bytes of a little-endian word.
uint64_t low_bytes(int bytes) { return ~uint64_t{0} >> (64 - 8 * bytes); }

bool same_cells(const void* stored, const int8_t* cells, int length) {
  const auto* a = static_cast<const uint8_t*>(stored);
  const auto* b = reinterpret_cast<const uint8_t*>(cells);
  int p = 0;
  for (; p + 8 <= length; p += 8) {
    if (load_word(a + p) != load_word(b + p)) return false;
  }
  return p == length || ((load_word(a + p) ^ load_word(b + p)) & low_bytes(length - p)) == 0;
}

// Most repeated states recur soon after they were last seen, so short lines
// live in a direct-mapped table of fixed-size entries holding the whole
// outcome inline: one memory access per lookup. Outcomes that do not fit go
// to the far table: open addressing over an arena of variable-size entries.
// The table starts small, so that a short search does not pay for clearing
// a large one, and doubles (emptied) while stores keep evicting: up to
// 2^16 entries of 128 bytes, 8 MiB.
constexpr size_t NEAR_FIRST_ENTRIES = size_t{1} << 14;
constexpr size_t NEAR_MAX_ENTRIES = size_t{1} << 16;
constexpr int NEAR_DATA = 112;
struct alignas(64) NearEntry {
  uint64_t hash;
  uint16_t position;
  uint8_t length;  // 0: empty
  int8_t result;
  int8_t status;
  uint8_t gap_count;
  uint8_t set_count;
  uint8_t has_right;
  // cells, left gaps, right gaps, set positions (one byte each), set values
  uint8_t data[NEAR_DATA];
};
static_assert(sizeof(NearEntry) == 128);

// Far-table bounds: arena and slots together stay under 56 MiB, so the memo
// holds at most 64 MiB in all.
constexpr size_t ARENA_LIMIT = size_t{40} << 20;
constexpr size_t MAX_SLOTS = size_t{1} << 21;  // 8 bytes each: 16 MiB
constexpr size_t FIRST_SLOTS = size_t{1} << 12;

// A far entry in the arena, followed by the cells (padded to 8 bytes), the
// left gaps, the right gaps (if any), the set positions and the set values.
struct FarHeader {
  uint16_t position;
  uint16_t length;
  int8_t result;
  int8_t status;
  uint8_t has_right;
  uint8_t unused;
  uint16_t gap_count;
  uint16_t set_count;
};

// A far slot: the upper 32 bits of the hash and the arena offset + 1 (0: empty).
struct Slot {
  uint32_t tag;
  uint32_t offset_plus_one;
};

}  // namespace

struct LineCache {
  NearEntry* near = nullptr;
  size_t near_entries = 0;  // a power of two
  size_t near_stores = 0;   // stores since the table was last sized
  void* near_mapping = nullptr;
  size_t near_mapping_size = 0;
  std::vector<Slot> slots;
  size_t used_slots = 0;
  std::vector<uint8_t> arena;
  LineCacheStats stats{};
};

namespace {

size_t align8(size_t n) { return (n + 7) & ~size_t{7}; }

// Zeroed pages mapped on first touch, in huge pages where the system allows
// them: lookups land anywhere in the table.
constexpr size_t HUGE_PAGE = size_t{2} << 20;

void unmap_near_table(LineCache& cache) {
  if (cache.near_mapping != nullptr) munmap(cache.near_mapping, cache.near_mapping_size);
  cache.near_mapping = nullptr;
  cache.near = nullptr;
  cache.near_entries = 0;
}

void map_near_table(LineCache& cache, size_t entries) {
  unmap_near_table(cache);
  const size_t bytes = entries * sizeof(NearEntry);
  const bool huge = bytes >= HUGE_PAGE;
  cache.near_mapping_size = bytes + (huge ? HUGE_PAGE : 0);
  void* mapping = mmap(nullptr, cache.near_mapping_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  cache.near_mapping = mapping;
  uintptr_t start = reinterpret_cast<uintptr_t>(mapping);
  if (huge) {
    start = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
  }
  cache.near = reinterpret_cast<NearEntry*>(start);
  cache.near_entries = entries;
  cache.near_stores = 0;
}

void release_all(LineCache& cache) {
  unmap_near_table(cache);
  std::vector<Slot>().swap(cache.slots);
  std::vector<uint8_t>().swap(cache.arena);
  cache.used_slots = 0;
}

// Fills *out for an outcome stored from `p` on: the left gaps, the right
// gaps (if any), the set positions, each one byte per entry when `narrow`
// and two otherwise, then the set values.
void describe(StoredOutcome* out, int8_t result, int8_t status, bool narrow, bool has_right, int gap_count,
              int set_count, const uint8_t* p) {
  const int width = narrow ? 1 : 2;
  out->result = result;
  out->status = status;
  out->narrow = narrow;
  out->has_right = has_right;
  out->gap_count = static_cast<uint16_t>(gap_count);
  out->set_count = static_cast<uint16_t>(set_count);
  out->left_gaps = p;
  p += gap_count * width;
  out->right_gaps = p;
  if (has_right) p += gap_count * width;
  out->set_positions = p;
  out->set_values = reinterpret_cast<const int8_t*>(p + set_count * width);
}

bool fits_near(int length, const LineOutcome& outcome) {
  const int gaps = outcome.gap_count * (outcome.right_gaps != nullptr ? 2 : 1);
  if (length > 255 || length + gaps + 2 * outcome.set_count > NEAR_DATA) return false;
  for (int i = 0; i < outcome.gap_count; ++i) {
    if (outcome.left_gaps[i] > 255 || (outcome.right_gaps != nullptr && outcome.right_gaps[i] > 255)) return false;
  }
  return true;
}

void store_near(LineCache& cache, int position, const int8_t* cells, int length, uint64_t hash, const LineOutcome& outcome) {
  if (cache.near == nullptr) {
    map_near_table(cache, NEAR_FIRST_ENTRIES);
  } else if (++cache.near_stores > 2 * cache.near_entries && cache.near_entries < NEAR_MAX_ENTRIES) {
    map_near_table(cache, cache.near_entries * 2);  // the working set outgrew the table
  }
  NearEntry& entry = cache.near[hash & (cache.near_entries - 1)];
  entry.hash = hash;
  entry.position = static_cast<uint16_t>(position);
  entry.length = static_cast<uint8_t>(length);
  entry.result = outcome.result;
  entry.status = outcome.status;
  entry.gap_count = static_cast<uint8_t>(outcome.gap_count);
  entry.set_count = static_cast<uint8_t>(outcome.set_count);
  entry.has_right = outcome.right_gaps != nullptr;
  uint8_t* p = entry.data;
  std::memcpy(p, cells, static_cast<size_t>(length));
  p += length;
  for (int i = 0; i < outcome.gap_count; ++i) *p++ = static_cast<uint8_t>(outcome.left_gaps[i]);
  if (entry.has_right) {
    for (int i = 0; i < outcome.gap_count; ++i) *p++ = static_cast<uint8_t>(outcome.right_gaps[i]);
  }
  for (int i = 0; i < outcome.set_count; ++i) *p++ = static_cast<uint8_t>(outcome.set_positions[i]);
  std::memcpy(p, outcome.set_values, outcome.set_count);
}

bool find_near(LineCache& cache, int position, const int8_t* cells, int length, uint64_t hash, StoredOutcome* out) {
  if (cache.near == nullptr) return false;
  const NearEntry& entry = cache.near[hash & (cache.near_entries - 1)];
  if (entry.hash != hash || entry.position != position || entry.length != length ||
      !same_cells(entry.data, cells, length)) {
    return false;
  }
  describe(out, entry.result, entry.status, true, entry.has_right != 0, entry.gap_count, entry.set_count,
           entry.data + length);
  return true;
}

size_t far_entry_size(int length, int gap_count, bool has_right, int set_count) {
  size_t size = align8(sizeof(FarHeader) + static_cast<size_t>(length));
  size += static_cast<size_t>(gap_count) * 2 * (has_right ? 2 : 1) + static_cast<size_t>(set_count) * 3;
  return align8(size);
}

void clear_far(LineCache& cache) {
  std::fill(cache.slots.begin(), cache.slots.end(), Slot{0, 0});
  cache.used_slots = 0;
  cache.arena.clear();
}

void grow_slots(LineCache& cache) {
  std::vector<Slot> old;
  old.swap(cache.slots);
  cache.slots.assign(old.empty() ? FIRST_SLOTS : old.size() * 2, Slot{0, 0});
  const size_t mask = cache.slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.offset_plus_one == 0) continue;
    size_t i = slot.tag & mask;
    while (cache.slots[i].offset_plus_one != 0) i = (i + 1) & mask;
    cache.slots[i] = slot;
  }
}

bool find_far(LineCache& cache, int position, const int8_t* cells, int length, uint64_t hash, StoredOutcome* out) {
  if (cache.slots.empty()) return false;
  const size_t mask = cache.slots.size() - 1;
  const uint32_t tag = static_cast<uint32_t>(hash >> 32);
  for (size_t i = tag & mask;; i = (i + 1) & mask) {
    const Slot& slot = cache.slots[i];
    if (slot.offset_plus_one == 0) return false;
    if (slot.tag != tag) continue;
    const uint8_t* base = cache.arena.data() + (slot.offset_plus_one - 1);
    FarHeader header;
    std::memcpy(&header, base, sizeof header);
    if (header.position != position || header.length != length || !same_cells(base + sizeof header, cells, length)) {
      continue;
    }
    describe(out, header.result, header.status, false, header.has_right != 0, header.gap_count, header.set_count,
             base + align8(sizeof header + header.length));
    return true;
  }
}

void store_far(LineCache& cache, int position, const int8_t* cells, int length, uint64_t hash, const LineOutcome& outcome) {
  const bool has_right = outcome.right_gaps != nullptr;
  const size_t size = far_entry_size(length, outcome.gap_count, has_right, outcome.set_count);
  if (cache.arena.size() + size > ARENA_LIMIT || (cache.used_slots + 1) * 2 > MAX_SLOTS) {
    clear_far(cache);
    ++cache.stats.flushes;
  }
  if ((cache.used_slots + 1) * 2 > cache.slots.size()) grow_slots(cache);

  const size_t offset = cache.arena.size();
  if (offset + size > cache.arena.capacity()) {
    cache.arena.reserve(std::min(ARENA_LIMIT, std::max(offset + size, cache.arena.capacity() * 2 + 4096)));
  }
  cache.arena.resize(offset + size);
  uint8_t* base = cache.arena.data() + offset;
  const FarHeader header{static_cast<uint16_t>(position), static_cast<uint16_t>(length), outcome.result,
                         outcome.status, static_cast<uint8_t>(has_right), 0, outcome.gap_count, outcome.set_count};
  std::memcpy(base, &header, sizeof header);
  std::memcpy(base + sizeof header, cells, static_cast<size_t>(length));
  uint8_t* p = base + align8(sizeof header + static_cast<size_t>(length));
  std::memcpy(p, outcome.left_gaps, outcome.gap_count * 2u);
  p += outcome.gap_count * 2;
  if (has_right) {
    std::memcpy(p, outcome.right_gaps, outcome.gap_count * 2u);
    p += outcome.gap_count * 2;
  }
  std::memcpy(p, outcome.set_positions, outcome.set_count * 2u);
  std::memcpy(p + outcome.set_count * 2, outcome.set_values, outcome.set_count);

  const size_t mask = cache.slots.size() - 1;
  const uint32_t tag = static_cast<uint32_t>(hash >> 32);
  size_t i = tag & mask;
  while (cache.slots[i].offset_plus_one != 0) i = (i + 1) & mask;
  cache.slots[i] = Slot{tag, static_cast<uint32_t>(offset + 1)};
  ++cache.used_slots;
}

}  // namespace

LineCache* line_cache_create() { return new LineCache; }

void line_cache_destroy(LineCache* cache) {
  if (cache == nullptr) return;
  release_all(*cache);
  delete cache;
}

uint64_t line_cache_hash(int position, const int8_t* cells, int length) {
  // Each 8-byte word is mixed on its own, so the multiplications do not wait
  // for each other.
  uint64_t h = static_cast<uint64_t>(position) << 48 ^ static_cast<uint64_t>(length) << 32;
  uint64_t lane = 0x9E3779B97F4A7C15ull;
  int p = 0;
  for (; p + 8 <= length; p += 8, lane += 0x9E3779B97F4A7C15ull) {
    h ^= (load_word(cells + p) + lane) * 0xBF58476D1CE4E5B9ull;
  }
  if (p < length) h ^= ((load_word(cells + p) & low_bytes(length - p)) + lane) * 0xBF58476D1CE4E5B9ull;
  h ^= h >> 31;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 29;
  return h;
}

bool line_cache_find(LineCache& cache, int position, const int8_t* cells, int length, uint64_t hash, StoredOutcome* outcome) {
  ++cache.stats.lookups;
  if (find_near(cache, position, cells, length, hash, outcome) || find_far(cache, position, cells, length, hash, outcome)) {
    ++cache.stats.hits;
    return true;
  }
  return false;
}

void line_cache_store(LineCache& cache, int position, const int8_t* cells, int length, uint64_t hash, const LineOutcome& outcome) {
  if (fits_near(length, outcome)) {
    store_near(cache, position, cells, length, hash, outcome);
  } else {
    store_far(cache, position, cells, length, hash, outcome);
  }
}

LineCacheStats line_cache_stats(const LineCache& cache) {
  LineCacheStats stats = cache.stats;
  stats.bytes = cache.arena.capacity() + cache.slots.capacity() * sizeof(Slot) +
                cache.near_entries * sizeof(NearEntry);
  return stats;
}
