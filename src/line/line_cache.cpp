#include "line/line_cache.h"

#include <algorithm>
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
  cache.stats = LineCacheStats{};
  if (!on) {
    std::vector<Slot>().swap(cache.slots);
    std::vector<uint8_t>().swap(cache.arena);
  }
}

bool line_cache_enabled() { return cache.enabled; }

uint64_t line_cache_hash(int position, const int8_t* cells, int length) {
  uint64_t h = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(position + 1);
  int p = 0;
  for (; p + 8 <= length; p += 8) {
    uint64_t word;
    std::memcpy(&word, cells + p, 8);
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, cells + p, static_cast<size_t>(length - p));
  h = (h ^ tail ^ (static_cast<uint64_t>(length) << 56)) * 0x94D049BB133111EBull;
  h ^= h >> 29;
  return h;
}

bool line_cache_find(int position, const int8_t* cells, int length, uint64_t hash, LineOutcome* outcome) {
  ++cache.stats.lookups;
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
  stats.bytes = cache.arena.capacity() + cache.slots.capacity() * sizeof(Slot);
  return stats;
}
