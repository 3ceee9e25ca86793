// The picture as text for a terminal.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <set>

#include "kit/colours.h"
#include "kit/render.h"

namespace kit {

namespace {

int red(int32_t rgb) { return (rgb >> 16) & 0xff; }
int green(int32_t rgb) { return (rgb >> 8) & 0xff; }
int blue(int32_t rgb) { return rgb & 0xff; }

std::string sgr(TextColours colours, bool background, int32_t rgb) {
  char buffer[40];
  if (colours == TextColours::truecolor) {
    std::snprintf(buffer, sizeof buffer, "\x1b[%d;2;%d;%d;%dm", background ? 48 : 38, red(rgb), green(rgb), blue(rgb));
  } else {
    std::snprintf(buffer, sizeof buffer, "\x1b[%d;5;%dm", background ? 48 : 38, xterm_index(rgb));
  }
  return buffer;
}

constexpr const char* RESET = "\x1b[0m";

}  // namespace

int xterm_index(int32_t rgb) {
  // The 6 x 6 x 6 cube (16 .. 231) or the grey ramp (232 .. 255), whichever
  // lies nearer.
  static const int levels[6] = {0, 95, 135, 175, 215, 255};
  auto nearest_level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(levels[i] - v) < std::abs(levels[best] - v)) best = i;
    }
    return best;
  };
  const int r = nearest_level(red(rgb)), g = nearest_level(green(rgb)), b = nearest_level(blue(rgb));
  auto distance = [&](int cr, int cg, int cb) {
    return (cr - red(rgb)) * (cr - red(rgb)) + (cg - green(rgb)) * (cg - green(rgb)) +
           (cb - blue(rgb)) * (cb - blue(rgb));
  };
  const int cube = distance(levels[r], levels[g], levels[b]);
  const int average = (red(rgb) + green(rgb) + blue(rgb)) / 3;
  const int grey_step = std::clamp((average - 8 + 5) / 10, 0, 23);
  const int grey = 8 + grey_step * 10;
  if (distance(grey, grey, grey) < cube) return 232 + grey_step;
  return 16 + 36 * r + 6 * g + b;
}

std::string render_text(const Puzzle& puzzle, const std::vector<int>& cells, const TextOptions& options) {
  const bool coloured = options.colours != TextColours::none;
  const std::vector<int32_t> rgb = display_palette(puzzle);
  const std::vector<std::string> glyphs = text_glyphs(puzzle);
  // A black clue is its number alone, as printed puzzles show it.
  auto clue_glyph = [&](int color) {
    return glyphs[static_cast<size_t>(color)] == "#" ? "" : glyphs[static_cast<size_t>(color)];
  };

  auto run_text = [&](const Run& run) {
    std::string number = std::to_string(run.length);
    if (!coloured) return clue_glyph(run.color) + number;
    const int32_t c = rgb[static_cast<size_t>(run.color)];
    return sgr(options.colours, true, c) + sgr(options.colours, false, is_light(c) ? 0x000000 : 0xffffff) + number +
           RESET;
  };
  // Visible width of a run's text (escape sequences take no columns).
  auto run_width = [&](const Run& run) {
    const size_t digits = std::to_string(run.length).size();
    if (coloured) return digits;
    return digits + clue_glyph(run.color).size();
  };

  std::string out;
  size_t left_width = 0;
  // Columns of text per cell: two, or with the clues shown enough for the
  // widest column clue and a blank before it, so neighbouring column clues
  // never run together.
  size_t cell_width = 2;
  if (options.clues) {
    for (const Line& line : puzzle.rows) {
      size_t width = 0;
      for (const Run& run : line) width += run_width(run) + 1;
      left_width = std::max(left_width, width);
    }
    size_t depth = 0;
    for (const Line& line : puzzle.columns) {
      depth = std::max(depth, line.size());
      for (const Run& run : line) cell_width = std::max(cell_width, run_width(run) + 1);
    }
    // Column clues stand above their column, bottom-aligned and right-aligned.
    for (size_t k = 0; k < depth; ++k) {
      out += std::string(left_width, ' ');
      for (const Line& line : puzzle.columns) {
        const size_t skip = depth - line.size();
        if (k < skip) {
          out += std::string(cell_width, ' ');
          continue;
        }
        const Run& run = line[k - skip];
        out += std::string(cell_width - run_width(run), ' ') + run_text(run);
      }
      out += "\n";
    }
  }
  const std::string pad(cell_width - 1, ' ');
  for (int y = 0; y < puzzle.height; ++y) {
    if (options.clues) {
      std::string clues;
      size_t width = 0;
      for (const Run& run : puzzle.rows[static_cast<size_t>(y)]) {
        clues += run_text(run) + " ";
        width += run_width(run) + 1;
      }
      out += std::string(left_width - width, ' ') + clues;
    }
    for (int x = 0; x < puzzle.width; ++x) {
      const int color = cells[static_cast<size_t>(x + y * puzzle.width)];
      if (!coloured) {
        if (color < 0) {
          out += "?" + pad;
        } else if (color == BACKGROUND) {
          out += "." + pad;
        } else {
          // A one-character glyph fills the cell, a two-character one
          // stands at its left.
          const std::string& glyph = glyphs[static_cast<size_t>(color)];
          out += glyph.size() == 1 ? std::string(cell_width, glyph[0]) : glyph + std::string(cell_width - 2, ' ');
        }
      } else if (color < 0) {
        out += sgr(options.colours, true, OPEN_RGB) + sgr(options.colours, false, OPEN_MARK_RGB) + "?" + pad;
      } else {
        out += sgr(options.colours, true, rgb[static_cast<size_t>(color)]) + pad + " ";
      }
    }
    if (coloured) out += RESET;
    out += "\n";
  }
  return out;
}

