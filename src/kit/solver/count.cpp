#include "kit/solver/count.h"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "kit/solver/line_dp.h"
#include "kit/solver/line_memo.h"

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

// Line solves between two looks at the clock and the cancel flag.
constexpr int32_t CLOCK_INTERVAL = 256;
// Finished branches between two sums of the count known so far.
constexpr int32_t BOUND_INTERVAL = 64;
// Stack bytes per cell for the search's recursion, more than a level uses.
constexpr size_t STACK_PER_CELL = 1024;
// Nodes of the first turn of each branching order.
constexpr int64_t FIRST_BUDGET = 3000;
// Most 64-bit words of part keys remembered; when full, the store starts over.
constexpr size_t PART_STORE_WORDS = size_t{1} << 22;
// Longest part key remembered, in 64-bit words: an eighth of the store, so
// that one key never empties much of it. Large parts do repeat (a chain of
// decisions whose sibling branches leave the same rest of a big grid).
constexpr size_t KEY_WORDS = PART_STORE_WORDS / 8;
// Most 64-bit words of the keys of parts under way kept until their counts
// are stored; beyond, as in a deep search of a large grid, a key is made
// again once its part is counted.
constexpr size_t KEY_STACK_WORDS = size_t{1} << 20;

struct CountLine {
  int32_t first;   // grid index of its first cell
  int32_t stride;  // grid distance between neighbouring cells
  int32_t length;
  int32_t clue_begin;  // index into Counter::clues
  int32_t clue_count;
};

// Counts of parts by the state of their lines: the line numbers and cells of
// each part's lines one after another in `words`, found by hash.
struct PartStore {
  struct Entry {
    uint64_t hash;
    size_t offset;  // into words
    size_t length;
    BigCount count;
  };
  std::vector<uint64_t> words;
  std::vector<Entry> entries;
  std::vector<uint32_t> slots;  // entry index + 1, 0 empty; a power of two long
};

// What the count known so far is made of at one depth of the search: the
// branches finished there, and in the branch under way the product of the
// parts finished and the number of parts not yet begun. The part under way
// is the next depth.
struct Level {
  double done;
  double product;
  int32_t pending;
};

struct Counter {
  const CountLimits& limits;
  int32_t width;
  int32_t height;
  std::vector<CountLine> lines;  // rows 0 .. height-1, then the columns
  std::vector<LineClue> clues;

  std::vector<uint64_t> cells;                      // possible colours per cell, (x, y) at x + y * width
  std::vector<std::pair<int32_t, uint64_t>> trail;  // cell and its colours before a change

  std::vector<int32_t> queue;  // lines to solve again, a ring
  std::vector<uint8_t> queued;
  size_t queue_head = 0;
  size_t queue_size = 0;

  LineScratch scratch;
  std::vector<uint64_t> gathered;
  std::vector<uint64_t> narrowed;
  LineMemo memo;
  bool use_memo = false;

  // The parts of every depth: cells in `part_cells`, each part a range of it
  // in `parts`; both grow and shrink as a stack.
  std::vector<int32_t> part_cells;
  std::vector<std::pair<size_t, size_t>> parts;
  std::vector<uint32_t> line_seen;      // stamps of the part search and the keys
  std::vector<int32_t> line_parent;     // joined lines, valid where line_seen is the stamp
  std::vector<uint32_t> line_numbered;  // stamps of line_group
  std::vector<int32_t> line_group;      // per group's root line, its number
  std::vector<size_t> group_fill;       // per group, its cells, then its next position
  uint32_t stamp = 0;
  std::vector<int32_t> part_lines;  // the lines of one part, sorted
  std::vector<uint64_t> key;        // the key of the part last looked at
  std::vector<uint64_t> keys;       // keys of parts under way, a stack of at most KEY_STACK_WORDS
  PartStore store;

  std::vector<Level> levels;
  double explored = 0;             // the part of the search done, 0 to 1
  double shown = 0;                // the count last given to the progress display
  int64_t node_limit = INT64_MAX;  // an attempt stops once outcome.nodes reaches it
  bool over_budget = false;        // the attempt stopped there
  bool stopped = false;
  int32_t until_clock = 1;
  int32_t until_bound = BOUND_INTERVAL;
  CountOutcome outcome;

  explicit Counter(const CountLimits& l) : limits(l) {}
};

