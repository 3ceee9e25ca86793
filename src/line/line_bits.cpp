#include "line/line_bits.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kerol {

namespace {

// Range questions on a mask of `length` bits, whose word w is word(w); a
// question about the clear bits flips the words. Bits beyond the length are
// 0, so the clear-bit questions stop at the length by their `to` bound.
// `words` is the number of words of the line when it is 1 or 2, and 0 for
// any number: lines of up to 128 cells get their answer without a loop.
// Inlined, the common case of a range within one word is a few instructions.
template <int words, typename Word>
[[gnu::always_inline]] inline int first_set(Word word, int from, int to) {
  if (from >= to) return to;
  if constexpr (words == 1) {
    const uint64_t bits = word(0) & (~uint64_t{0} << from);
    return bits == 0 ? to : std::min(to, __builtin_ctzll(bits));
  } else if constexpr (words == 2) {
    if (from < 64) {
      const uint64_t bits = word(0) & (~uint64_t{0} << from);
      if (bits != 0) return std::min(to, __builtin_ctzll(bits));
      from = 64;
      if (to <= 64) return to;
    }
    const uint64_t bits = word(1) & (~uint64_t{0} << (from - 64));
    return bits == 0 ? to : std::min(to, 64 + __builtin_ctzll(bits));
  } else {
    int w = from >> 6;
    const int last_word = (to - 1) >> 6;
    uint64_t bits = word(w) & (~uint64_t{0} << (from & 63));
    while (bits == 0) {
      if (w == last_word) return to;
      ++w;
      bits = word(w);
    }
    return std::min(to, 64 * w + __builtin_ctzll(bits));
  }
}

// The last set bit in [from, to), or from - 1.
template <int words, typename Word>
[[gnu::always_inline]] inline int last_set(Word word, int from, int to) {
  if (from >= to) return from - 1;
  if constexpr (words == 1) {
    const uint64_t bits = word(0) & (~uint64_t{0} >> (64 - to));
    return bits == 0 ? from - 1 : std::max(from - 1, 63 - __builtin_clzll(bits));
  } else if constexpr (words == 2) {
    if (to > 64) {
      const uint64_t bits = word(1) & (~uint64_t{0} >> (128 - to));
      if (bits != 0) return std::max(from - 1, 127 - __builtin_clzll(bits));
      to = 64;
      if (from >= 64) return from - 1;
    }
    const uint64_t bits = word(0) & (~uint64_t{0} >> (64 - to));
    return bits == 0 ? from - 1 : std::max(from - 1, 63 - __builtin_clzll(bits));
  } else {
    int w = (to - 1) >> 6;
    const int first_word = from >> 6;
    uint64_t bits = word(w) & (~uint64_t{0} >> (63 - ((to - 1) & 63)));
    while (bits == 0) {
      if (w == first_word) return from - 1;
      --w;
      bits = word(w);
    }
    return std::max(from - 1, 64 * w + 63 - __builtin_clzll(bits));
  }
}

uint64_t reverse_bits(uint64_t x) {
  x = __builtin_bswap64(x);
  x = (x >> 4 & 0x0F0F0F0F0F0F0F0Full) | (x & 0x0F0F0F0F0F0F0F0Full) << 4;
  x = (x >> 2 & 0x3333333333333333ull) | (x & 0x3333333333333333ull) << 2;
  return (x >> 1 & 0x5555555555555555ull) | (x & 0x5555555555555555ull) << 1;
}

// The line's masks with its clues in the order they are met: from the
// line's start, or from its end, where view position q is line position
// L - 1 - q. The rightmost arrangement is the leftmost one of the line seen
// from its end, so one placement serves both; the backward view asks its
// range questions mirrored on the line's own masks, or, for a line of one
// word, on masks reversed for it. With `one_colour` every clue has the colour
// whose cells are `own`.
template <bool backward, int words, bool single>
struct View {
  static constexpr bool one_colour = single;
  // Lines of one word seen from the end come with their masks reversed,
  // which costs less than mirroring every question.
  static constexpr bool mirrored = backward && words != 1;
  const uint64_t* known;
  const uint64_t* coloured;
  const uint64_t (*must)[LINE_MASK_WORDS];  // by colour code
  const uint64_t* own;                      // the cells of the one colour
  int line_length;
  const Clue* first;  // the clue met first: the line's first or last one
  int n;

