#include "line/line_cache.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstring>
#include <vector>

namespace {

// Memory bounds: the arena of stored outcomes and the slot table together
// stay under 64 MiB.
constexpr size_t ARENA_LIMIT = size_t{48} << 20;
constexpr size_t MAX_SLOTS = size_t{1} << 21;  // 8 bytes each: 16 MiB
constexpr size_t FIRST_SLOTS = size_t{1} << 12;

// One stored outcome in the arena, followed by: the cells (length bytes),
// the left gaps, the right gaps (if any), the set positions and values.
struct EntryHeader {
  uint16_t position;
  uint16_t length;
  int8_t result;
  int8_t status;
  uint8_t has_right;
  uint8_t unused;
  uint16_t gap_count;
  uint16_t set_count;
};

// A slot: the upper 32 bits of the hash and the entry's arena offset + 1
// (0 marks an empty slot).
struct Slot {
  uint32_t hash;
  uint32_t offset_plus_one;
};

struct Cache {
  bool enabled = false;
  std::vector<Slot> slots;
  size_t used_slots = 0;
  std::vector<uint8_t> arena;
  LineCacheStats stats{};
};
Cache cache;

// Most repeated states recur soon after they were last seen, so short lines
// are kept first in a direct-mapped table of fixed-size entries that holds
// the whole outcome inline: one memory access per lookup instead of a slot
// and an arena entry. Outcomes that do not fit go to the arena table.
constexpr size_t NEAR_ENTRIES = size_t{1} << 16;  // 128 bytes each: 8 MiB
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
  // cells, left gaps, right gaps (one byte each), set positions, set values
  uint8_t data[NEAR_DATA];
};
static_assert(sizeof(NearEntry) == 128);
NearEntry* near_table = nullptr;

// Decoded outcome of a near entry, in the widths of the arena entries.
struct NearScratch {
  int16_t left_gaps[CLUE_SLOTS];
  int16_t right_gaps[CLUE_SLOTS];
  uint16_t set_positions[MAX_LINES];
};
NearScratch near_scratch;

// Zeroed pages mapped on first touch, in huge pages where the system allows:
// lookups land anywhere in the table, and small pages would cost a TLB miss
// on nearly every one.
constexpr size_t HUGE_PAGE = size_t{2} << 20;
void* near_mapping = nullptr;
size_t near_mapping_size = 0;

NearEntry* allocate_near_table() {
  near_mapping_size = NEAR_ENTRIES * sizeof(NearEntry) + HUGE_PAGE;
  near_mapping = mmap(nullptr, near_mapping_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (near_mapping == MAP_FAILED) {
    near_mapping = nullptr;
    throw std::bad_alloc();
  }
  const uintptr_t start = (reinterpret_cast<uintptr_t>(near_mapping) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  madvise(reinterpret_cast<void*>(start), NEAR_ENTRIES * sizeof(NearEntry), MADV_HUGEPAGE);
  return reinterpret_cast<NearEntry*>(start);
}

void release_near_table() {
  if (near_mapping != nullptr) munmap(near_mapping, near_mapping_size);
  near_mapping = nullptr;
  near_table = nullptr;
}

bool fits_near(int length, const LineOutcome& outcome) {
  const int gaps = outcome.gap_count * (outcome.right_gaps != nullptr ? 2 : 1);
  if (length > 255 || length + gaps + 2 * outcome.set_count > NEAR_DATA) return false;
  for (int i = 0; i < outcome.gap_count; ++i) {
    if (outcome.left_gaps[i] > 255 || (outcome.right_gaps != nullptr && outcome.right_gaps[i] > 255)) return false;
  }
  return true;
}

void store_near(int position, const int8_t* cells, int length, uint64_t hash, const LineOutcome& outcome) {
  NearEntry& entry = near_table[hash & (NEAR_ENTRIES - 1)];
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

bool find_near(int position, const int8_t* cells, int length, uint64_t hash, LineOutcome* out) {
  const NearEntry& entry = near_table[hash & (NEAR_ENTRIES - 1)];
  if (entry.hash != hash || entry.position != position || entry.length != length ||
      std::memcmp(entry.data, cells, static_cast<size_t>(length)) != 0) {
    return false;
  }
  const uint8_t* p = entry.data + length;
  for (int i = 0; i < entry.gap_count; ++i) near_scratch.left_gaps[i] = *p++;
  if (entry.has_right) {
    for (int i = 0; i < entry.gap_count; ++i) near_scratch.right_gaps[i] = *p++;
  }
  for (int i = 0; i < entry.set_count; ++i) near_scratch.set_positions[i] = *p++;
  out->result = entry.result;
  out->status = entry.status;
  out->gap_count = entry.gap_count;
  out->set_count = entry.set_count;
  out->left_gaps = near_scratch.left_gaps;
  out->right_gaps = entry.has_right ? near_scratch.right_gaps : nullptr;
  out->set_positions = near_scratch.set_positions;
  out->set_values = reinterpret_cast<const int8_t*>(p);
  return true;
}

size_t align8(size_t n) { return (n + 7) & ~size_t{7}; }

size_t entry_size(int length, int gap_count, bool has_right, int set_count) {
  size_t size = sizeof(EntryHeader) + static_cast<size_t>(length);
  size = align8(size) + static_cast<size_t>(gap_count) * 2 * (has_right ? 2 : 1);
  size += static_cast<size_t>(set_count) * 3;
  return align8(size);
}

void clear_contents() {
  std::fill(cache.slots.begin(), cache.slots.end(), Slot{0, 0});
  cache.used_slots = 0;
  cache.arena.clear();
}

// Fills *out from the entry at `offset`.
void decode(size_t offset, LineOutcome* out) {
  const uint8_t* base = cache.arena.data() + offset;
  EntryHeader header;
  std::memcpy(&header, base, sizeof header);
  const uint8_t* p = base + align8(sizeof(EntryHeader) + header.length);
  out->result = header.result;
  out->status = header.status;
  out->gap_count = header.gap_count;
  out->set_count = header.set_count;
  out->left_gaps = reinterpret_cast<const int16_t*>(p);
  p += header.gap_count * 2;
  out->right_gaps = header.has_right ? reinterpret_cast<const int16_t*>(p) : nullptr;
  if (header.has_right) p += header.gap_count * 2;
  out->set_positions = reinterpret_cast<const uint16_t*>(p);
  out->set_values = reinterpret_cast<const int8_t*>(p + header.set_count * 2);
}

void grow_slots() {
  std::vector<Slot> old;
  old.swap(cache.slots);
  cache.slots.assign(old.empty() ? FIRST_SLOTS : old.size() * 2, Slot{0, 0});
  const size_t mask = cache.slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.offset_plus_one == 0) continue;
    size_t i = slot.hash & mask;  // slots are placed by the upper hash bits
    while (cache.slots[i].offset_plus_one != 0) i = (i + 1) & mask;
    cache.slots[i] = slot;
  }
}

}  // namespace

