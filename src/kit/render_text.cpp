// The picture as text for a terminal.
#include <algorithm>
#include <cstdlib>
#include <cstdio>

#include "kit/colours.h"
#include "kit/render.h"

namespace kit {

namespace {

int red(int32_t rgb) { return (rgb >> 16) & 0xff; }
int green(int32_t rgb) { return (rgb >> 8) & 0xff; }
int blue(int32_t rgb) { return rgb & 0xff; }

// Whether black text reads better than white on `rgb`.
bool is_light(int32_t rgb) { return red(rgb) * 299 + green(rgb) * 587 + blue(rgb) * 114 > 128000; }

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
    return (cr - red(rgb)) * (cr - red(rgb)) + (cg - green(rgb)) * (cg - green(rgb)) + (cb - blue(rgb)) * (cb - blue(rgb));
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

  auto run_text = [&](const Run& run) {
    std::string number = std::to_string(run.length);
    if (!coloured) {
      const std::string glyph = glyph_of(puzzle, run.color);
      return glyph == "#" ? number : glyph + number;
    }
    const int32_t c = rgb[static_cast<size_t>(run.color)];
    return sgr(options.colours, true, c) + sgr(options.colours, false, is_light(c) ? 0x000000 : 0xffffff) + number +
           RESET;
  };
  // Visible width of a run's text (escape sequences take no columns).
  auto run_width = [&](const Run& run) {
    const size_t digits = std::to_string(run.length).size();
    if (coloured) return digits;
    return glyph_of(puzzle, run.color) == "#" ? digits : digits + 1;
  };

  std::string out;
  size_t left_width = 0;
  if (options.clues) {
    for (const Line& line : puzzle.rows) {
      size_t width = 0;
      for (const Run& run : line) width += run_width(run) + 1;
      left_width = std::max(left_width, width);
    }
    size_t depth = 0;
    for (const Line& line : puzzle.columns) depth = std::max(depth, line.size());
    // Column clues stand above their column, bottom-aligned, two columns per cell.
    for (size_t k = 0; k < depth; ++k) {
      out += std::string(left_width, ' ');
      for (const Line& line : puzzle.columns) {
        const size_t skip = depth - line.size();
        if (k < skip) {
          out += "  ";
          continue;
        }
        const Run& run = line[k - skip];
        const size_t width = run_width(run);
        if (width < 2) out += std::string(2 - width, ' ');
        out += run_text(run);
      }
      out += "\n";
    }
  }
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
          out += "? ";
        } else if (color == BACKGROUND) {
          out += ". ";
        } else {
          const std::string glyph = glyph_of(puzzle, color);
          out += glyph + glyph;
        }
      } else if (color < 0) {
        out += sgr(options.colours, true, OPEN_RGB) + sgr(options.colours, false, OPEN_MARK_RGB) + "? ";
      } else {
        out += sgr(options.colours, true, rgb[static_cast<size_t>(color)]) + "  ";
      }
    }
    if (coloured) out += RESET;
    out += "\n";
  }
  return out;
}

std::string glyph_of(const Puzzle& puzzle, int color) {
  const Colour& colour = puzzle.palette[static_cast<size_t>(color)];
  if (colour.name == "black" || (colour.rgb == 0 && colour.symbol.empty())) return "#";
  const std::string& symbol = colour.symbol;
  if (symbol.size() == 1 && symbol[0] > ' ' && symbol[0] < 0x7f && symbol[0] != '.' && symbol[0] != '?') return symbol;
  const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return std::string(1, letters[(color - 1) % 52]);
}

}  // namespace kit