std::vector<std::string> text_glyphs(const Puzzle& puzzle) {
  const size_t count = puzzle.palette.size();
  const std::vector<int32_t> rgb = display_palette(puzzle);
  std::vector<std::string> glyphs(count);
  std::set<std::string> taken = {".", "?", "#"};
  glyphs[BACKGROUND] = ".";
  auto take = [&](size_t i, const std::string& glyph) {
    if (!glyphs[i].empty() || taken.count(glyph) != 0) return false;
    glyphs[i] = glyph;
    taken.insert(glyph);
    return true;
  };
  // "##" reads as black: it goes to the first black colour and no other.
  for (size_t i = 1; i < count; ++i) {
    if (rgb[i] == 0x000000) {
      glyphs[i] = "#";
      break;
    }
  }
  // Digits are never glyphs, so a clue's glyph and its number stay apart.
  auto usable = [](char c) { return c > ' ' && c < 0x7f && (c < '0' || c > '9'); };
  for (size_t i = 1; i < count; ++i) {
    const std::string& symbol = puzzle.palette[i].symbol;
    if (symbol.size() == 1 && usable(symbol[0])) take(i, symbol);
  }
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (size_t i = 1; i < count; ++i) {
    const std::string& name = puzzle.palette[i].name;
    if (name.empty() || !is_letter(name[0])) continue;
    const char lower = static_cast<char>(name[0] | 0x20);
    if (!take(i, std::string(1, lower))) take(i, std::string(1, static_cast<char>(lower & ~0x20)));
  }
  const std::string singles = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ@%&*+=~^$!<>/|_-:;,'\"`()[]{}\\";
  size_t next_single = 0;  // singles before it are taken
  size_t next_pair = 0;    // the same for the two-letter glyphs, first letter * 52 + second
  for (size_t i = 1; i < count; ++i) {
    while (glyphs[i].empty() && next_single < singles.size()) take(i, std::string(1, singles[next_single++]));
    while (glyphs[i].empty()) {
      const char first = singles[next_pair / 52], second = singles[next_pair % 52];
      ++next_pair;
      if (first != second) take(i, std::string{first, second});
    }
  }
  return glyphs;
}

}  // namespace kit