bool open_cell(uint64_t colours) { return !one_colour(colours); }

void enqueue(Counter& c, int32_t line) {
  if (c.queued[line]) return;
  c.queued[line] = 1;
  size_t at = c.queue_head + c.queue_size;
  if (at >= c.queue.size()) at -= c.queue.size();
  c.queue[at] = line;
  ++c.queue_size;
}

int32_t pop_queue(Counter& c) {
  const int32_t line = c.queue[c.queue_head];
  c.queue_head = c.queue_head + 1 == c.queue.size() ? 0 : c.queue_head + 1;
  --c.queue_size;
  c.queued[line] = 0;
  return line;
}

void narrow(Counter& c, int32_t cell, uint64_t colours, int32_t source) {
  c.trail.emplace_back(cell, c.cells[cell]);
  c.cells[cell] = colours;
  const int32_t row = cell / c.width;
  const int32_t column = c.height + cell % c.width;
  if (row != source) enqueue(c, row);
  if (column != source) enqueue(c, column);
}

void undo_to(Counter& c, size_t mark) {
  while (c.trail.size() > mark) {
    c.cells[c.trail.back().first] = c.trail.back().second;
    c.trail.pop_back();
  }
}

bool out_of_time(Counter& c) {
  if (--c.until_clock > 0) return c.stopped;
  c.until_clock = CLOCK_INTERVAL;
  if (c.limits.cancel && c.limits.cancel->load(std::memory_order_relaxed)) c.stopped = true;
  if (c.limits.has_deadline && Clock::now() >= c.limits.deadline) c.stopped = true;
  return c.stopped;
}

bool solve_line_of(Counter& c, int32_t index) {
  const CountLine& line = c.lines[index];
  const int32_t n = line.length;
  const LineClue* clues = c.clues.data() + line.clue_begin;
  uint64_t* cur = c.gathered.data();
  bool settled = true;
  for (int32_t i = 0, at = line.first; i < n; ++i, at += line.stride) {
    cur[i] = c.cells[at];
    settled = settled && one_colour(cur[i]);
  }
  ++c.outcome.line_solves;
  if (settled) return settled_line_fits(clues, line.clue_count, cur, n);
  uint64_t* out = c.narrowed.data();
  if (!solve_line_remembered(c.use_memo ? &c.memo : nullptr, c.scratch, index, clues, line.clue_count, cur, n, out)) {
    return false;
  }
  for (int32_t i = 0, at = line.first; i < n; ++i, at += line.stride) {
    if (out[i] != cur[i]) narrow(c, at, out[i], index);
  }
  return true;
}

// Solves queued lines to the fixed point. False on a contradiction or when
// the time ran out; the queue is empty afterwards.
bool propagate(Counter& c) {
  while (c.queue_size > 0) {
    const int32_t index = pop_queue(c);
    if (out_of_time(c) || !solve_line_of(c, index)) {
      while (c.queue_size > 0) pop_queue(c);
      return false;
    }
  }
  return true;
}

int32_t find_line(Counter& c, int32_t line) {
  while (c.line_parent[line] != line) {
    c.line_parent[line] = c.line_parent[c.line_parent[line]];
    line = c.line_parent[line];
  }
  return line;
}