  const Clue& clue(int k) const { return first[backward ? -k : k]; }
  int length(int k) const { return clue(k).length; }
  // 1 when clues k and k + 1 (k + 1 < n) have one colour and a blank must
  // part them, else 0.
  int separator(int k) const {
    if (one_colour) return 1;
    const Clue& before = first[backward ? -k - 1 : k];
    return before.span - before.length;
  }
  const uint64_t* cells_of(int k) const { return one_colour ? own : must[clue(k).color]; }

  int first_known(int from, int to) const {
    return first_of([this](int w) { return known[w]; }, from, to);
  }
  // Whether a cell in [from, to), at most the one blank between two clues,
  // is coloured. Never with one colour: the cell after a clue of the colour
  // never holds it once the clue is placed.
  bool coloured_between(int from, int to) const { return !one_colour && from < to && bit(coloured, from); }
  int first_coloured(int from, int to) const {
    return first_of([this](int w) { return coloured[w]; }, from, to);
  }
  // The last cell in [from, to) that cannot hold clue k's colour: a blank or
  // another colour.
  int last_foreign(int k, int from, int to) const {
    const uint64_t* mine = cells_of(k);
    return last_of([this, mine](int w) { return known[w] ^ mine[w]; }, from, to);
  }
  bool holds(int k, int q) const { return bit(cells_of(k), q); }
  // The first cell in [from, to) that does not hold clue k's colour.
  int first_not_held(int k, int from, int to) const {
    const uint64_t* mine = cells_of(k);
    return first_of([mine](int w) { return ~mine[w]; }, from, to);
  }
  // The clue that must cover the coloured cell q, which no clue from k on
  // can reach: the last one before k of q's colour; -1 if there is none.
  int cover(int k, int q) const {
    if (one_colour) return k - 1;
    for (int j = k - 1; j >= 0; --j) {
      if (holds(j, q)) return j;
    }
    return -1;
  }

