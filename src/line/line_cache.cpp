#include "line/line_cache.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace kerol {

namespace {

uint64_t load_word(const void* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// Mask of the first `bytes` (1 to 8) bytes of a little-endian word.
uint64_t low_bytes(int bytes) { return ~uint64_t{0} >> (64 - 8 * bytes); }

// Word i of a line's cells, the bytes beyond the line's end cleared.
uint64_t cell_word(const int8_t* cells, int length, int i) {
  const uint64_t word = load_word(cells + 8 * i);
  const int left = length - 8 * i;
  return left >= 8 ? word : word & low_bytes(left);
}

// Top bit set in each byte where two words of cell codes (below 64) differ.
uint64_t changed_bytes(uint64_t a, uint64_t b) { return ((a ^ b) + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull; }

// Slots are read and written one 8-byte word at a time through atomic
// accesses, so that a reader racing a writer reads words of either outcome
// but never a torn word, and the version check below tells it which.
uint64_t load_acquire(const uint64_t& word) {
  return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(word)).load(std::memory_order_acquire);
}
void store_release(uint64_t& word, uint64_t value) {
  std::atomic_ref<uint64_t>(word).store(value, std::memory_order_release);
}

// A slot of W = ceil(length / 8) cell words:
//   word 0          version (low 32 bits; odd while a writer is at work, 0 never
//                   written) and tag (the hash's upper 32 bits),
//   word 1          table position, length, result and status,
//   M = LINE_CACHE_MASK_WORDS words from word 2: the positions the deduction
//                   set, bit p % 64 of word 2 + p / 64,
//   W words         the key cells, bytes beyond the length cleared,
//   W words         the cells after the deduction, likewise.
// Slots are a whole number of 64-byte lines; lines of one length share one
// table, so a picture uses at most two tables (its rows and its columns).
// Such tables serve lines of up to NEAR_WORDS words: a slot is read in one
// go, one to three 64-byte lines. Longer lines go to the far log (below).
constexpr int NEAR_WORDS = LINE_CACHE_NEAR_LENGTH / 8;
static_assert(NEAR_WORDS == 7, "the lookup has one copy per word count, 1 to 7");
constexpr size_t LINE_BYTES = 64;

constexpr int MASK_WORDS = LINE_CACHE_MASK_WORDS;
constexpr int NEAR_KEY = 2 + MASK_WORDS;  // first key word

// Table 0 holds packed lines (see line_cache_find_packed) in 32-byte slots:
//   word 0   version (low 32 bits, as above), table position (16 bits),
//            result and status (8 bits each),
//   word 1   the key, the line's cells packed,
//   word 2   the cells after the deduction, packed,
//   word 3   unused.
constexpr int PACKED_TABLE = 0;
constexpr size_t PACKED_STRIDE = 32;

// Tables NEAR_WORDS + 1 to NEAR_WORDS + LONG_WORDS hold lines kept packed
// in words (see line_cache_find_words) of up to LONG_WORDS words, table
// NEAR_WORDS + n those of n words, in slots of 32 bytes for one word and of
// one 64-byte line for two or three:
//   word 0          version and tag, as in a short line's slot,
//   word 1          table position, word count, result and status, and the
//                   hash's low bits, as in a short line's slot,
//   n words         the key, the line's cells packed,
//   n words         the cells after the deduction, packed.
// Longer ones go to the far log, as the longer lines of cell codes do.
constexpr int LONG_WORDS = 3;
constexpr int WORDS_TABLES = NEAR_WORDS;  // table WORDS_TABLES + n: n words
constexpr int TABLE_COUNT = WORDS_TABLES + LONG_WORDS + 1;
constexpr int WORDS_KEY = 2;  // first key word

enum TableKind : uint8_t { NEAR_KIND, PACKED_KIND, WORDS_KIND };
TableKind kind_of_table(int table) {
  return table == PACKED_TABLE ? PACKED_KIND : table > WORDS_TABLES ? WORDS_KIND : NEAR_KIND;
}

size_t slot_stride(int table) {
  if (table == PACKED_TABLE || table == WORDS_TABLES + 1) return PACKED_STRIDE;
  if (table > WORDS_TABLES) return LINE_BYTES;
  const size_t bytes = 8 * NEAR_KEY + 16 * static_cast<size_t>(table);
  return (bytes + LINE_BYTES - 1) / LINE_BYTES * LINE_BYTES;
}

// The far log holds the outcomes of longer lines, appended one after the
// other to a ring of bytes, and an index of 8-way buckets of 8-byte slots
// pointing at them (see index_bucket). Appending keeps the outcomes of one trial side by side,
// and a trial repeated later looks them up in the same order, so its lookups
// meet the same few pages and lines of memory the trial's first pass wrote.
//
// An entry is written in place at its log position (the number of bytes
// appended before it; its ring offset is the position modulo the ring's
// capacity, see claim) and only then published in the index.
//
// Once the log wraps around, the writers of one place in the ring come from
// different turns of the log, and a writer may stall between claiming its
// bytes and writing them while others go round and write there again: its
// late words would land inside newer entries, whose readers would take a
// newer key with an older outcome. So the ring is cut into chunks of
// FAR_CHUNK_BYTES, and each chunk has a word telling which turn owns it and
// how many writers of that turn are at work in it (see enter_chunk). A writer
// enters the chunks its entry lies in before it writes and leaves them after;
// it enters a chunk only when the chunk is at its own turn, or at an older
// one with no writer left, which moves the chunk on to its turn. A writer
// that finds its chunk at a newer turn, or held by writers of an older one,
// stores nothing. Writers of one turn never share bytes (their claims are
// apart), so an entry's bytes change after it was written only once its
// chunk has moved on: a reader copies the entry and accepts it only if its
// chunks are still at the entry's turn.
//
// Entry words: the identity word (table position, length, result, status,
// count of cells set), the key cells, the positions of the cells set (four
// 16-bit positions per word), their codes (eight per word).
//
// The ring starts at FIRST_BYTES and doubles whenever the log reaches its
// end, up to what was reserved; from then on it wraps around and new entries
// replace the oldest.
constexpr size_t INDEX_SHARE = 16;  // ring bytes per index byte

constexpr int LOG_POSITION_BITS = 40;
constexpr uint64_t LOG_POSITION_MASK = (uint64_t{1} << LOG_POSITION_BITS) - 1;

// A chunk's word: the log position where the ring's turn that owns the
// chunk began (a multiple of the capacity, so its low bits are clear) and,
// in CHUNK_WRITERS, the writers of that turn at work in the chunk.
constexpr size_t FAR_CHUNK_BYTES = 4096;
constexpr size_t CHUNK_SHARE = FAR_CHUNK_BYTES / sizeof(uint64_t);  // ring bytes per chunk-word byte
constexpr uint64_t CHUNK_WRITERS = 0xFFFF;

struct FarLog {
  uint8_t* ring_base = nullptr;
  uint64_t* index = nullptr;
  uint64_t* chunks = nullptr;  // one word per chunk of the ring, see enter_chunk
  size_t index_buckets = 0;    // a power of two
  void* mapping = nullptr;
  size_t mapping_size = 0;
  size_t capacity = 0;            // ring bytes reserved, a power of two
  std::atomic<size_t> ring{0};    // ring bytes in use, a power of two
  std::atomic<uint64_t> tail{0};  // log bytes claimed so far
};

size_t far_entry_words(int words, int set_count) {
  return 1 + static_cast<size_t>(words) + static_cast<size_t>(set_count + 3) / 4 +
         static_cast<size_t>(set_count + 7) / 8;
}

uint64_t identity_word(int position, int length, int result, int status, int set_count = 0) {
  return static_cast<uint64_t>(static_cast<uint16_t>(position)) | static_cast<uint64_t>(length) << 16 |
         static_cast<uint64_t>(static_cast<uint8_t>(result)) << 32 |
         static_cast<uint64_t>(static_cast<uint8_t>(status)) << 40 | static_cast<uint64_t>(set_count) << 48;
}
constexpr uint64_t IDENTITY_KEY = 0xFFFFFFFFull;  // position and length
constexpr uint64_t NEAR_HASH_BITS = 0xFFFF;       // kept in a short-line slot's identity word

// A table starts at FIRST_BYTES worth of slots and doubles, up to what was
// reserved, each time stores have replaced half as many outcomes as it
// holds: the working set of the search is then larger than the table. A
// search that ends soon, or keeps meeting the same lines, keeps a small
// table. Doubling moves the outcomes whose slot changes and clears nothing;
// the pages of the slots not used yet are never touched, so they cost no
// memory.
constexpr size_t FIRST_BYTES = size_t{256} << 10;
constexpr size_t MIN_RESERVE = size_t{64} << 10;
constexpr size_t MAX_TABLE_BYTES = size_t{8} << 20;
constexpr size_t MAX_RING_BYTES = size_t{64} << 20;
constexpr size_t DEFAULT_RESERVE_LIMIT = size_t{96} << 20;
constexpr size_t HUGE_PAGE = size_t{2} << 20;
constexpr uint64_t POPULATE_BYTES = uint64_t{256} << 10;  // ring bytes mapped in at a time

struct Table {
  uint8_t* base = nullptr;
  void* mapping = nullptr;
  size_t mapping_size = 0;
  size_t stride = 0;
  size_t capacity = 0;          // slots reserved, a power of two
  std::atomic<size_t> mask{0};  // slots in use - 1
  // Written by every replacing store: kept off the line of `mask`, which
  // every lookup reads.
  alignas(64) std::atomic<size_t> replaced{0};  // outcomes replaced since the last doubling
  std::atomic<bool> growing{false};             // a thread is doubling the slots in use
  bool huge = false;                            // the reservation is aligned for huge pages
  TableKind kind = NEAR_KIND;
};

}  // namespace

struct LineCache {
  std::atomic<Table*> tables[TABLE_COUNT] = {};
  std::atomic<FarLog*> far{nullptr};
  std::atomic<bool> far_unavailable{false};
  std::atomic<bool> unavailable[TABLE_COUNT] = {};  // no reservation could be had
  std::mutex create_lock;
  size_t reserve_left = 0;  // address space this memo may still reserve
  std::atomic<size_t> reserved{0};
  // Event counts, one set per stripe of threads, each on lines of its own: a
  // counter bumped at every lookup by several threads on one line would make
  // every lookup wait for that line.
  struct alignas(64) Counters {
    uint64_t lookups = 0;
    uint64_t hits = 0;
    uint64_t stores = 0;
    uint64_t skipped_stores = 0;
  };
  static constexpr size_t COUNTER_STRIPES = 16;
  Counters counters[COUNTER_STRIPES];
};

namespace {

// Reserve bound set by line_cache_set_reserve_limit; 0: the default.
std::atomic<size_t> reserve_limit{0};

std::atomic<LineCacheFarStoreHook> far_store_hook{nullptr};

// Counts one more event on a counter that several threads may bump: a plain
// load and store, no locked instruction; a lost count only makes the
// figure smaller.
std::atomic<size_t> next_counter_stripe{0};

// The counters the calling thread bumps: its stripe is picked at its first
// count (0 means not picked yet), without a guarded initialisation at every
// call.
constinit thread_local size_t counter_stripe = 0;
LineCache::Counters& counters_of(LineCache& cache) {
  if (counter_stripe == 0) {
    counter_stripe = 1 + next_counter_stripe.fetch_add(1, std::memory_order_relaxed) % LineCache::COUNTER_STRIPES;
  }
  return cache.counters[counter_stripe - 1];
}

void count(uint64_t& counter) {
  std::atomic_ref<uint64_t> value(counter);
  value.store(value.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace

// Address space the process may still map without reaching its limits (the
// address-space limit, and the data limit that private mappings count
// against), or SIZE_MAX when neither is set.
size_t address_space_room() {
  size_t limit = SIZE_MAX;
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit bound;
    if (getrlimit(resource, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY && bound.rlim_cur < limit) {
      limit = static_cast<size_t>(bound.rlim_cur);
    }
  }
  if (limit == SIZE_MAX) return SIZE_MAX;
  size_t in_use = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    unsigned long pages = 0;
    if (std::fscanf(statm, "%lu", &pages) == 1) in_use = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::fclose(statm);
  }
  return limit > in_use ? limit - in_use : 0;
}

namespace {

// Address space all memos of the process have reserved.
std::atomic<size_t> reserved_by_memos{0};

// What this memo may reserve now: its own bound, and when the process has a
// limit, so much that all memos together hold at most a quarter of what the
// process may map besides them, so that the solve itself (and the threads of
// the search, each with a memo of its own) keeps the rest.
size_t budget(const LineCache& cache) {
  const size_t room = address_space_room();
  if (room == SIZE_MAX) return cache.reserve_left;
  const size_t all = reserved_by_memos.load(std::memory_order_relaxed);
  const size_t share = (room / 4) + all / 4;
  return std::min(cache.reserve_left, share > all ? share - all : 0);
}

void note_reserved(LineCache& cache, size_t bytes) {
  cache.reserve_left -= bytes;
  cache.reserved.fetch_add(bytes, std::memory_order_relaxed);
  reserved_by_memos.fetch_add(bytes, std::memory_order_relaxed);
}

// Maps in the pages of `bytes` bytes of the memo's memory, written, in one
// call. Left to page faults, each page was first mapped as the zero page by
// a lookup and copied at its first store, and on many threads those faults
// contended for the process's page tables: more system time than search.
// Where the kernel cannot populate, pages fault in as before.
void populate(uint8_t* begin, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  madvise(begin, bytes, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)bytes;
#endif
}

// Reserves table number `words` (see slot_stride): as many slots as the
// budget allows, fewer when the system refuses, none below MIN_RESERVE.
Table* create_table(LineCache& cache, int words) {
  const size_t stride = slot_stride(words);
  const size_t allowed = budget(cache);
  size_t capacity = 1;
  // A quarter of the budget at most: the far log and the other table may
  // still come. A table of lines kept packed in words holds no more slots
  // than the low bits of the hash its slots keep can place: the memo cannot
  // hash such a key again (it does not know the codes behind the packed
  // values), so a doubling past them could not move its outcomes.
  const size_t most_slots = kind_of_table(words) == WORDS_KIND ? NEAR_HASH_BITS + 1 : SIZE_MAX;
  while (capacity * 2 * stride <= std::min(MAX_TABLE_BYTES, allowed / 4) && capacity * 2 <= most_slots) capacity *= 2;
  for (; capacity * stride >= MIN_RESERVE; capacity /= 2) {
    const size_t bytes = capacity * stride;
    if (bytes > allowed / 4) continue;
    const bool huge = bytes >= 2 * HUGE_PAGE;
    const size_t mapping_size = bytes + (huge ? HUGE_PAGE : 0);
    void* mapping =
        mmap(nullptr, mapping_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) continue;
    uintptr_t start = reinterpret_cast<uintptr_t>(mapping);
    if (huge) start = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    auto* table = new (std::nothrow) Table;
    if (table == nullptr) {
      munmap(mapping, mapping_size);
      return nullptr;
    }
    table->base = reinterpret_cast<uint8_t*>(start);
    table->mapping = mapping;
    table->mapping_size = mapping_size;
    table->stride = stride;
    table->capacity = capacity;
    table->huge = huge;
    table->kind = kind_of_table(words);
    size_t first = 1;
    while (first * 2 * stride <= FIRST_BYTES && first * 2 <= capacity) first *= 2;
    table->mask.store(first - 1, std::memory_order_relaxed);
    // Large tables are looked up all over: huge pages save address
    // translations. Only the slots in use are mapped in (a short solve
    // touches little), and each doubling maps in its new half. The first
    // huge page's worth stays in small pages: a table that never grows past
    // it needs no more address translations than small pages give, while a
    // huge page would be cleared whole for the first slots, and now and
    // then the system takes many milliseconds to find one (a run of a
    // millisecond that only began to use its table waited for it).
    if (huge) madvise(table->base + HUGE_PAGE, bytes - HUGE_PAGE, MADV_HUGEPAGE);
    populate(table->base, first * stride);
    note_reserved(cache, mapping_size);
    return table;
  }
  return nullptr;
}

Table* table_for(const LineCache& cache, int words) { return cache.tables[words].load(std::memory_order_acquire); }

// What `made` points at, created by `create` at the first call (under the
// memo's lock, once); null, for good, when creating it failed.
template <typename T, typename Create>
T* create_once(LineCache& cache, std::atomic<T*>& made, std::atomic<bool>& unavailable, Create create) {
  T* object = made.load(std::memory_order_acquire);
  if (object != nullptr || unavailable.load(std::memory_order_relaxed)) return object;
  const std::lock_guard<std::mutex> hold(cache.create_lock);
  object = made.load(std::memory_order_acquire);
  if (object == nullptr && !unavailable.load(std::memory_order_relaxed)) {
    object = create();
    if (object == nullptr) unavailable.store(true, std::memory_order_relaxed);
    made.store(object, std::memory_order_release);
  }
  return object;
}

Table* table_for_store(LineCache& cache, int words) {
  return create_once(cache, cache.tables[words], cache.unavailable[words], [&] { return create_table(cache, words); });
}

// A line kept packed in words is told by its word count and the bits of
// its cells, in the length field of its identity word.
int words_length_field(int words, int cell_bits) { return words | cell_bits << 8; }

// After the slots in use doubled from mask + 1: copies each outcome of the
// lower half whose hash now picks the upper half to its new slot, so that a
// growing table keeps what it holds. A packed slot's hash is computed again
// from its position and key; the slot of a short line or of a line kept
// packed in words holds the low bits of its hash in its identity word, and
// beyond them a short line's hash is computed again from its key (the
// tables of lines kept packed in words never grow beyond those bits, see
// create_table). A slot of the upper half that a store has written
// meanwhile keeps its outcome; a slot being written is passed over.
void move_to_upper_half(Table& table, size_t mask) {
  constexpr size_t MAX_SLOT_WORDS = 3 * LINE_BYTES / 8;
  const size_t words = table.stride / 8;
  if (words > MAX_SLOT_WORDS) return;
  for (size_t i = 0; i <= mask; ++i) {
    const auto* from = reinterpret_cast<const uint64_t*>(table.base + i * table.stride);
    const uint64_t head = load_acquire(from[0]);
    if ((head & 1) != 0 || static_cast<uint32_t>(head) == 0) continue;
    // Word 1 tells whether the slot moves, unless the hash must be computed
    // again from the whole key.
    const uint64_t identity = load_acquire(from[1]);
    bool moves;
    if (table.kind == PACKED_KIND) {
      moves = (line_cache_mix(static_cast<int>(head >> 32 & 0xFFFF), identity) & (mask + 1)) != 0;
    } else if (table.kind == NEAR_KIND && (identity >> 16 & 0xFFFF) > static_cast<uint64_t>(LINE_CACHE_NEAR_LENGTH)) {
      continue;
    } else {
      moves = mask + 1 > NEAR_HASH_BITS || (identity >> 48 & (mask + 1)) != 0;
    }
    if (!moves) continue;
    uint64_t copy[MAX_SLOT_WORDS];
    copy[1] = identity;
    for (size_t w = 2; w < words; ++w) copy[w] = load_acquire(from[w]);
    if (load_acquire(from[0]) != head) continue;
    if (table.kind == NEAR_KIND && mask + 1 > NEAR_HASH_BITS) {
      const int position = static_cast<int>(identity & 0xFFFF);
      const int length = static_cast<int>(identity >> 16 & 0xFFFF);
      const uint64_t hash = line_cache_hash(position, reinterpret_cast<const int8_t*>(copy + NEAR_KEY), length);
      if (hash >> 32 != head >> 32 || (hash & (mask + 1)) == 0) continue;
    }
    auto* to = reinterpret_cast<uint64_t*>(table.base + (i + mask + 1) * table.stride);
    std::atomic_ref<uint64_t> to_head(to[0]);
    uint64_t never_written = 0;
    if (!to_head.compare_exchange_strong(never_written, 1, std::memory_order_acquire)) continue;
    for (size_t w = 1; w < words; ++w) store_release(to[w], copy[w]);
    to_head.store((head >> 32) << 32 | 2, std::memory_order_release);
  }
}

// One more outcome replaced: doubles the slots in use once half a table's
// worth has been replaced since the last doubling (the outcomes it holds stay
// found, see move_to_upper_half). Doubling sooner saves builds on larger
// searches but touches more pages on small ones. The new half is mapped in
// before the new mask lets any lookup or store reach it, so that threads
// sharing the table never fault on its pages.
void note_replaced(Table& table, size_t mask) {
  if (mask + 1 >= table.capacity) return;
  if (table.replaced.fetch_add(1, std::memory_order_relaxed) + 1 <= (mask + 1) / 2) return;
  if (table.growing.exchange(true, std::memory_order_acquire)) return;  // another thread doubles it
  if (table.mask.load(std::memory_order_relaxed) == mask) {
    populate(table.base + (mask + 1) * table.stride, (mask + 1) * table.stride);
    table.mask.store(mask * 2 + 1, std::memory_order_relaxed);
    table.replaced.store(0, std::memory_order_relaxed);
    move_to_upper_half(table, mask);
  }
  table.growing.store(false, std::memory_order_release);
}

uint64_t* slot_of(const Table& table, size_t mask, uint64_t hash) {
  return reinterpret_cast<uint64_t*>(table.base + (hash & mask) * table.stride);
}

// Makes the version of `slot` odd for writing and returns the word it held.
// Returns an odd word when another thread is writing the slot or won the
// race for it: that thread keeps the slot, and the store is counted as
// skipped.
uint64_t begin_write(LineCache& cache, uint64_t* slot) {
  std::atomic_ref<uint64_t> head(slot[0]);
  uint64_t old = head.load(std::memory_order_relaxed);
  if ((old & 1) != 0 || !head.compare_exchange_strong(old, old + 1, std::memory_order_acquire)) {
    count(counters_of(cache).skipped_stores);
    return 1;
  }
  return old;
}

// Ends the write begun on `slot` (its head was `old`): word 0 becomes `head`
// (upper 32 bits) with the next even version, and replacing an outcome may
// double the table.
void end_write(LineCache& cache, Table& table, size_t mask, uint64_t* slot, uint64_t old, uint64_t head) {
  const uint32_t version = static_cast<uint32_t>(old) + 2;
  std::atomic_ref<uint64_t>(slot[0]).store(head | version, std::memory_order_release);
  count(counters_of(cache).stores);
  if (static_cast<uint32_t>(old) != 0) note_replaced(table, mask);
}

// A store into a table's slot, begun by begin_store and ended by
// end_store.
struct SlotStore {
  Table* table;
  size_t mask;
  uint64_t* slot;
  uint64_t old;  // the head the slot held
};

// Begins a store into the slot of `hash` in table number `index`: false,
// and nothing to write, when the table cannot be had (counted as a skipped
// store) or another thread holds the slot.
bool begin_store(LineCache& cache, int index, uint64_t hash, SlotStore* store) {
  Table* table = table_for_store(cache, index);
  if (table == nullptr) {
    count(counters_of(cache).skipped_stores);
    return false;
  }
  const size_t mask = table->mask.load(std::memory_order_relaxed);
  uint64_t* slot = slot_of(*table, mask, hash);
  const uint64_t old = begin_write(cache, slot);
  if ((old & 1) != 0) return false;
  *store = SlotStore{table, mask, slot, old};
  return true;
}

void end_store(LineCache& cache, const SlotStore& store, uint64_t head) {
  end_write(cache, *store.table, store.mask, store.slot, store.old, head);
}

// Copies the outcome in `slot` into *outcome if the slot holds this key and
// no writer changed it meanwhile.
template <int words>
bool read_slot(const uint64_t* slot, int position, const int8_t* cells, int length, uint64_t hash,
               StoredOutcome* outcome) {
  const uint64_t head = load_acquire(slot[0]);
  if ((head & 1) != 0 || head >> 32 != hash >> 32) return false;
  const uint64_t identity = load_acquire(slot[1]);
  if ((identity & IDENTITY_KEY) != (identity_word(position, length, 0, 0) & IDENTITY_KEY)) return false;
  // Every key word is compared; one test at the end.
  uint64_t differ = 0;
  const uint64_t last_mask = low_bytes(length - 8 * (words - 1));
  for (int i = 0; i + 1 < words; ++i) differ |= load_acquire(slot[NEAR_KEY + i]) ^ load_word(cells + 8 * i);
  differ |= load_acquire(slot[NEAR_KEY + words - 1]) ^ (load_word(cells + 8 * (words - 1)) & last_mask);
  if (differ != 0) return false;
  for (int m = 0; m < MASK_WORDS; ++m) outcome->set_mask[m] = load_acquire(slot[2 + m]);
  for (int i = 0; i < words; ++i) {
    const uint64_t word = load_acquire(slot[NEAR_KEY + words + i]);
    std::memcpy(outcome->after + 8 * i, &word, 8);
  }
  // A writer that started meanwhile has changed the version.
  if (load_acquire(slot[0]) != head) return false;
  outcome->set_count = -1;
  outcome->result = static_cast<int8_t>(identity >> 32);
  outcome->status = static_cast<int8_t>(identity >> 40);
  return true;
}

// Maps in the far log's index and chunk words, which lookups and stores
// meet all over, at the log's creation (its ring is mapped in as the log
// reaches it, see claim): left to fault in (see populate), the index cost
// several per cent of a search of a few tens of milliseconds even on one
// thread. An index of whole huge pages lies on a huge page boundary and is
// mapped in as huge pages, a fifth of the cost of small ones.
void populate_far(const FarLog& far) {
  const size_t index_bytes = far.index_buckets * LINE_BYTES;
  if (reinterpret_cast<uintptr_t>(far.index) % HUGE_PAGE == 0 && index_bytes % HUGE_PAGE == 0) {
    madvise(far.index, index_bytes, MADV_HUGEPAGE);
  }
  populate(reinterpret_cast<uint8_t*>(far.index), index_bytes);
  populate(reinterpret_cast<uint8_t*>(far.chunks), far.capacity / CHUNK_SHARE);
}

// Reserves the far log: as large a ring as the budget allows with its index
// (one slot per 128 bytes of ring) and its chunk words, smaller when the
// system refuses, none below MIN_RESERVE.
FarLog* create_far(LineCache& cache) {
  size_t capacity = MIN_RESERVE;
  const size_t allowed = budget(cache);
  const auto far_bytes = [](size_t ring) { return ring + ring / INDEX_SHARE + ring / CHUNK_SHARE; };
  while (far_bytes(capacity * 2) <= std::min(MAX_RING_BYTES, allowed)) capacity *= 2;
  for (; capacity >= MIN_RESERVE; capacity /= 2) {
    const size_t index_bytes = capacity / INDEX_SHARE;
    const size_t bytes = far_bytes(capacity);
    if (bytes > allowed) continue;
    // An index of whole huge pages starts on a huge page boundary (and so
    // does the ring after it), where the budget has room for the alignment.
    const bool huge = index_bytes % HUGE_PAGE == 0 && bytes + HUGE_PAGE <= allowed;
    const size_t mapping_size = bytes + (huge ? HUGE_PAGE : 0);
    void* mapping =
        mmap(nullptr, mapping_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) continue;
    auto* far = new (std::nothrow) FarLog;
    if (far == nullptr) {
      munmap(mapping, mapping_size);
      return nullptr;
    }
    uintptr_t start = reinterpret_cast<uintptr_t>(mapping);
    if (huge) start = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    far->mapping = mapping;
    far->mapping_size = mapping_size;
    far->index = reinterpret_cast<uint64_t*>(start);
    far->index_buckets = index_bytes / LINE_BYTES;
    far->ring_base = reinterpret_cast<uint8_t*>(start) + index_bytes;
    far->chunks = reinterpret_cast<uint64_t*>(far->ring_base + capacity);
    far->capacity = capacity;
    far->ring.store(std::min(capacity, FIRST_BYTES), std::memory_order_relaxed);
    populate_far(*far);
    note_reserved(cache, mapping_size);
    return far;
  }
  return nullptr;
}

FarLog* far_for_store(LineCache& cache) {
  return create_once(cache, cache.far, cache.far_unavailable, [&] { return create_far(cache); });
}

// The index is a set of buckets of INDEX_WAYS slots, one 64-byte line each.
// A slot holds the hash's upper bits and the log position + 1 (0: empty).
constexpr size_t INDEX_WAYS = LINE_BYTES / sizeof(uint64_t);
uint64_t index_tag(uint64_t hash) { return hash >> LOG_POSITION_BITS; }
uint64_t* index_bucket(const FarLog& far, uint64_t hash) {
  return far.index + (hash & (far.index_buckets - 1)) * INDEX_WAYS;
}

// The slot of the bucket a new entry takes: an empty one, else the one
// pointing at the oldest entry (the first the ring overwrites). An older
// entry of the same key stays until it is the oldest; lookups try every
// slot of the key's tag.
uint64_t& slot_to_replace(uint64_t* bucket) {
  size_t choice = 0;
  uint64_t oldest_position = UINT64_MAX;
  for (size_t way = 0; way < INDEX_WAYS; ++way) {
    const uint64_t position = load_acquire(bucket[way]) & LOG_POSITION_MASK;  // 0: empty
    if (position < oldest_position) {
      oldest_position = position;
      choice = way;
    }
  }
  return bucket[choice];
}

// Claims log bytes for an entry of `words` words and returns its log
// position, or UINT64_MAX when the log positions ran out. An entry never
// straddles the ring's end: a claim that would is left unused and the next
// one taken. The ring is smaller than its capacity only while the log has
// not reached the ring's end, so a claimed position's ring offset is the
// position modulo the capacity, whatever size the ring has grown to since.
uint64_t claim(FarLog& far, size_t words) {
  const uint64_t bytes = words * 8;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const uint64_t position = far.tail.fetch_add(bytes, std::memory_order_relaxed);
    if (position + bytes > LOG_POSITION_MASK) return UINT64_MAX;
    size_t ring = far.ring.load(std::memory_order_relaxed);
    // The ring grows only while the log has not gone past its end: the
    // entries before keep their offsets, which are their log positions.
    while (position + bytes > ring && ring < far.capacity) {
      if (far.ring.compare_exchange_weak(ring, ring * 2, std::memory_order_relaxed)) {
        ring *= 2;
        // Large rings and their index are looked up all over: huge pages
        // save address translations. Small ones stay in small pages, which
        // a short search touches only where it writes.
        if (ring >= 2 * HUGE_PAGE) madvise(far.mapping, far.mapping_size, MADV_HUGEPAGE);
      }
    }
    // The log fills the ring in order on its first turn: the claim that
    // reaches a new stretch of POPULATE_BYTES maps that stretch in, before
    // the stores of other threads meet it page by page.
    const uint64_t stretch = (position + POPULATE_BYTES - 1) & ~(POPULATE_BYTES - 1);
    if (stretch < position + bytes && stretch < far.capacity) {
      populate(far.ring_base + stretch, std::min<uint64_t>(POPULATE_BYTES, far.capacity - stretch));
    }
    if ((position & (ring - 1)) + bytes <= ring) return position;
  }
  return UINT64_MAX;
}

// The ring's turn that log position `position` belongs to: the log position
// where that turn began.
uint64_t turn_of(const FarLog& far, uint64_t position) { return position & ~static_cast<uint64_t>(far.capacity - 1); }

// The chunk words of the first and the last chunk the entry at `offset` of
// `bytes` bytes lies in (the same word when it lies in one chunk; an entry
// never spans more than two).
uint64_t& first_chunk(const FarLog& far, size_t offset) { return far.chunks[offset / FAR_CHUNK_BYTES]; }
uint64_t& last_chunk(const FarLog& far, size_t offset, size_t bytes) {
  return far.chunks[(offset + bytes - 1) / FAR_CHUNK_BYTES];
}
static_assert((1 + (MAX_LINES + 7) / 8 + (MAX_LINES + 3) / 4 + (MAX_LINES + 7) / 8) * 8 <= FAR_CHUNK_BYTES,
              "the longest entry lies in two chunks at most");

// Enters the chunk as a writer of the turn that began at `turn`: when the
// chunk is at that turn, or at an older one that no writer holds any more
// (which moves the chunk on to `turn`). False, and nothing changed, when a
// newer turn owns the chunk (this writer was overtaken) or writers of an
// older one are still at work in it (this writer would overtake them).
// Entering acquires what the writers that left the chunk wrote, so that the
// entries written after it are newer in every byte; and a reader that sees
// a byte written after it also sees the chunk's new turn.
bool enter_chunk(uint64_t& chunk, uint64_t turn) {
  std::atomic_ref<uint64_t> word(chunk);
  uint64_t now = word.load(std::memory_order_relaxed);
  for (;;) {
    const uint64_t owner = now & ~CHUNK_WRITERS;
    uint64_t next;
    if (owner == turn) {
      next = now + 1;
    } else if (owner < turn && (now & CHUNK_WRITERS) == 0) {
      next = turn + 1;
    } else {
      return false;
    }
    if (word.compare_exchange_weak(now, next, std::memory_order_acquire, std::memory_order_relaxed)) return true;
  }
}

// Leaves a chunk entered by enter_chunk once the entry is written, releasing
// what was written to the writer that next moves the chunk on.
void leave_chunk(uint64_t& chunk) { std::atomic_ref<uint64_t>(chunk).fetch_sub(1, std::memory_order_release); }

// Appends an entry of `entry_words` words to the log, written by
// `write(entry)`, and publishes it in the index under `hash`; counts the
// store, or a skipped one when the log has no place for it.
template <typename Write>
void append_far(LineCache& cache, FarLog& far, size_t entry_words, uint64_t hash, Write write) {
  const uint64_t log_position = claim(far, entry_words);
  if (log_position == UINT64_MAX) {
    count(counters_of(cache).skipped_stores);
    return;
  }
  const LineCacheFarStoreHook hook = far_store_hook.load(std::memory_order_relaxed);
  if (hook != nullptr) hook(cache, 0);
  const size_t offset = log_position & (far.capacity - 1);
  const uint64_t turn = turn_of(far, log_position);
  uint64_t& first = first_chunk(far, offset);
  uint64_t& last = last_chunk(far, offset, entry_words * 8);
  if (!enter_chunk(first, turn)) {
    count(counters_of(cache).skipped_stores);
    return;
  }
  if (&last != &first && !enter_chunk(last, turn)) {
    leave_chunk(first);
    count(counters_of(cache).skipped_stores);
    return;
  }
  if (hook != nullptr) hook(cache, 1);
  write(reinterpret_cast<uint64_t*>(far.ring_base + offset));
  leave_chunk(first);
  if (&last != &first) leave_chunk(last);
  store_release(slot_to_replace(index_bucket(far, hash)), index_tag(hash) << LOG_POSITION_BITS | (log_position + 1));
  count(counters_of(cache).stores);
}

void store_far(LineCache& cache, int position, const int8_t* before, const int8_t* after, int length, uint64_t hash,
               int8_t result, int8_t status) {
  FarLog* far = far_for_store(cache);
  if (far == nullptr) {
    count(counters_of(cache).skipped_stores);
    return;
  }
  const int words = (length + 7) / 8;
  uint16_t positions[MAX_LINES + 4];
  uint8_t codes[MAX_LINES + 8];
  int set_count = 0;
  for (int i = 0; i < words; ++i) {
    for (uint64_t set = changed_bytes(cell_word(before, length, i), cell_word(after, length, i)); set != 0;
         set &= set - 1) {
      const int p = 8 * i + (__builtin_ctzll(set) >> 3);
      positions[set_count] = static_cast<uint16_t>(p);
      codes[set_count++] = static_cast<uint8_t>(after[p]);
    }
  }
  // The last words of both lists are stored whole: clear what follows.
  std::memset(positions + set_count, 0, 4 * sizeof positions[0]);
  std::memset(codes + set_count, 0, 8);
  append_far(cache, *far, far_entry_words(words, set_count), hash, [&](uint64_t* entry) {
    store_release(entry[0], identity_word(position, length, result, status, set_count));
    for (int i = 0; i < words; ++i) store_release(entry[1 + i], cell_word(before, length, i));
    uint64_t* list = entry + 1 + words;
    for (int i = 0; i < (set_count + 3) / 4; ++i) {
      uint64_t word;
      std::memcpy(&word, positions + 4 * i, 8);
      store_release(*list++, word);
    }
    for (int i = 0; i < (set_count + 7) / 8; ++i) {
      uint64_t word;
      std::memcpy(&word, codes + 8 * i, 8);
      store_release(*list++, word);
    }
  });
}

// An entry of a line kept packed in words: the identity word (table
// position, the length field of words_length_field with WORDS_ENTRY,
// result, status, and in the set count's place the words among the first
// 16 that the deduction changed), the key words, the words after the
// deduction.
constexpr int WORDS_ENTRY = 0x8000;
constexpr int CHANGED_WORDS_KEPT = 16;

// WordsOutcome::changed of a line of `words` words whose first 16 words
// changed as `kept` tells: every word beyond them counts as changed.
uint32_t changed_words(int words, uint32_t kept) {
  const uint32_t all = words >= 32 ? ~uint32_t{0} : (uint32_t{1} << words) - 1;
  return (kept | ~((uint32_t{1} << CHANGED_WORDS_KEPT) - 1)) & all;
}

void store_far_words(LineCache& cache, int position, const uint64_t* before, const uint64_t* after, int words,
                     int field, uint64_t hash, int8_t result, int8_t status) {
  FarLog* far = far_for_store(cache);
  if (far == nullptr) {
    count(counters_of(cache).skipped_stores);
    return;
  }
  int kept = 0;
  for (int i = 0; i < std::min(words, CHANGED_WORDS_KEPT); ++i) kept |= (before[i] != after[i] ? 1 : 0) << i;
  append_far(cache, *far, 1 + 2 * static_cast<size_t>(words), hash, [&](uint64_t* entry) {
    store_release(entry[0], identity_word(position, field | WORDS_ENTRY, result, status, kept));
    for (int i = 0; i < words; ++i) store_release(entry[1 + i], before[i]);
    for (int i = 0; i < words; ++i) store_release(entry[1 + words + i], after[i]);
  });
}

// Whether the entry of `bytes` bytes at `offset`, of the turn of the ring
// that `log_position` belongs to, is still that turn's: a writer of a newer
// turn moves the chunk on before it writes there, so when the entry's
// chunks are still at its turn, what was read is the entry (the loads that
// read it were acquire loads, so these two come after them).
bool entry_still_there(const FarLog& far, uint64_t log_position, size_t offset, size_t bytes) {
  const uint64_t turn = turn_of(far, log_position);
  return (load_acquire(first_chunk(far, offset)) & ~CHUNK_WRITERS) == turn &&
         (load_acquire(last_chunk(far, offset, bytes)) & ~CHUNK_WRITERS) == turn;
}

// Copies the outcome of the entry at `log_position` into *outcome if the
// entry holds this key and its chunks are still at its turn of the ring.
bool read_far_entry(const FarLog& far, uint64_t log_position, int position, const int8_t* cells, int length,
                    StoredOutcome* outcome) {
  const size_t offset = log_position & (far.capacity - 1);
  const int words = (length + 7) / 8;
  if (offset + (1 + static_cast<size_t>(words)) * 8 > far.capacity) return false;
  const auto* entry = reinterpret_cast<const uint64_t*>(far.ring_base + offset);
  const uint64_t identity = load_acquire(entry[0]);
  if ((identity & IDENTITY_KEY) != (identity_word(position, length, 0, 0) & IDENTITY_KEY)) return false;
  // Every key word is compared; one test at the end.
  uint64_t differ = 0;
  for (int i = 0; i + 1 < words; ++i) differ |= load_acquire(entry[1 + i]) ^ load_word(cells + 8 * i);
  differ |= load_acquire(entry[words]) ^ cell_word(cells, length, words - 1);
  if (differ != 0) return false;
  const int set_count = static_cast<int>(identity >> 48);
  const size_t bytes = far_entry_words(words, set_count) * 8;
  if (set_count > length || offset + bytes > far.capacity) return false;
  const uint64_t* list = entry + 1 + words;
  for (int i = 0; i < (set_count + 3) / 4; ++i) {
    const uint64_t word = load_acquire(*list++);
    std::memcpy(outcome->set_positions + 4 * i, &word, 8);
  }
  for (int i = 0; i < (set_count + 7) / 8; ++i) {
    const uint64_t word = load_acquire(*list++);
    std::memcpy(outcome->set_codes + 8 * i, &word, 8);
  }
  if (!entry_still_there(far, log_position, offset, bytes)) return false;
  outcome->set_count = static_cast<int16_t>(set_count);
  outcome->result = static_cast<int8_t>(identity >> 32);
  outcome->status = static_cast<int8_t>(identity >> 40);
  return true;
}

// Copies the outcome of the words entry at `log_position` into *outcome if
// the entry holds this key and is still there.
bool read_far_words(const FarLog& far, uint64_t log_position, int position, const uint64_t* cells, int words, int field,
                    WordsOutcome* outcome) {
  const size_t offset = log_position & (far.capacity - 1);
  const size_t bytes = (1 + 2 * static_cast<size_t>(words)) * 8;
  if (offset + bytes > far.capacity) return false;
  const auto* entry = reinterpret_cast<const uint64_t*>(far.ring_base + offset);
  const uint64_t identity = load_acquire(entry[0]);
  if ((identity & IDENTITY_KEY) != (identity_word(position, field | WORDS_ENTRY, 0, 0) & IDENTITY_KEY)) return false;
  uint64_t differ = 0;
  for (int i = 0; i < words; ++i) differ |= load_acquire(entry[1 + i]) ^ cells[i];
  if (differ != 0) return false;
  for (int i = 0; i < words; ++i) outcome->after[i] = load_acquire(entry[1 + words + i]);
  if (!entry_still_there(far, log_position, offset, bytes)) return false;
  outcome->changed = changed_words(words, static_cast<uint32_t>(identity >> 48));
  outcome->result = static_cast<int8_t>(identity >> 32);
  outcome->status = static_cast<int8_t>(identity >> 40);
  return true;
}

// Looks `hash` up in the log's index: true when `read(log_position)` takes
// the outcome of one of the entries the index holds under its tag.
template <typename Read>
bool find_far_entry(const FarLog& far, uint64_t hash, Read read) {
  const uint64_t* bucket = index_bucket(far, hash);
  for (size_t way = 0; way < INDEX_WAYS; ++way) {
    const uint64_t slot = load_acquire(bucket[way]);
    if (slot == 0 || slot >> LOG_POSITION_BITS != index_tag(hash)) continue;
    if (read((slot & LOG_POSITION_MASK) - 1)) return true;
  }
  return false;
}

bool find_far(const LineCache& cache, int position, const int8_t* cells, int length, uint64_t hash,
              StoredOutcome* outcome) {
  const FarLog* far = cache.far.load(std::memory_order_acquire);
  if (far == nullptr) return false;
  return find_far_entry(*far, hash, [&](uint64_t log_position) {
    return read_far_entry(*far, log_position, position, cells, length, outcome);
  });
}

}  // namespace

LineCache* line_cache_create() {
  auto* cache = new (std::nothrow) LineCache;
  if (cache == nullptr) return nullptr;  // a run without a memo gives the same answer
  const size_t limit = reserve_limit.load(std::memory_order_relaxed);
  cache->reserve_left = limit != 0 ? limit : DEFAULT_RESERVE_LIMIT;
  return cache;
}

void line_cache_destroy(LineCache* cache) {
  if (cache == nullptr) return;
  reserved_by_memos.fetch_sub(cache->reserved.load(std::memory_order_relaxed), std::memory_order_relaxed);
  if (FarLog* far = cache->far.load(std::memory_order_relaxed)) {
    munmap(far->mapping, far->mapping_size);
    delete far;
  }
  for (auto& slot : cache->tables) {
    Table* table = slot.load(std::memory_order_relaxed);
    if (table == nullptr) continue;
    munmap(table->mapping, table->mapping_size);
    delete table;
  }
  delete cache;
}

void line_cache_set_reserve_limit(size_t bytes) { reserve_limit.store(bytes, std::memory_order_relaxed); }

void line_cache_set_far_store_hook(LineCacheFarStoreHook hook) {
  far_store_hook.store(hook, std::memory_order_relaxed);
}

uint64_t line_cache_hash(int position, const int8_t* cells, int length) {
  return line_cache_mix(position, line_hash_of_cells(cells, length));
}

void line_cache_prefetch(const LineCache& cache, int length, uint64_t hash) {
  const int words = (length + 7) / 8;
  if (words > NEAR_WORDS) {
    if (const FarLog* far = cache.far.load(std::memory_order_acquire)) __builtin_prefetch(index_bucket(*far, hash));
    return;
  }
  const Table* table = table_for(cache, words);
  if (table == nullptr) return;
  const auto* slot =
      reinterpret_cast<const uint8_t*>(slot_of(*table, table->mask.load(std::memory_order_relaxed), hash));
  __builtin_prefetch(slot);
  if (table->stride > LINE_BYTES) __builtin_prefetch(slot + LINE_BYTES);
}

uint64_t packed_head(int position, int result, int status) {
  return static_cast<uint64_t>(static_cast<uint16_t>(position)) << 32 |
         static_cast<uint64_t>(static_cast<uint8_t>(result)) << 48 |
         static_cast<uint64_t>(static_cast<uint8_t>(status)) << 56;
}
constexpr uint64_t PACKED_POSITION = uint64_t{0xFFFF} << 32;

bool line_cache_find_packed(LineCache& cache, int position, uint64_t cells, PackedOutcome* outcome) {
  LineCache::Counters& counters = counters_of(cache);
  count(counters.lookups);
  const Table* table = table_for(cache, PACKED_TABLE);
  if (table == nullptr) return false;
  const uint64_t* slot = slot_of(*table, table->mask.load(std::memory_order_relaxed), line_cache_mix(position, cells));
  const uint64_t head = load_acquire(slot[0]);
  // Version 0: never written; odd: a writer is at work.
  if ((head & 1) != 0 || static_cast<uint32_t>(head) == 0 ||
      (head & PACKED_POSITION) != (packed_head(position, 0, 0) & PACKED_POSITION)) {
    return false;
  }
  if (load_acquire(slot[1]) != cells) return false;
  const uint64_t after = load_acquire(slot[2]);
  if (load_acquire(slot[0]) != head) return false;
  outcome->after = after;
  outcome->result = static_cast<int8_t>(head >> 48);
  outcome->status = static_cast<int8_t>(head >> 56);
  count(counters.hits);
  return true;
}

void line_cache_store_packed(LineCache& cache, int position, uint64_t before, uint64_t after, int8_t result,
                             int8_t status) {
  SlotStore store;
  if (!begin_store(cache, PACKED_TABLE, line_cache_mix(position, before), &store)) return;
  store_release(store.slot[1], before);
  store_release(store.slot[2], after);
  end_store(cache, store, packed_head(position, result, status));
}

void line_cache_prefetch_packed(const LineCache& cache, int position, uint64_t cells) {
  const Table* table = table_for(cache, PACKED_TABLE);
  if (table == nullptr) return;
  __builtin_prefetch(slot_of(*table, table->mask.load(std::memory_order_relaxed), line_cache_mix(position, cells)));
}

bool line_cache_find_words(LineCache& cache, int position, const uint64_t* cells, int words, int cell_bits,
                           uint64_t hash, WordsOutcome* outcome) {
  LineCache::Counters& counters = counters_of(cache);
  count(counters.lookups);
  const int field = words_length_field(words, cell_bits);
  if (words > LONG_WORDS) {
    const FarLog* far = cache.far.load(std::memory_order_acquire);
    if (far == nullptr || !find_far_entry(*far, hash, [&](uint64_t log_position) {
          return read_far_words(*far, log_position, position, cells, words, field, outcome);
        })) {
      return false;
    }
    count(counters.hits);
    return true;
  }
  const Table* table = table_for(cache, WORDS_TABLES + words);
  if (table == nullptr) return false;
  const uint64_t* slot = slot_of(*table, table->mask.load(std::memory_order_relaxed), hash);
  const uint64_t head = load_acquire(slot[0]);
  if ((head & 1) != 0 || head >> 32 != hash >> 32) return false;
  const uint64_t identity = load_acquire(slot[1]);
  if ((identity & IDENTITY_KEY) != (identity_word(position, field, 0, 0) & IDENTITY_KEY)) return false;
  // Every key word is compared; one test at the end.
  uint64_t differ = 0;
  for (int i = 0; i < words; ++i) differ |= load_acquire(slot[WORDS_KEY + i]) ^ cells[i];
  if (differ != 0) return false;
  for (int i = 0; i < words; ++i) outcome->after[i] = load_acquire(slot[WORDS_KEY + words + i]);
  outcome->changed = (uint32_t{1} << words) - 1;
  // A writer that started meanwhile has changed the version.
  if (load_acquire(slot[0]) != head) return false;
  outcome->result = static_cast<int8_t>(identity >> 32);
  outcome->status = static_cast<int8_t>(identity >> 40);
  count(counters.hits);
  return true;
}

void line_cache_store_words(LineCache& cache, int position, const uint64_t* before, const uint64_t* after, int words,
                            int cell_bits, uint64_t hash, int8_t result, int8_t status) {
  const int field = words_length_field(words, cell_bits);
  if (words > LONG_WORDS) {
    store_far_words(cache, position, before, after, words, field, hash, result, status);
    return;
  }
  SlotStore store;
  if (!begin_store(cache, WORDS_TABLES + words, hash, &store)) return;
  uint64_t* slot = store.slot;
  store_release(slot[1], identity_word(position, field, result, status) | (hash & NEAR_HASH_BITS) << 48);
  for (int i = 0; i < words; ++i) store_release(slot[WORDS_KEY + i], before[i]);
  for (int i = 0; i < words; ++i) store_release(slot[WORDS_KEY + words + i], after[i]);
  end_store(cache, store, (hash >> 32) << 32);
}

void line_cache_prefetch_words(const LineCache& cache, int words, uint64_t hash) {
  if (words > LONG_WORDS) {
    if (const FarLog* far = cache.far.load(std::memory_order_acquire)) __builtin_prefetch(index_bucket(*far, hash));
    return;
  }
  const Table* table = table_for(cache, WORDS_TABLES + words);
  if (table == nullptr) return;
  const auto* slot =
      reinterpret_cast<const uint8_t*>(slot_of(*table, table->mask.load(std::memory_order_relaxed), hash));
  __builtin_prefetch(slot);
}

bool line_cache_find(LineCache& cache, int position, const int8_t* cells, int length, uint64_t hash,
                     StoredOutcome* outcome) {
  LineCache::Counters& counters = counters_of(cache);
  count(counters.lookups);
  const int words = (length + 7) / 8;
  if (words > NEAR_WORDS) {
    if (!find_far(cache, position, cells, length, hash, outcome)) return false;
  } else {
    const Table* table = table_for(cache, words);
    if (table == nullptr) return false;
    const uint64_t* slot = slot_of(*table, table->mask.load(std::memory_order_relaxed), hash);
    // One copy of the lookup per word count: the short loops unroll.
    bool found = false;
    switch (words) {
      case 1: found = read_slot<1>(slot, position, cells, length, hash, outcome); break;
      case 2: found = read_slot<2>(slot, position, cells, length, hash, outcome); break;
      case 3: found = read_slot<3>(slot, position, cells, length, hash, outcome); break;
      case 4: found = read_slot<4>(slot, position, cells, length, hash, outcome); break;
      case 5: found = read_slot<5>(slot, position, cells, length, hash, outcome); break;
      case 6: found = read_slot<6>(slot, position, cells, length, hash, outcome); break;
      default: found = read_slot<7>(slot, position, cells, length, hash, outcome); break;
    }
    if (!found) return false;
  }
  count(counters.hits);
  return true;
}

void line_cache_store(LineCache& cache, int position, const int8_t* before, const int8_t* after, int length,
                      uint64_t hash, int8_t result, int8_t status) {
  const int words = (length + 7) / 8;
  if (words > NEAR_WORDS) {
    store_far(cache, position, before, after, length, hash, result, status);
    return;
  }
  SlotStore store;
  if (!begin_store(cache, words, hash, &store)) return;
  uint64_t* slot = store.slot;
  // The identity word's top bits (the far log's set count) carry the hash's
  // low bits here, so that a growing table can move the slot without
  // hashing its key again.
  store_release(slot[1], identity_word(position, length, result, status) | (hash & NEAR_HASH_BITS) << 48);
  uint64_t set_mask[MASK_WORDS] = {};
  for (int i = 0; i < words; ++i) {
    const uint64_t set = changed_bytes(cell_word(before, length, i), cell_word(after, length, i));
    // The top bit of byte k moves to bit k of the top byte (no two terms of
    // the product share a bit, so nothing carries).
    set_mask[i / 8] |= (((set >> 7) * 0x0102040810204080ull) >> 56) << (8 * (i % 8));
  }
  for (int m = 0; m < MASK_WORDS; ++m) store_release(slot[2 + m], set_mask[m]);
  for (int i = 0; i < words; ++i) store_release(slot[NEAR_KEY + i], cell_word(before, length, i));
  for (int i = 0; i < words; ++i) store_release(slot[NEAR_KEY + words + i], cell_word(after, length, i));
  end_store(cache, store, (hash >> 32) << 32);
}

LineCacheStats line_cache_stats(const LineCache& cache) {
  LineCacheStats stats{};
  for (const LineCache::Counters& counters : cache.counters) {
    stats.lookups += load_acquire(counters.lookups);
    stats.hits += load_acquire(counters.hits);
    stats.stores += load_acquire(counters.stores);
    stats.skipped_stores += load_acquire(counters.skipped_stores);
  }
  stats.bytes = 0;
  for (const auto& slot : cache.tables) {
    const Table* table = slot.load(std::memory_order_relaxed);
    if (table != nullptr) stats.bytes += (table->mask.load(std::memory_order_relaxed) + 1) * table->stride;
  }
  if (const FarLog* far = cache.far.load(std::memory_order_relaxed)) {
    const uint64_t tail = far->tail.load(std::memory_order_relaxed);
    stats.bytes +=
        far->index_buckets * LINE_BYTES + std::min<uint64_t>(tail, far->ring.load(std::memory_order_relaxed));
    stats.far_turns = tail / far->capacity;
  }
  stats.reserved = cache.reserved.load(std::memory_order_relaxed);
  return stats;
}

}  // namespace kerol
