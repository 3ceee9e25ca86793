#include "line/line_bits.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Range questions on a mask of `length` bits, `flip` all ones to ask about
// the clear bits. Bits beyond the length are 0, so the clear-bit questions
// stop at the length by their `to` bound. Inlined, the common case of a
// range within one word is a few instructions.
[[gnu::always_inline]] inline int first_set(const uint64_t* mask, uint64_t flip, int from, int to) {
  if (from >= to) return to;
  int w = from >> 6;
  const int last_word = (to - 1) >> 6;
  uint64_t bits = (mask[w] ^ flip) & (~uint64_t{0} << (from & 63));
  while (bits == 0) {
    if (w == last_word) return to;
    ++w;
    bits = mask[w] ^ flip;
  }
  return std::min(to, 64 * w + __builtin_ctzll(bits));
}

// The last set bit in [from, to), or from - 1.
[[gnu::always_inline]] inline int last_set(const uint64_t* mask, int from, int to) {
  if (from >= to) return from - 1;
  int w = (to - 1) >> 6;
  const int first_word = from >> 6;
  uint64_t bits = mask[w] & (~uint64_t{0} >> (63 - ((to - 1) & 63)));
  while (bits == 0) {
    if (w == first_word) return from - 1;
    --w;
    bits = mask[w];
  }
  return std::max(from - 1, 64 * w + 63 - __builtin_clzll(bits));
}

uint64_t reverse_bits(uint64_t x) {
  x = __builtin_bswap64(x);
  x = (x >> 4 & 0x0F0F0F0F0F0F0F0Full) | (x & 0x0F0F0F0F0F0F0F0Full) << 4;
  x = (x >> 2 & 0x3333333333333333ull) | (x & 0x3333333333333333ull) << 2;
  return (x >> 1 & 0x5555555555555555ull) | (x & 0x5555555555555555ull) << 1;
}

// out bit q = in bit length - 1 - q, for a mask of `length` bits (the words
// that hold them).
void reverse_mask(const uint64_t* in, int length, uint64_t* out) {
  const int words = (length + 63) / 64;
  const int pad = 64 * words - length;
  uint64_t reversed[LINE_MASK_WORDS + 1];
  for (int j = 0; j < words; ++j) reversed[j] = reverse_bits(in[words - 1 - j]);
  reversed[words] = 0;
  for (int j = 0; j < words; ++j) {
    out[j] = pad == 0 ? reversed[j] : reversed[j] >> pad | reversed[j + 1] << (64 - pad);
  }
}

// The line's masks with its clues in the order they are met: from the
// line's start, or on the mirrored masks from its end. The rightmost
// arrangement is the leftmost one of the line seen from its end, so one
// placement serves both.
// With `one_word`, the line has at most 64 cells and every question is
// answered on one word without a loop.
template <bool backward, bool one_word>
struct View {
  const uint64_t* filled;
  const uint64_t* blank;
  const uint64_t* known;
  int line_length;
  const Clue* first;  // the clue met first: the line's first or last one
  int n;
  int length(int k) const { return first[backward ? -k : k].length; }
  int first_filled(int from, int to) const { return first_in(filled, 0, from, to); }
  int first_unfilled(int from, int to) const { return first_in(filled, ~uint64_t{0}, from, to); }
  int last_blank(int from, int to) const {
    if (!one_word) return last_set(blank, from, to);
    if (from >= to) return from - 1;
    const uint64_t bits = blank[0] & (~uint64_t{0} >> (64 - to));
    return bits == 0 ? from - 1 : std::max(from - 1, 63 - __builtin_clzll(bits));
  }
  int first_known(int from, int to) const { return first_in(known, 0, from, to); }
  bool is_filled(int q) const { return (filled[q >> 6] >> (q & 63) & 1) != 0; }

 private:
  int first_in(const uint64_t* mask, uint64_t flip, int from, int to) const {
    if (!one_word) return first_set(mask, flip, from, to);
    if (from >= to) return to;
    const uint64_t bits = (mask[0] ^ flip) & (~uint64_t{0} << from);
    return bits == 0 ? to : std::min(to, __builtin_ctzll(bits));
  }
};