 private:
  bool bit(const uint64_t* mask, int q) const {
    const int p = mirrored ? line_length - 1 - q : q;
    return (mask[p >> 6] >> (p & 63) & 1) != 0;
  }
  // The first set bit in view positions [from, to), or to: on the line, the
  // last one in [L - to, L - from).
  template <typename Word>
  int first_of(Word word, int from, int to) const {
    if (!mirrored) return first_set<words>(word, from, to);
    if (from >= to) return to;
    const int p = last_set<words>(word, line_length - to, line_length - from);
    return p < line_length - to ? to : line_length - 1 - p;
  }
  // The last set bit in view positions [from, to), or from - 1.
  template <typename Word>
  int last_of(Word word, int from, int to) const {
    if (!mirrored) return last_set<words>(word, from, to);
    if (from >= to) return from - 1;
    const int p = first_set<words>(word, line_length - to, line_length - from);
    return p >= line_length - from ? from - 1 : line_length - 1 - p;
  }
};

// The leftmost clue starts in the view, into `starts`; false when none fit.
// Every value starts[k] takes is a lower bound of clue k's start in any
// fitting arrangement, so that once the clues fit without an uncovered
// coloured cell, they are the leftmost arrangement:
// - clue k starts at the first place from its bound and behind clue k - 1
//   (and the blank between them when they have one colour) where its cells
//   hold nothing but unknowns and its colour and the cell after it does not
//   hold its colour;
// - a coloured cell between clue k - 1 and that place cannot be covered by
//   clue k or a later one, so the last clue before k of its colour must
//   reach it: that clue's bound moves up so that it ends there, and the
//   placement goes back to it.
template <typename View>
bool leftmost_starts(const View& view, int* starts) {
  const int n = view.n;
  const int line_length = view.line_length;
  int k = 0;
  int reached = 0;    // clues whose entry in `starts` holds a bound
  int bound = 0;      // clue k's bound
  int end = 0;        // the first cell behind clue k - 1
  int gap_start = 0;  // the first cell clue k may take behind clue k - 1
  // Clue j is placed: clue j + 1 comes behind it.
  auto behind = [&](int j) {
    end = starts[j] + view.length(j);
    gap_start = end + (View::one_colour || j + 1 < n ? view.separator(j) : 0);
  };
  // Clue j must end at `uncovered` or later: the placement goes back to it.
  auto back_to_cover = [&](int j, int uncovered) {
    k = j;
    bound = uncovered - view.length(j) + 1;
    if (j == 0) {
      end = gap_start = 0;
    } else {
      behind(j - 1);
    }
  };
  for (;;) {
    if (k == reached && k < n) {
      // Clues met for the first time go right behind each other while no
      // known cell lies under them or the cell after them, nor a coloured
      // one on the blank in front of them.
      const int next_known = view.first_known(gap_start, line_length);
      while (gap_start + view.length(k) < next_known && !view.coloured_between(end, gap_start)) {
        starts[k] = gap_start;
        behind(k);
        if (++k == n) break;
      }
      reached = k;
    }
    if (k == n) {
      const int p = view.first_coloured(end, line_length);
      if (p == line_length) return true;
      const int j = view.cover(n, p);
      if (j < 0) return false;
      back_to_cover(j, p);
      continue;
    }
    const int run = view.length(k);
    int start = std::max(bound, gap_start);
    for (;;) {
      if (start + run > line_length) return false;
      const int foreign = view.last_foreign(k, start, start + run);
      if (foreign < start) break;
      start = foreign + 1;
    }
    // A cell of the run's colour just after it: the run slides over the
    // cells of its colour that follow, its cells stay free of others.
    if (start + run < line_length && view.holds(k, start + run)) {
      start = view.first_not_held(k, start + run, line_length) - run;
    }
    const int uncovered = view.first_coloured(end, start);
    if (uncovered < start) {
      const int j = view.cover(k, uncovered);
      if (j < 0) return false;
      back_to_cover(j, uncovered);
      continue;
    }
    starts[k] = start;
    behind(k);
    ++k;
    if (k > reached) reached = k;
    bound = k < reached ? starts[k] : 0;
  }
}

// Gap entry t of the view's arrangement: the blanks in front of clue t, or
// after the last clue for t = n, separators not counted.
template <typename View>
int view_gap(const View& view, const int* starts, int t) {
  const int before = t == 0 ? 0 : starts[t - 1] + view.length(t - 1) + (t < view.n ? view.separator(t - 1) : 0);
  const int next = t == view.n ? view.line_length : starts[t];
  return next - before;
}

// The leftmost starts in `view`, then the gap array from them: gap t of the
// line is gap t of the view (forward) or gap n - t (backward, where the
// blanks in front of clue t on the line are those behind its mirror image).
template <typename View>
bool place(const View& view, bool backward, int16_t* gaps) {
  int starts[CLUE_SLOTS];
  if (!leftmost_starts(view, starts)) return false;
  for (int t = 0; t <= view.n; ++t) gaps[t] = static_cast<int16_t>(view_gap(view, starts, backward ? view.n - t : t));
  return true;
}

// The tests of the cells that gather_word below puts into a mask: on 16
// bytes at a time (all ones in each flagged byte), and on 8 (the top bit of
// each flagged byte set; cell codes are below 64, so adding to a byte never
// carries into the next).
constexpr uint64_t ONES = 0x0101010101010101ull;

struct IsUnknown {
  uint64_t swar(uint64_t word) const { return ~(word + 0x7F * ONES); }
#if defined(__SSE2__)
  __m128i sse(__m128i v) const { return _mm_cmpeq_epi8(v, _mm_setzero_si128()); }
#endif
};

struct IsColoured {
  uint64_t swar(uint64_t word) const { return word + 0x7E * ONES; }
#if defined(__SSE2__)
  __m128i sse(__m128i v) const { return _mm_cmpgt_epi8(v, _mm_set1_epi8(CELL_BLANK)); }
#endif
};

struct IsColour {
  int8_t color;
  uint64_t swar(uint64_t word) const { return ~((word ^ ONES * static_cast<uint8_t>(color)) + 0x7F * ONES); }
#if defined(__SSE2__)
  __m128i sse(__m128i v) const { return _mm_cmpeq_epi8(v, _mm_set1_epi8(color)); }
#endif
};

// One word of each mask, from the cells in [base, end) (at most 64): each
// 16 cells (the last ones of a line of 16 or more taken with cells before
// them, lines of fewer 8 at a time) are loaded once and put through every
// test (the multiplication gathers the eight top bits of a word into
// one byte). With `fixed` above 0 the line has that many colours (`count`
// is `fixed`), and the loops over them unroll with the colours' bits in
// registers.
template <int fixed>
[[gnu::always_inline]] inline void gather_word(const int8_t* cells, int base, int end, const int8_t* colours, int count,
                                               uint64_t* unknown, uint64_t* coloured, uint64_t* mine) {
  if (fixed != 0) count = fixed;
  constexpr uint64_t TOPS = 0x8080808080808080ull;
  auto gather = [](uint64_t tops) { return ((tops >> 7) * 0x0102040810204080ull) >> 56; };
  uint64_t unknown_bits = 0;
  uint64_t coloured_bits = 0;
  for (int i = 0; i < count; ++i) mine[i] = 0;
  int p = base;
#if defined(__SSE2__)
  for (; p + 16 <= end; p += 16) {
    __m128i v;
    std::memcpy(&v, cells + p, 16);
    auto bits = [&](__m128i flags) {
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(flags))) << (p - base);
    };
    unknown_bits |= bits(IsUnknown{}.sse(v));
    coloured_bits |= bits(IsColoured{}.sse(v));
    for (int i = 0; i < count; ++i) mine[i] |= bits(IsColour{colours[i]}.sse(v));
  }
  if (p < end && end >= 16) {
    // The last cells, fewer than 16: the 16 cells that end with them, the
    // bits of the cells before p dropped.
    __m128i v;
    std::memcpy(&v, cells + end - 16, 16);
    const int drop = 16 - (end - p);
    auto bits = [&](__m128i flags) {
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(flags)) >> drop) << (p - base);
    };
    unknown_bits |= bits(IsUnknown{}.sse(v));
    coloured_bits |= bits(IsColoured{}.sse(v));
    for (int i = 0; i < count; ++i) mine[i] |= bits(IsColour{colours[i]}.sse(v));
    p = end;
  }
