#include "puzzle/line_prep.h"

#include <algorithm>
#include <iterator>
#include <cstdio>

namespace kerol {

namespace {

// "data format error: 色数不一致 color=%c 横=%d 縦=%d\n" (the colour counts differ)
constexpr const char* TEXT_COLOR_TOTALS =
    "data format error: \x90\x46\x90\x94\x95\x73\x88\xEA\x92\x76 color=%c \x89\xA1=%d \x8F\x63=%d\n";
// "data format error: ヒントの数が大き過ぎます " (the line has too many clues)
constexpr const char* TEXT_TOO_MANY_CLUES =
    "data format error: \x83\x71\x83\x93\x83\x67\x82\xCC\x90\x94\x82\xAA\x91\xE5\x82\xAB\x89\xDF"
    "\x82\xAC\x82\xDC\x82\xB7 ";

// Colours met in the clues, in first-met order, with their cell totals.
struct ColorTotals {
  int8_t color;
  int32_t sums[2];  // by orientation: row clues, column clues
};

// The plain-rendering character of a colour: '#' for black, else its letter.
char color_glyph(int8_t color) { return color == CELL_BLACK ? '#' : static_cast<char>(color + LETTER_CODE_OFFSET); }

// Gives `sink` a message of `length` bytes of `text`; returns its negative code.
int report(MessageSink& sink, PuzzleMessageCode code, const char* text, int length) {
  sink.report(PuzzleMessage{code, 0, std::string_view(text, static_cast<size_t>(length))});
  return -code;
}

}  // namespace

int check_color_totals(const LineRecord* table, const PuzzleLayout& state, MessageSink& sink) {
  char text[160];
  if (state.total_cells <= 0) {
    return report(sink, MSG_EMPTY_PICTURE, text,
                  std::snprintf(text, sizeof text, "data format error (square=%d)\n", state.total_cells));
  }
  ColorTotals totals[CELL_CODES];
  int color_count = 0;
  int list_index[CELL_CODES];
  std::fill(std::begin(list_index), std::end(list_index), -1);
  const int lines = state.width + state.height;
  for (int i = 0; i < lines; ++i) {
    const LineRecord& line = table[i];
    for (int k = 0; k < line.clue_count; ++k) {
      const int8_t color = line.clues[k].color;
      if (list_index[color] < 0) {
        list_index[color] = color_count;
        totals[color_count++] = ColorTotals{color, {0, 0}};
      }
      totals[list_index[color]].sums[line.orientation] += line.clues[k].length;
    }
  }
  for (int c = 0; c < color_count; ++c) {
    if (totals[c].sums[ORIENT_ROW] != totals[c].sums[ORIENT_COLUMN]) {
      const int length = std::snprintf(text, sizeof text, TEXT_COLOR_TOTALS, color_glyph(totals[c].color),
                                       totals[c].sums[ORIENT_ROW], totals[c].sums[ORIENT_COLUMN]);
      return report(sink, MSG_COLOR_TOTALS, text, length);
    }
  }
  return 0;
}

int prepare_lines(LineRecord* table, const PuzzleLayout& state, MessageSink& sink) {
  const int lines = state.width + state.height;
  for (int i = 0; i < lines; ++i) {
    LineRecord& line = table[i];
    // 32 bits hold any total: at most 150 clues of at most 32768 cells each.
    int32_t remainder = line_length(line, state);
    for (int k = 0; k < line.clue_count; ++k) {
      Clue& clue = line.clues[k];
      remainder -= clue.length;
      clue.span = clue.length;
      if (clue.color == line.clues[k + 1].color) {
        remainder -= 1;
        clue.span = static_cast<int16_t>(clue.span + 1);
      }
    }
    if (remainder < 0) {
      char text[160];
      const int length = std::snprintf(text, sizeof text, "%s%s%d\n", TEXT_TOO_MANY_CLUES,
                                       ORIENTATION_NAMES[line.orientation], line.index + 1);
      return report(sink, MSG_CLUES_TOO_LONG, text, length);
    }
    line.slack = static_cast<int16_t>(remainder);
    line.one_color = line.clue_count > 0 ? line.clues[0].color : 0;
    for (int k = 1; k < line.clue_count; ++k) {
      if (line.clues[k].color != line.one_color) line.one_color = 0;
    }
    const int n = line.clue_count + line.slack;
    const int m = std::max<int>(line.clue_count, line.slack);
    double c = 1.0;
    for (int j = n; j > m; --j) c = j * c;
    for (int j = n - m; j >= 2; --j) c = c / j;
    line.combinations = c;
  }
  return 0;
}

void order_lines(LineRecord* table, PuzzleLayout& state) {
  const int lines = state.width + state.height;
  std::stable_sort(table, table + lines,
                   [](const LineRecord& a, const LineRecord& b) { return a.combinations < b.combinations; });
  for (int i = 0; i < lines; ++i) {
    state.line_slot[table[i].orientation * state.height + table[i].index] = static_cast<int16_t>(i);
  }
}

}  // namespace kerol