// The leftmost clue starts in the view, into `starts`; false when none fit.
// Every value starts[k] takes is a lower bound of clue k's start in any
// fitting arrangement, so that once the clues fit without an uncovered filled
// cell, they are the leftmost arrangement:
// - clue k starts at the first place from its bound and behind clue k - 1
//   where its cells hold no blank and the cell after it is not filled;
// - a filled cell between clue k - 1 and that place cannot be covered by
//   clue k or a later one, so clue k - 1 must reach it: its bound moves up
//   so that it ends there, and the placement goes back to it.
template <typename View>
bool leftmost_starts(const View& view, int* starts) {
  const int n = view.n;
  const int line_length = view.line_length;
  int k = 0;
  int reached = 0;    // clues whose entry in `starts` holds a bound
  int bound = 0;      // clue k's bound
  int gap_start = 0;  // the first cell behind clue k - 1 and its separator
  // Clue k - 1 must end at `uncovered` or later: the placement goes back to it.
  auto back_to_cover = [&](int uncovered) {
    --k;
    bound = uncovered - view.length(k) + 1;
    gap_start = k == 0 ? 0 : starts[k - 1] + view.length(k - 1) + 1;
  };
  for (;;) {
    if (k == reached) {
      // Clues met for the first time go right behind each other while no
      // known cell lies under them or their separator.
      const int next_known = view.first_known(gap_start, line_length);
      while (k < n && gap_start + view.length(k) < next_known) {
        starts[k] = gap_start;
        gap_start += view.length(k) + 1;
        ++k;
      }
      reached = k;
    }
    if (k == n) {
      const int p = view.first_filled(gap_start, line_length);
      if (p == line_length) return true;
      if (n == 0) return false;
      back_to_cover(p);
      continue;
    }
    const int run = view.length(k);
    int start = std::max(bound, gap_start);
    for (;;) {
      if (start + run > line_length) return false;
      const int blank = view.last_blank(start, start + run);
      if (blank < start) break;
      start = blank + 1;
    }
    // A filled cell just after the run: the run slides over the filled cells
    // that follow, its cells stay free of blanks.
    if (start + run < line_length && view.is_filled(start + run)) {
      start = view.first_unfilled(start + run, line_length) - run;
    }
    const int uncovered = view.first_filled(gap_start, start);
    if (uncovered < start) {
      if (k == 0) return false;
      back_to_cover(uncovered);
      continue;
    }
    starts[k] = start;
    gap_start = start + run + 1;
    ++k;
    if (k > reached) reached = k;
    bound = k < reached ? starts[k] : 0;
  }
}

// Gap entry t of the view's arrangement: the blanks in front of clue t, or
// after the last clue for t = n, separators not counted.
template <typename View>
int view_gap(const View& view, const int* starts, int t) {
  const int before = t == 0 ? 0 : starts[t - 1] + view.length(t - 1) + (t < view.n ? 1 : 0);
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

}  // namespace

bool line_masks(const int8_t* cells, int length, int8_t color, LineMasks* masks) {
  masks->length = length;
  bool foreign = false;
  // Eight cells at a time where 16 are not left: the top bit of each byte
  // answers for its cell (codes are below 64, so adding to a byte never
  // carries into the next), and the multiplication gathers the eight top
  // bits into one byte.
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t TOPS = 0x8080808080808080ull;
  auto gather = [](uint64_t tops) { return ((tops >> 7) * 0x0102040810204080ull) >> 56; };
  const uint64_t color_bytes = ONES * static_cast<uint8_t>(color);
#if defined(__SSE2__)
  const __m128i blank_code = _mm_set1_epi8(CELL_BLANK);
  const __m128i color_code = _mm_set1_epi8(color);
#endif
  // Each word is gathered in registers and stored once.
  const int words = (length + 63) / 64;
  for (int w = 0; w < words; ++w) {
    uint64_t blank = 0;
    uint64_t filled = 0;
    uint64_t colored = 0;
    const int base = 64 * w;
    const int end = std::min(length, base + 64);
    int p = base;
#if defined(__SSE2__)
    for (; p + 16 <= end; p += 16) {
      __m128i v;
      std::memcpy(&v, cells + p, 16);
      const int shift = p - base;
      blank |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank_code)))) << shift;
      filled |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, color_code)))) << shift;
      colored |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, blank_code)))) << shift;
    }
#endif
    for (; p < end; p += 8) {
      uint64_t word;
      std::memcpy(&word, cells + p, 8);
      const int left = end - p;
      const uint64_t keep = left >= 8 ? TOPS : TOPS >> (64 - 8 * left);
      const int shift = p - base;
      blank |= gather(~((word ^ ONES * CELL_BLANK) + 0x7F * ONES) & keep) << shift;
      filled |= gather(~((word ^ color_bytes) + 0x7F * ONES) & keep) << shift;
      colored |= gather((word + 0x7E * ONES) & keep) << shift;
    }
    foreign |= colored != filled;
    masks->blank[w] = blank;
    masks->filled[w] = filled;
    masks->known[w] = blank | filled;
  }
  return !foreign;
}

int place_leftmost_bits(const LineRecord& line, const LineMasks& masks, int16_t* gaps) {
  const bool placed =
      masks.length <= 64
          ? place(View<false, true>{masks.filled, masks.blank, masks.known, masks.length, line.clues, line.clue_count},
                  false, gaps)
          : place(View<false, false>{masks.filled, masks.blank, masks.known, masks.length, line.clues, line.clue_count},
                  false, gaps);
  return placed ? 0 : -1;
}

int place_rightmost_bits(const LineRecord& line, const LineMasks& masks, int16_t* gaps) {
  uint64_t filled[LINE_MASK_WORDS];
  uint64_t blank[LINE_MASK_WORDS];
  uint64_t known[LINE_MASK_WORDS];
  const Clue* last = line.clues + (line.clue_count > 0 ? line.clue_count - 1 : 0);
  if (masks.length <= 64) {
    const int pad = 64 - masks.length;
    filled[0] = reverse_bits(masks.filled[0]) >> pad;
    blank[0] = reverse_bits(masks.blank[0]) >> pad;
    known[0] = filled[0] | blank[0];
    return place(View<true, true>{filled, blank, known, masks.length, last, line.clue_count}, true, gaps) ? 0 : -1;
  }
  reverse_mask(masks.filled, masks.length, filled);
  reverse_mask(masks.blank, masks.length, blank);
  for (int w = 0; w < (masks.length + 63) / 64; ++w) known[w] = filled[w] | blank[w];
  return place(View<true, false>{filled, blank, known, masks.length, last, line.clue_count}, true, gaps) ? 0 : -1;
}