#endif
  for (; p < end; p += 8) {
    uint64_t word;
    std::memcpy(&word, cells + p, 8);
    const int left = end - p;
    const uint64_t keep = left >= 8 ? TOPS : TOPS >> (64 - 8 * left);
    const int shift = p - base;
    unknown_bits |= gather(IsUnknown{}.swar(word) & keep) << shift;
    coloured_bits |= gather(IsColoured{}.swar(word) & keep) << shift;
    for (int i = 0; i < count; ++i) mine[i] |= gather(IsColour{colours[i]}.swar(word) & keep) << shift;
  }
  *unknown = unknown_bits;
  *coloured = coloured_bits;
}

// Lines of more colours than this fill their colour masks run by run (see
// scatter_masks), fewer colour by colour.
constexpr int SCATTER_ABOVE_COLOURS = 8;

// Bit p - base set where cell p starts a run of equal cells in [base, end):
// bit 0 always, else where the cell differs from the one before it.
uint64_t run_starts(const int8_t* cells, int base, int end) {
  constexpr uint64_t TOPS = 0x8080808080808080ull;
  uint64_t starts = 1;
  for (int p = base; p < end; p += 8) {
    uint64_t word;
    std::memcpy(&word, cells + p, 8);
    const uint64_t before = word << 8 | static_cast<uint8_t>(p > 0 ? cells[p - 1] : cells[p]);
    const int left = end - p;
    const uint64_t keep = left >= 8 ? TOPS : TOPS >> (64 - 8 * left);
    // Cell codes are below 64: a differing byte's xor plus 0x7F sets its
    // top bit and never carries into the next byte.
    const uint64_t differ = ((word ^ before) + 0x7F7F7F7F7F7F7F7Full) & keep;
    starts |= (((differ >> 7) * 0x0102040810204080ull) >> 56) << (p - base);
  }
  return starts;
}

// The masks of a line of many colours: the unknown and coloured cells as
// gather_word finds them, then each run of one colour put into its colour's
// mask at once, so that the work follows the runs, not the colours.
bool scatter_masks(const int8_t* cells, int length, LineMasks* masks) {
  uint64_t line_colours = 0;  // colour codes are below 64
  for (int i = 0; i < masks->colour_count; ++i) line_colours |= uint64_t{1} << masks->colours[i];
  bool foreign = false;
  const int words = (length + 63) / 64;
  for (int i = 0; i < masks->colour_count; ++i) {
    for (int w = 0; w < words; ++w) masks->must[masks->colours[i]][w] = 0;
  }
  for (int w = 0; w < words; ++w) {
    const int base = 64 * w;
    const int end = std::min(length, base + 64);
    uint64_t unknown;
    uint64_t coloured;
    gather_word<0>(cells, base, end, nullptr, 0, &unknown, &coloured, nullptr);
    const uint64_t starts = run_starts(cells, base, end);
    const int width = end - base;
    for (uint64_t runs = starts & coloured; runs != 0; runs &= runs - 1) {
      const int from = __builtin_ctzll(runs);
      const uint64_t later = starts & ~((uint64_t{2} << from) - 1);
      const uint64_t through = later != 0 ? later & -later : (width == 64 ? 0 : uint64_t{1} << width);
      const int8_t colour = cells[base + from];
      if ((line_colours >> colour & 1) == 0) {
        foreign = true;
        continue;
      }
      masks->must[colour][w] |= through - (uint64_t{1} << from);
    }
    const uint64_t in_line = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    masks->known[w] = ~unknown & in_line;
    masks->coloured[w] = coloured;
  }
  return !foreign;
}