// Splits the cells of part_cells[begin, end) that are still open into parts
// whose lines do not meet, appended to part_cells and parts: an open cell
// joins its row and its column, and a part is the open cells of a group of
// joined lines, in their order in the range.
void split_parts(Counter& c, size_t begin, size_t end) {
  const uint32_t stamp = ++c.stamp;
  size_t groups = 0;  // lines met less the joins that merged two groups
  auto join_line = [&](int32_t line) {
    if (c.line_seen[line] != stamp) {
      c.line_seen[line] = stamp;
      c.line_parent[line] = line;
      ++groups;
    }
    return find_line(c, line);
  };
  const size_t open_begin = c.part_cells.size();
  for (size_t i = begin; i < end; ++i) {
    const int32_t cell = c.part_cells[i];
    if (!open_cell(c.cells[cell])) continue;
    c.part_cells.push_back(cell);
    const int32_t row = join_line(cell / c.width);
    const int32_t column = join_line(c.height + cell % c.width);
    if (row != column) {
      c.line_parent[row] = column;
      --groups;
    }
  }
  const size_t open_end = c.part_cells.size();
  if (groups <= 1) {
    // One part: the range it came from serves, settled cells and all, so
    // that a long chain of decisions does not copy its cells at every depth.
    c.part_cells.resize(open_begin);
    if (open_end > open_begin) c.parts.emplace_back(begin, end);
    return;
  }
  // Number the groups and place each cell at its group's next position,
  // after the open cells gathered above.
  c.group_fill.clear();
  for (size_t i = open_begin; i < open_end; ++i) {
    const int32_t root = find_line(c, c.part_cells[i] / c.width);
    if (c.line_numbered[root] != stamp) {
      c.line_numbered[root] = stamp;
      c.line_group[root] = static_cast<int32_t>(c.group_fill.size());
      c.group_fill.push_back(0);
    }
    ++c.group_fill[c.line_group[root]];
  }
  size_t at = open_end;
  for (size_t& fill : c.group_fill) {
    c.parts.emplace_back(at, at + fill);
    const size_t start = at;
    at += fill;
    fill = start;
  }
  c.part_cells.resize(at);
  for (size_t i = open_begin; i < open_end; ++i) {
    const int32_t cell = c.part_cells[i];
    c.part_cells[c.group_fill[c.line_group[find_line(c, cell / c.width)]]++] = cell;
  }
}

uint64_t hash_words(const uint64_t* words, size_t count) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ count;
  for (size_t i = 0; i < count; ++i) {
    h = (h ^ words[i]) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  return h ^ (h >> 32);
}

// The settled cells from `from` up to `to` (not included), walking by
// `step`, as the line's clues see them: the runs they hold and the length of
// the run they end in (0 when they end in the background). A part's count
// depends on a settled end of a line only through these two numbers.
template <typename CellAt>
uint64_t settled_runs(const CellAt& cell_at, int32_t from, int32_t to, int32_t step) {
  uint64_t runs = 0;
  uint64_t run_length = 0;
  uint64_t previous = 1;
  for (int32_t k = from; k != to; k += step) {
    const uint64_t colour = cell_at(k);
    if (colour == 1) {
      run_length = 0;
    } else if (colour == previous) {
      ++run_length;
    } else {
      ++runs;
      run_length = 1;
    }
    previous = colour;
  }
  return runs << 32 | run_length;
}

// The key of a part in c.key: its lines in order, each as its number, its
// settled ends reduced to their runs and the cells between. The count of a
// part depends on nothing else. False when the key is too long to be worth
// remembering (the part is then counted every time it is met).
bool make_key(Counter& c, size_t begin, size_t end, uint64_t& hash) {
  const uint32_t stamp = ++c.stamp;
  c.part_lines.clear();
  c.key.clear();
  size_t words = 0;
  for (size_t i = begin; i < end; ++i) {
    const int32_t cell = c.part_cells[i];
    if (!open_cell(c.cells[cell])) continue;
    for (const int32_t index : {cell / c.width, c.height + cell % c.width}) {
      if (c.line_seen[index] == stamp) continue;
      c.line_seen[index] = stamp;
      c.part_lines.push_back(index);
      words += 3 + static_cast<size_t>(c.lines[index].length);
    }
  }
  if (words > KEY_WORDS) return false;
  std::sort(c.part_lines.begin(), c.part_lines.end());
  for (const int32_t index : c.part_lines) {
    const CountLine& line = c.lines[index];
    const uint64_t* cells = c.cells.data();
    auto cell_at = [&](int32_t k) { return cells[line.first + k * line.stride]; };
    int32_t first_open = 0;
    while (!open_cell(cell_at(first_open))) ++first_open;
    int32_t last_open = line.length - 1;
    while (!open_cell(cell_at(last_open))) --last_open;
    c.key.push_back(static_cast<uint64_t>(index) << 32 | static_cast<uint32_t>(first_open));
    c.key.push_back(settled_runs(cell_at, 0, first_open, 1));
    c.key.push_back(settled_runs(cell_at, line.length - 1, last_open, -1));
    for (int32_t k = first_open; k <= last_open; ++k) c.key.push_back(cell_at(k));
  }
  hash = hash_words(c.key.data(), c.key.size());
  return true;
}

size_t slot_mask(const PartStore& store) { return store.slots.size() - 1; }