void line_cache_enable(bool on) {
  cache.enabled = on;
  clear_contents();
  release_near_table();
  cache.stats = LineCacheStats{};
  if (!on) {
    std::vector<Slot>().swap(cache.slots);
    std::vector<uint8_t>().swap(cache.arena);
  }
}

bool line_cache_enabled() { return cache.enabled; }

uint64_t line_cache_hash(int position, const int8_t* cells, int length) {
  // Each 8-byte word is mixed on its own, so the multiplications do not wait
  // for each other; the bytes after the last cell are zero (see the header).
  uint64_t h = static_cast<uint64_t>(position) << 48 ^ static_cast<uint64_t>(length) << 32;
  for (int p = 0, lane = 1; p < length; p += 8, ++lane) {
    uint64_t word;
    std::memcpy(&word, cells + p, 8);
    h ^= (word + 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(lane)) * 0xBF58476D1CE4E5B9ull;
  }
  h ^= h >> 31;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 29;
  return h;
}

bool line_cache_find(int position, const int8_t* cells, int length, uint64_t hash, LineOutcome* outcome) {
  ++cache.stats.lookups;
  if (near_table != nullptr && length <= 255 && find_near(position, cells, length, hash, outcome)) {
    ++cache.stats.hits;
    return true;
  }
  if (cache.slots.empty()) return false;
  const size_t mask = cache.slots.size() - 1;
  const uint32_t tag = static_cast<uint32_t>(hash >> 32);
  for (size_t i = tag & mask;; i = (i + 1) & mask) {
    const Slot& slot = cache.slots[i];
    if (slot.offset_plus_one == 0) return false;
    if (slot.hash != tag) continue;
    const size_t offset = slot.offset_plus_one - 1;
    EntryHeader header;
    std::memcpy(&header, cache.arena.data() + offset, sizeof header);
    if (header.position != position || header.length != length ||
        std::memcmp(cache.arena.data() + offset + sizeof header, cells, static_cast<size_t>(length)) != 0) {
      continue;
    }
    decode(offset, outcome);
    ++cache.stats.hits;
    return true;
  }
}

void line_cache_store(int position, const int8_t* cells, int length, uint64_t hash, const LineOutcome& outcome) {
  if (fits_near(length, outcome)) {
    if (near_table == nullptr) {
      near_table = allocate_near_table();
    }
    store_near(position, cells, length, hash, outcome);
    return;
  }
  const bool has_right = outcome.right_gaps != nullptr;
  const size_t size = entry_size(length, outcome.gap_count, has_right, outcome.set_count);
  if (cache.arena.size() + size > ARENA_LIMIT ||
      (cache.used_slots + 1) * 2 > MAX_SLOTS) {
    clear_contents();
    ++cache.stats.flushes;
  }
  if ((cache.used_slots + 1) * 2 > cache.slots.size()) grow_slots();

  const size_t offset = cache.arena.size();
  if (offset + size > cache.arena.capacity()) {
    cache.arena.reserve(std::min(ARENA_LIMIT, std::max(offset + size, cache.arena.capacity() * 2 + 4096)));
  }
  cache.arena.resize(offset + size);
  uint8_t* base = cache.arena.data() + offset;
  const EntryHeader header{static_cast<uint16_t>(position), static_cast<uint16_t>(length), outcome.result,
                           outcome.status, static_cast<uint8_t>(has_right), 0, outcome.gap_count,
                           outcome.set_count};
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

LineCacheStats line_cache_stats() {
  LineCacheStats stats = cache.stats;
  stats.bytes = cache.arena.capacity() + cache.slots.capacity() * sizeof(Slot) +
                (near_table != nullptr ? NEAR_ENTRIES * sizeof(NearEntry) : 0);
  return stats;
}