template <int fixed>
bool gather_masks(const int8_t* cells, int length, LineMasks* masks) {
  const int count = masks->colour_count;
  if (fixed == 0 && count > SCATTER_ABOVE_COLOURS) return scatter_masks(cells, length, masks);
  bool foreign = false;
  const int words = (length + 63) / 64;
  for (int w = 0; w < words; ++w) {
    const int base = 64 * w;
    const int end = std::min(length, base + 64);
    uint64_t unknown;
    uint64_t coloured;
    uint64_t mine[CELL_CODES];
    gather_word<fixed>(cells, base, end, masks->colours, count, &unknown, &coloured, mine);
    uint64_t all_colours = 0;
    for (int i = 0; i < (fixed != 0 ? fixed : count); ++i) {
      masks->must[masks->colours[i]][w] = mine[i];
      all_colours |= mine[i];
    }
    const uint64_t in_line = end - base == 64 ? ~uint64_t{0} : (uint64_t{1} << (end - base)) - 1;
    foreign |= all_colours != coloured;
    masks->known[w] = ~unknown & in_line;
    masks->coloured[w] = coloured;
  }
  return !foreign;
}

}  // namespace

bool line_masks(const LineRecord& line, const int8_t* cells, int length, LineMasks* masks) {
  masks->length = length;
  if (line.one_color != 0) {
    masks->colours[0] = line.one_color;
    masks->colour_count = 1;
    return gather_masks<1>(cells, length, masks);
  }
  int colour_count = 0;
  uint64_t seen = 0;  // colour codes are below 64
  for (int k = 0; k < line.clue_count; ++k) {
    const int8_t color = line.clues[k].color;
    if ((seen >> color & 1) != 0) continue;
    seen |= uint64_t{1} << color;
    masks->colours[colour_count++] = color;
  }
  masks->colour_count = colour_count;
  // Lines of one to four colours gather with the loop over colours unrolled.
  switch (colour_count) {
    case 2: return gather_masks<2>(cells, length, masks);
    case 3: return gather_masks<3>(cells, length, masks);
    case 4: return gather_masks<4>(cells, length, masks);
    default: return gather_masks<0>(cells, length, masks);
  }
}

namespace {

// The leftmost arrangement on the masks as they are (forward) or mirrored
// (backward), for one colour or several.
template <bool backward, int words>
bool place_on(const LineRecord& line, const uint64_t* known, const uint64_t* coloured,
              const uint64_t (*must)[LINE_MASK_WORDS], int length, int16_t* gaps) {
  const int n = line.clue_count;
  const Clue* first = backward ? line.clues + (n > 0 ? n - 1 : 0) : line.clues;
  if (line.one_color != 0) {
    return place(View<backward, words, true>{known, coloured, must, must[line.one_color], length, first, n}, backward,
                 gaps);
  }
  return place(View<backward, words, false>{known, coloured, must, nullptr, length, first, n}, backward, gaps);
}

template <bool backward>
int place_any(const LineRecord& line, const uint64_t* known, const uint64_t* coloured,
              const uint64_t (*must)[LINE_MASK_WORDS], int length, int16_t* gaps) {
  bool placed;
  if (length <= 64) {
    placed = place_on<backward, 1>(line, known, coloured, must, length, gaps);
  } else if (length <= 128) {
    placed = place_on<backward, 2>(line, known, coloured, must, length, gaps);
  } else {
    placed = place_on<backward, 0>(line, known, coloured, must, length, gaps);
  }
  return placed ? 0 : -1;
}

}  // namespace

int place_leftmost_bits(const LineRecord& line, const LineMasks& masks, int16_t* gaps) {
  return place_any<false>(line, masks.known, masks.coloured, masks.must, masks.length, gaps);
}

int place_rightmost_bits(const LineRecord& line, const LineMasks& masks, int16_t* gaps) {
  if (masks.length > 64) return place_any<true>(line, masks.known, masks.coloured, masks.must, masks.length, gaps);
  const int pad = 64 - masks.length;
  const uint64_t known = reverse_bits(masks.known[0]) >> pad;
  uint64_t coloured = 0;
  uint64_t must[CELL_CODES][LINE_MASK_WORDS];
  for (int i = 0; i < masks.colour_count; ++i) {
    const int8_t color = masks.colours[i];
    must[color][0] = reverse_bits(masks.must[color][0]) >> pad;
    coloured |= must[color][0];
  }
  return place_any<true>(line, &known, &coloured, must, masks.length, gaps);
}

}  // namespace kerol