const BigCount* store_find(const PartStore& store, uint64_t hash, const uint64_t* key, size_t length) {
  if (store.slots.empty()) return nullptr;
  for (size_t at = hash & slot_mask(store);; at = (at + 1) & slot_mask(store)) {
    const uint32_t slot = store.slots[at];
    if (slot == 0) return nullptr;
    const PartStore::Entry& entry = store.entries[slot - 1];
    if (entry.hash == hash && entry.length == length &&
        std::memcmp(store.words.data() + entry.offset, key, sizeof(uint64_t) * length) == 0) {
      return &entry.count;
    }
  }
}

void store_put(PartStore& store, uint64_t hash, const uint64_t* key, size_t length, const BigCount& count) {
  if (length > PART_STORE_WORDS) return;
  if (store.words.size() + length > PART_STORE_WORDS) {
    store.words.clear();
    store.entries.clear();
    std::fill(store.slots.begin(), store.slots.end(), 0);
  }
  if ((store.entries.size() + 1) * 2 > store.slots.size()) {
    store.slots.assign(std::max<size_t>(1024, store.slots.size() * 2), 0);
    for (size_t e = 0; e < store.entries.size(); ++e) {
      size_t at = store.entries[e].hash & slot_mask(store);
      while (store.slots[at] != 0) at = (at + 1) & slot_mask(store);
      store.slots[at] = static_cast<uint32_t>(e + 1);
    }
  }
  const size_t offset = store.words.size();
  store.words.insert(store.words.end(), key, key + length);
  store.entries.push_back({hash, offset, length, count});
  size_t at = hash & slot_mask(store);
  while (store.slots[at] != 0) at = (at + 1) & slot_mask(store);
  store.slots[at] = static_cast<uint32_t>(store.entries.size());
}

// Now and then: the count known so far, summed over the levels, shown to
// the progress display and compared with the number that is enough.
void look_at_bound(Counter& c) {
  if (--c.until_bound > 0) return;
  c.until_bound = BOUND_INTERVAL;
  double bound = 0;
  for (size_t d = c.levels.size(); d-- > 0;) {
    const Level& level = c.levels[d];
    bound = level.done + (level.pending == 0 ? level.product * bound : 0);
  }
  // A turn starts its count over; the display keeps the most known.
  if (c.limits.progress && bound > c.shown) {
    c.shown = bound;
    c.limits.progress->store(bound, std::memory_order_relaxed);
  }
  if (c.limits.enough != 0 && bound >= static_cast<double>(c.limits.enough)) {
    c.stopped = true;
    c.outcome.enough = true;
  }
}

BigCount count_part(Counter& c, size_t begin, size_t end, double share);

// The product of the counts of parts[from, to), smallest part first, with
// the parts' progress kept in levels[level]; `share` is the part of the
// whole search they stand for. Once stopped: a lower bound, the product so
// far times the last part's count so far when every part has begun, else 0.
BigCount count_product(Counter& c, size_t from, size_t to, size_t level, double share) {
  if (from == to) {
    c.explored += share;
    return 1;
  }
  share /= static_cast<double>(to - from);
  // Insertion sort by size, stable: parts are few.
  for (size_t p = from + 1; p < to; ++p) {
    const auto part = c.parts[p];
    size_t at = p;
    for (; at > from && c.parts[at - 1].second - c.parts[at - 1].first > part.second - part.first; --at) {
      c.parts[at] = c.parts[at - 1];
    }
    c.parts[at] = part;
  }
  BigCount product = 1;
  for (size_t p = from; p < to; ++p) {
    c.levels[level].product = product.approximate();
    c.levels[level].pending = static_cast<int32_t>(to - p - 1);
    const BigCount part = count_part(c, c.parts[p].first, c.parts[p].second, share);
    if (c.stopped) return p + 1 == to ? product * part : BigCount{};
    product *= part;
    if (product.is_zero()) {
      c.explored += share * static_cast<double>(to - p - 1);
      break;
    }
  }
  return product;
}

// Counts the colourings of the open cells part_cells[begin, end) (a part at
// the line solver's fixed point) that fit all of the part's lines.
BigCount count_part(Counter& c, size_t begin, size_t end, double share) {
  uint64_t hash = 0;
  const bool keyed = make_key(c, begin, end, hash);
  if (keyed) {
    if (const BigCount* known = store_find(c.store, hash, c.key.data(), c.key.size())) {
      c.explored += share;
      return *known;
    }
  }
  const size_t key_begin = c.keys.size();
  const size_t key_length = c.key.size();
  const bool stacked = keyed && key_begin + key_length <= KEY_STACK_WORDS;
  if (stacked) c.keys.insert(c.keys.end(), c.key.begin(), c.key.end());

  // The part's first open cell (a part's range may hold cells settled
  // since it was made): branching in reading order settles rows one after
  // another, and the keys of what is left repeat along other paths.
  size_t first = begin;
  while (!open_cell(c.cells[c.part_cells[first]])) ++first;
  const int32_t cell = c.part_cells[first];
  const size_t level = c.levels.size();
  c.levels.push_back({0, 1, 0});
  BigCount total;
  const double branch_share = share / std::popcount(c.cells[cell]);
  for (uint64_t rest = c.cells[cell]; rest != 0; rest &= rest - 1) {
    const uint64_t colour = rest & (~rest + 1);
    const size_t mark = c.trail.size();
    if (c.outcome.nodes >= c.node_limit) {
      c.stopped = true;
      c.over_budget = true;
      break;
    }
    ++c.outcome.nodes;
    narrow(c, cell, colour, -1);
    const bool consistent = propagate(c);
    if (c.stopped) {
      undo_to(c, mark);
      break;
    }
    if (consistent) {
      const size_t cells_mark = c.part_cells.size();
      const size_t parts_mark = c.parts.size();
      split_parts(c, begin, end);
      total += count_product(c, parts_mark, c.parts.size(), level, branch_share);
      c.part_cells.resize(cells_mark);
      c.parts.resize(parts_mark);
    } else {
      c.explored += branch_share;
    }
    undo_to(c, mark);
    if (c.stopped) break;
    c.levels[level].done = total.approximate();
    look_at_bound(c);
    if (c.stopped) break;
  }
  c.levels.pop_back();
  if (!c.stopped && stacked) {
    store_put(c.store, hash, c.keys.data() + key_begin, key_length, total);
  } else if (!c.stopped && keyed) {
    // The state is the part's again: its key is made anew for the store.
    uint64_t again = 0;
    if (make_key(c, begin, end, again) && again == hash) store_put(c.store, hash, c.key.data(), c.key.size(), total);
  }
  c.keys.resize(key_begin);
  return total;
}

void set_up(Counter& c, const SolverPuzzle& p) {
  c.width = p.width;
  c.height = p.height;
  const int32_t line_count = p.height + p.width;
  c.lines.resize(line_count);
  for (int32_t index = 0; index < line_count; ++index) {
    const bool row = index < p.height;
    const std::vector<SolverRun>& runs = row ? p.rows[index] : p.columns[index - p.height];
    std::vector<int32_t> colours, lengths;
    for (const SolverRun& run : runs) {
      colours.push_back(run.colour);
      lengths.push_back(run.length);
    }
    const std::vector<LineClue> clues = line_clues(colours.data(), lengths.data(), static_cast<int32_t>(runs.size()));
    c.lines[index] = {row ? index * p.width : index - p.height, row ? 1 : p.width, row ? p.width : p.height,
                      static_cast<int32_t>(c.clues.size()), static_cast<int32_t>(clues.size())};
    c.clues.insert(c.clues.end(), clues.begin(), clues.end());
  }
  const size_t cell_count = static_cast<size_t>(p.width) * p.height;
  const uint64_t all = p.colours >= 63 ? ~uint64_t{0} : (uint64_t{1} << (p.colours + 1)) - 1;
  c.cells.assign(cell_count, all);
  c.queue.assign(line_count, 0);
  c.queued.assign(line_count, 0);
  c.gathered.assign(std::max(p.width, p.height), 0);
  c.narrowed.assign(std::max(p.width, p.height), 0);
  c.line_seen.assign(line_count, 0);
  c.line_parent.assign(line_count, 0);
  c.line_numbered.assign(line_count, 0);
  c.line_group.assign(line_count, 0);
  for (int32_t line = 0; line < line_count; ++line) enqueue(c, line);
}

// One count from the root with the part cells in rows or in columns order,
// stopping after `budget` more nodes. The state is the root's again after.
BigCount attempt(Counter& c, bool by_columns, int64_t budget) {
  c.part_cells.clear();
  c.parts.clear();
  c.levels.clear();
  c.explored = 0;
  c.over_budget = false;
  c.node_limit = budget == INT64_MAX ? INT64_MAX : c.outcome.nodes + budget;
  const int32_t outer = by_columns ? c.width : c.height;
  const int32_t inner = by_columns ? c.height : c.width;
  for (int32_t a = 0; a < outer; ++a) {
    for (int32_t b = 0; b < inner; ++b) {
      const int32_t cell = by_columns ? a + b * c.width : b + a * c.width;
      if (open_cell(c.cells[cell])) c.part_cells.push_back(cell);
    }
  }
  split_parts(c, 0, c.part_cells.size());
  c.levels.push_back({0, 1, 0});
  return count_product(c, 0, c.parts.size(), 0, 1.0);
}

CountOutcome finish(Counter& c) {
  if (c.limits.progress) c.limits.progress->store(c.outcome.solutions.approximate(), std::memory_order_relaxed);
  return c.outcome;
}

}  // namespace

namespace {

CountOutcome count_here(const SolverPuzzle& puzzle, const CountLimits& limits) {
  Counter c(limits);
  set_up(c, puzzle);
  const bool consistent = propagate(c);
  if (c.stopped) return c.outcome;
  if (!consistent) {
    c.outcome.complete = true;
    return c.outcome;
  }
  c.use_memo = true;
  // Branching in rows order or in columns order can differ by orders of
  // magnitude either way, and a few nodes of each tell which well enough
  // to bet on, not to stake everything. So the two take turns with growing
  // budgets, the one that did more of its search per node (or came nearer
  // to enough solutions) taking four times the other's; each turn starts
  // over from the root but finds the counts of parts earlier turns
  // finished. When the better order leads, this costs about a third more
  // than it alone; when the bet is wrong, a bounded multiple.
  int64_t budget[2] = {FIRST_BUDGET, FIRST_BUDGET};
  double rate[2] = {0, 0};
  BigCount best;  // the most solutions any turn cut short had counted
  auto turn = [&](int order) {
    const BigCount found = attempt(c, order == 1, budget[order]);
    if (!c.over_budget) {
      c.outcome.complete = !c.stopped;
      c.outcome.solutions = c.outcome.complete || best < found ? found : best;
      return true;
    }
    if (best < found) best = found;
    c.stopped = false;
    double progress = c.explored;
    if (limits.enough != 0) progress = std::max(progress, found.approximate() / static_cast<double>(limits.enough));
    rate[order] = progress / static_cast<double>(budget[order]);
    return false;
  };
  if (turn(0) || turn(1)) return finish(c);
  for (int64_t level = FIRST_BUDGET;;) {
    if (level < INT64_MAX / 16) level *= 4;
    const int lead = rate[1] > rate[0] ? 1 : 0;
    budget[lead] = level;
    if (turn(lead)) break;
    budget[1 - lead] = level / 4;
    if (turn(1 - lead)) break;
  }
  return finish(c);
}

struct CountCall {
  const SolverPuzzle& puzzle;
  const CountLimits& limits;
  CountOutcome outcome;
  std::exception_ptr failure;
};

void* count_call(void* argument) {
  CountCall& call = *static_cast<CountCall*>(argument);
  try {
    call.outcome = count_here(call.puzzle, call.limits);
  } catch (...) {
    call.failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

CountOutcome count_solutions(const SolverPuzzle& puzzle, const CountLimits& limits) {
  // The search recurses once per decision, and a path can decide nearly
  // every cell one at a time: it runs on a thread whose stack is sized for
  // that (address space only; pages are used as the search goes deep).
  const size_t cells = static_cast<size_t>(puzzle.width) * static_cast<size_t>(puzzle.height);
  const size_t stack = std::max<size_t>(size_t{64} << 20, cells * STACK_PER_CELL);
  CountCall call{puzzle, limits, {}, nullptr};
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = pthread_attr_init(&attributes) == 0;
  if (started) {
    started = pthread_attr_setstacksize(&attributes, stack) == 0 &&
              pthread_create(&thread, &attributes, count_call, &call) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) throw std::bad_alloc();
  pthread_join(thread, nullptr);
  if (call.failure) std::rethrow_exception(call.failure);
  return call.outcome;
}

}  // namespace kit
