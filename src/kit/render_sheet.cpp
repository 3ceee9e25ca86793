/*
 * Draws a puzzle's clues around its grid as HTML, SVG or PNG, each built in memory and returned as
 * a string. A renderer measures the longest clue lists with Layout, which fixes where the grid
 * starts, then adds clues, cells and rules. The HTML leaves placing to a table, while SVG and PNG
 * compute pixels and share place_clues, handing it a callback that paints one clue. A non-empty
 * `cells` holds one palette index per cell, row by row, negative where open. In SVG and PNG later
 * drawing covers earlier drawing, so the rules come last.
 */
#include "kit/render_sheet.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kit/colours.h"
#include "kit/render.h"
#include "kit/text_util.h"

namespace kit {

namespace {

// Used by the SVG and the PNG. The HTML styles spell out the same two colours as #a0a0a0 and
// #000000, so a change here has to be made there too.
constexpr int32_t THIN_RGB = 0xa0a0a0;
constexpr int32_t STRONG_RGB = 0x000000;

// An untitled puzzle is named by its size, for example "10 x 15 nonogram", so the heading is not
// left blank. The result is raw text that callers must escape.
std::string sheet_title(const Puzzle& puzzle) {
  if (!puzzle.title.empty()) return puzzle.title;
  return std::to_string(puzzle.width) + " x " + std::to_string(puzzle.height) + " nonogram";
}

std::string by_line(const Puzzle& puzzle) {
  std::string by;
  if (!puzzle.author.empty()) by += "by " + puzzle.author;
  if (!puzzle.copyright.empty()) by += (by.empty() ? "" : " \xC2\xB7 ") + puzzle.copyright;
  return by;
}

// Where the clues go: `left` clue columns before the rows, `depth` clue rows
// above the columns.
struct Layout {
  int left = 0;
  int depth = 0;
  // A line without runs counts as 0 and later gets only blank clue space, so no "0" is printed for
  // it.
  explicit Layout(const Puzzle& puzzle) {
    for (const Line& line : puzzle.rows) left = std::max(left, static_cast<int>(line.size()));
    for (const Line& line : puzzle.columns) depth = std::max(depth, static_cast<int>(line.size()));
  }
};

// Calls `clue(x, y, run)` with the top left pixel of every clue's cell: the
// column clues stacked down from `clues_top`, the row clues along from
// `clues_left`, each line's last clue next to the grid.
template <typename Clue>
void place_clues(const Puzzle& puzzle, const Layout& layout, int cell, int clues_left, int clues_top, int grid_left,
                 int grid_top, Clue clue) {
  for (int x = 0; x < puzzle.width; ++x) {
    const Line& line = puzzle.columns[static_cast<size_t>(x)];
    // Short lines are pushed towards the grid by the missing clues: with a depth of 3, a column's
    // single clue has skip 2 and lands in the third clue row. This touches the grid only if
    // grid_top is clues_top + depth * cell, which callers must keep; the rows need the same of
    // grid_left.
    const int skip = layout.depth - static_cast<int>(line.size());
    for (size_t k = 0; k < line.size(); ++k)
      clue(grid_left + x * cell, clues_top + (skip + static_cast<int>(k)) * cell, line[k]);
  }
  for (int y = 0; y < puzzle.height; ++y) {
    const Line& line = puzzle.rows[static_cast<size_t>(y)];
    const int skip = layout.left - static_cast<int>(line.size());
    for (size_t k = 0; k < line.size(); ++k)
      clue(clues_left + (skip + static_cast<int>(k)) * cell, grid_top + y * cell, line[k]);
  }
}

// A clue's colours: black runs as black numbers on white, as printed
// puzzles show them; others on their colour.
struct ClueInk {
  int32_t background;
  int32_t text;
  // True when the clue needs no background of its own, so callers leave the white of the page in
  // place.
  bool plain;
};
// The run's colour indexes both `rgb` and the palette, so the two must keep the same order. A
// black entry with a name other than "black" is not plain and is drawn on its own colour, which
// keeps it apart from the plain black clues.
ClueInk clue_ink(const Puzzle& puzzle, const std::vector<int32_t>& rgb, const Run& run) {
  const int32_t colour = rgb[static_cast<size_t>(run.color)];
  const std::string& name = puzzle.palette[static_cast<size_t>(run.color)].name;
  if (colour == 0 && (name == "black" || name.empty())) return {0xffffff, 0x000000, true};
  return {colour, is_light(colour) ? 0x000000 : 0xffffff, false};
}

// The cell (x, y) of the grid: its colour, white on a blank sheet.
int32_t cell_rgb(const std::vector<int>& cells, const std::vector<int32_t>& rgb, int width, int x, int y) {
  // This test must come before the lookup, as a blank sheet has no elements to index.
  if (cells.empty()) return 0xffffff;
  const int colour = cells[static_cast<size_t>(x + y * width)];
  return colour < 0 ? OPEN_RGB : rgb[static_cast<size_t>(colour)];
}

std::string mm(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2fmm", value);
  return buffer;
}

// Digits 3 x 5 for the PNG's clue numbers.
// clang-format off
constexpr const char* DIGITS[10][5] = {
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"}, {"###", "..#", "###", "#..", "###"},
    {"###", "..#", "###", "..#", "###"}, {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", ".#.", ".#.", ".#."}, {"###", "#.#", "###", "#.#", "###"},
    {"###", "#.#", "###", "..#", "###"},
};
// clang-format on

}  // namespace

std::string render_sheet_html(const Puzzle& puzzle, const std::vector<int>& cells) {
  const Layout layout(puzzle);
  const int columns = layout.left + puzzle.width;
  const int rows = layout.depth + puzzle.height;
  // The title and the author line take 16 mm; the rest of the page's area
  // holds the cells and their rules, which add up to a seventh of a cell to
  // each (the rules scale with the cells), less a twentieth for rounding.
  const double header = 16;
  // The tighter of width and height decides, capped at 8 mm. With 20 columns and 25 rows, clues
  // included, the width gives 190 / 20 = 9.5 and the height 243.4 / 25 = 9.74, so the cell is 9.5
  // * 0.95 * 7 / 8, about 7.90 mm.
  const double cell =
      std::min(8.0, std::min(SHEET_WIDTH_MM / columns, (SHEET_HEIGHT_MM - header) / rows) * 0.95 / (1 + 1.0 / 7));
  // Rules shrink with the cell below their caps: a 5 mm cell gets 0.15 mm thin and 0.35 mm strong
  // rules. The cell size above reckons with these factors, so raising them can push the sheet over
  // one page.
  const std::string thin = mm(std::min(0.2, cell * 0.03));
  const std::string strong = mm(std::min(0.5, cell * 0.07));
  const std::vector<int32_t> rgb = display_palette(puzzle);
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<title>" + xml_escape(sheet_title(puzzle)) + "</title>\n<style>\n";
  out += "@page { margin: " + mm(SHEET_MARGIN_MM) + "; }\n";
  out += "body { margin: 0; padding: 0; background: #ffffff; color: #000000; font-family: sans-serif; }\n";
  out += "h1 { margin: 0; height: 10mm; line-height: 10mm; font-size: 6mm; white-space: nowrap; overflow: hidden; }\n";
  out += "p.by { margin: 0; height: 5mm; line-height: 5mm; font-size: 3mm; white-space: nowrap; overflow: hidden; }\n";
  out += "table { border-collapse: collapse; table-layout: fixed; margin: 1mm 0 0 0; }\n";
  // Width, minimum and maximum are all the same, so that a long number cannot widen its column and
  // upset the page fit.
  out += "td { width: " + mm(cell) + "; min-width: " + mm(cell) + "; max-width: " + mm(cell) + "; height: " + mm(cell) +
         "; padding: 0; overflow: hidden; text-align: center; vertical-align: middle; line-height: " + mm(cell) +
         "; font-size: " + mm(cell * 0.55) + "; }\n";
  out += "td.n { font-weight: bold; }\n";
  // Each grid cell draws its left and top rule (the last ones also their
  // right and bottom): collapsed borders of equal printed width would
  // otherwise go to the left neighbour's thin rule.
  out += "td.g { border-left: " + thin + " solid #a0a0a0; border-top: " + thin + " solid #a0a0a0; }\n";
  // These must follow td.g: the selectors have equal weight, so the later one wins and a strong
  // rule replaces the thin one on that side.
  out += "td.L { border-left: " + strong + " solid #000000; }\ntd.T { border-top: " + strong + " solid #000000; }\n";
  out +=
      "td.R { border-right: " + strong + " solid #000000; }\ntd.B { border-bottom: " + strong + " solid #000000; }\n";
  out += "td.o { background: " + rgb_text(OPEN_RGB) + "; }\n";
  // Browsers may drop backgrounds when printing, which would lose the clue and cell colours.
  out += "* { -webkit-print-color-adjust: exact; print-color-adjust: exact; }\n";
  out += "</style>\n</head>\n<body>\n";
  out += "<h1>" + xml_escape(sheet_title(puzzle)) + "</h1>\n";
  out += "<p class=\"by\">" + xml_escape(by_line(puzzle)) + "</p>\n<table>\n";
  auto clue_cell = [&](const Run& run) {
    const ClueInk ink = clue_ink(puzzle, rgb, run);
    std::string style =
        ink.plain ? "" : " style=\"background: " + rgb_text(ink.background) + "; color: " + rgb_text(ink.text) + ";\"";
    return "<td class=\"n\"" + style + ">" + std::to_string(run.length) + "</td>";
  };
  // One table row per clue level, top to bottom. With a depth of 3, a column of two clues is blank
  // at k = 0 and shows line[0] and line[1] below it.
  for (int k = 0; k < layout.depth; ++k) {
    out += "<tr>";
    // Blank corner cells, without which the column clues would stand over the row clues.
    for (int i = 0; i < layout.left; ++i) out += "<td></td>";
    for (const Line& line : puzzle.columns) {
      const int skip = layout.depth - static_cast<int>(line.size());
      out += k < skip ? "<td></td>" : clue_cell(line[static_cast<size_t>(k - skip)]);
    }
    out += "</tr>\n";
  }
  for (int y = 0; y < puzzle.height; ++y) {
    out += "<tr>";
    const Line& line = puzzle.rows[static_cast<size_t>(y)];
    // Blanks come first so that the last clue meets the grid: with `left` 4 and three clues, one
    // blank is written.
    for (int i = static_cast<int>(line.size()); i < layout.left; ++i) out += "<td></td>";
    for (const Run& run : line) out += clue_cell(run);
    for (int x = 0; x < puzzle.width; ++x) {
      std::string classes = "g";
      // A cell may carry several of these classes. In a grid 12 wide, L falls on x = 0, 5 and 10,
      // and R on x = 11.
      if (x % 5 == 0) classes += " L";
      if (y % 5 == 0) classes += " T";
      if (x == puzzle.width - 1) classes += " R";
      if (y == puzzle.height - 1) classes += " B";
      const int colour = cells.empty() ? BACKGROUND : cells[static_cast<size_t>(x + y * puzzle.width)];
      if (colour < 0) classes += " o";
      std::string style;
      if (colour > 0) style = " style=\"background: " + rgb_text(rgb[static_cast<size_t>(colour)]) + ";\"";
      out += "<td class=\"" + classes + "\"" + style + ">" + (colour < 0 ? "?" : "") + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n</body>\n</html>\n";
  return out;
}

std::string render_sheet_svg(const Puzzle& puzzle, const std::vector<int>& cells, int cell) {
  const Layout layout(puzzle);
  // The outer strong rule is 2 pixels wide and centred on the grid's edge, so it reaches 1 pixel
  // into this margin.
  const int margin = 2;
  const int title_height = 2 * cell;
  // With 20 pixel cells and three clue columns the grid starts at 2 + 60 = 62; ten cells then make
  // the picture 62 + 200 + 2 = 264 wide.
  const int grid_left = margin + layout.left * cell;
  const int grid_top = margin + title_height + layout.depth * cell;
  const int total_width = grid_left + puzzle.width * cell + margin;
  const int total_height = grid_top + puzzle.height * cell + margin;
  const std::vector<int32_t> rgb = display_palette(puzzle);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(total_width) + "\" height=\"" +
         std::to_string(total_height) + "\" viewBox=\"0 0 " + std::to_string(total_width) + " " +
         std::to_string(total_height) + "\" font-family=\"sans-serif\">\n";
  out += "<title>" + xml_escape(sheet_title(puzzle)) + "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  auto rect = [&](int x, int y, int w, int h, int32_t colour) {
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(w) +
           "\" height=\"" + std::to_string(h) + "\" fill=\"" + rgb_text(colour) + "\"/>\n";
  };
  auto text = [&](int cx, int cy, int size, int32_t colour, const std::string& words, bool bold) {
    out += "<text x=\"" + std::to_string(cx) + "\" y=\"" + std::to_string(cy) + "\" font-size=\"" +
           std::to_string(size) + "\"" + (bold ? " font-weight=\"bold\"" : "") +
           " text-anchor=\"middle\" dominant-baseline=\"central\" fill=\"" + rgb_text(colour) + "\">" +
           xml_escape(words) + "</text>\n";
  };
  out += "<text x=\"" + std::to_string(margin) + "\" y=\"" + std::to_string(margin + cell) + "\" font-size=\"" +
         std::to_string(std::max(1, cell * 5 / 4)) + "\" dominant-baseline=\"central\" fill=\"#000000\">" +
         xml_escape(sheet_title(puzzle)) + "</text>\n";
  // Multiplying before dividing keeps the precision: 20 pixel cells give 11. The lower bound stops
  // tiny cells from rounding to a font size of 0.
  const int font = std::max(1, cell * 11 / 20);
  auto clue = [&](int x, int y, const Run& run) {
    const ClueInk ink = clue_ink(puzzle, rgb, run);
    if (!ink.plain) rect(x, y, cell, cell, ink.background);
    text(x + cell / 2, y + cell / 2, font, ink.text, std::to_string(run.length), true);
  };
  place_clues(puzzle, layout, cell, margin, margin + title_height, grid_left, grid_top, clue);
  for (int y = 0; y < puzzle.height; ++y) {
    for (int x = 0; x < puzzle.width; ++x) {
      const int32_t colour = cell_rgb(cells, rgb, puzzle.width, x, y);
      // White cells need no element, since the full-size white rectangle already lies beneath
      // them.
      if (colour != 0xffffff) rect(grid_left + x * cell, grid_top + y * cell, cell, cell, colour);
      if (!cells.empty() && cells[static_cast<size_t>(x + y * puzzle.width)] < 0) {
        text(grid_left + x * cell + cell / 2, grid_top + y * cell + cell / 2, font, OPEN_MARK_RGB, "?", false);
      }
    }
  }
  // The rules: thin inside, strong on every fifth line and around the grid.
  auto rule = [&](int x1, int y1, int x2, int y2, bool strong) {
    out += "<line x1=\"" + std::to_string(x1) + "\" y1=\"" + std::to_string(y1) + "\" x2=\"" + std::to_string(x2) +
           "\" y2=\"" + std::to_string(y2) + "\" stroke=\"" + rgb_text(strong ? STRONG_RGB : THIN_RGB) +
           "\" stroke-width=\"" + (strong ? "2" : "1") + "\"/>\n";
  };
  // Thin rules go in the first pass and strong ones in the second, so no thin rule cuts across a
  // strong one.
  for (int pass = 0; pass < 2; ++pass) {
    for (int x = 0; x <= puzzle.width; ++x) {
      // The closing line is strong whatever the size: a width of 12 has strong rules at 0, 5, 10
      // and 12.
      const bool strong = x % 5 == 0 || x == puzzle.width;
      if (strong == (pass == 1)) {
        rule(grid_left + x * cell, grid_top, grid_left + x * cell, grid_top + puzzle.height * cell, strong);
      }
    }
    for (int y = 0; y <= puzzle.height; ++y) {
      const bool strong = y % 5 == 0 || y == puzzle.height;
      if (strong == (pass == 1)) {
        rule(grid_left, grid_top + y * cell, grid_left + puzzle.width * cell, grid_top + y * cell, strong);
      }
    }
  }
  out += "</svg>\n";
  return out;
}

std::string render_sheet_png(const Puzzle& puzzle, const std::vector<int>& cells, int cell) {
  const Layout layout(puzzle);
  const int margin = 2;
  const int grid_left = margin + layout.left * cell;
  const int grid_top = margin + layout.depth * cell;
  const size_t width = static_cast<size_t>(grid_left + puzzle.width * cell + margin);
  const size_t height = static_cast<size_t>(grid_top + puzzle.height * cell + margin);
  std::vector<uint8_t> image(width * height * 3, 0xff);
  // Does no bounds check; the drawing below stays inside through the layout and the margin.
  auto put = [&](int x, int y, int32_t colour) {
    uint8_t* p = &image[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 3];
    p[0] = static_cast<uint8_t>(colour >> 16);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour);
  };
  auto fill = [&](int x, int y, int w, int h, int32_t colour) {
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) put(i, j, colour);
    }
  };
  const std::vector<int32_t> rgb = display_palette(puzzle);
  // A number centred in the cell at (x, y), as large as fits.
  auto number = [&](int x, int y, int value, int32_t colour) {
    const std::string digits = std::to_string(value);
    const int count = static_cast<int>(digits.size());
    // A digit takes 4 units across and 6 down, gaps included, within the cell less 2 pixels. Two
    // digits in a 20 pixel cell give min(18 / 8, 18 / 6) = 2, so the number is 14 x 10 pixels, set
    // 3 from the left and 5 from the top.
    const int scale = std::min((cell - 2) / (4 * count), (cell - 2) / 6);
    // One digit needs a cell of at least 8 pixels and two need 10; below that the number is left
    // out and just the clue's background shows.
    if (scale < 1) return;
    const int w = (4 * count - 1) * scale, h = 5 * scale;
    const int left = x + (cell - w) / 2, top = y + (cell - h) / 2;
    for (int d = 0; d < count; ++d) {
      // Relies on `value` not being negative, as a minus sign has no entry in the table.
      const char* const* glyph = DIGITS[digits[static_cast<size_t>(d)] - '0'];
      for (int gy = 0; gy < 5; ++gy) {
        for (int gx = 0; gx < 3; ++gx) {
          if (glyph[gy][gx] == '#') fill(left + (4 * d + gx) * scale, top + gy * scale, scale, scale, colour);
        }
      }
    }
  };
  auto clue = [&](int x, int y, const Run& run) {
    const ClueInk ink = clue_ink(puzzle, rgb, run);
    if (!ink.plain) fill(x, y, cell, cell, ink.background);
    number(x, y, run.length, ink.text);
  };
  place_clues(puzzle, layout, cell, margin, margin, grid_left, grid_top, clue);
  for (int y = 0; y < puzzle.height; ++y) {
    for (int x = 0; x < puzzle.width; ++x) {
      // Open cells are told by their colour alone here, without the '?' of the other two formats.
      fill(grid_left + x * cell, grid_top + y * cell, cell, cell, cell_rgb(cells, rgb, puzzle.width, x, y));
    }
  }
  // Rules on the pixel before each grid line (and the one after, strong).
  for (int pass = 0; pass < 2; ++pass) {
    for (int x = 0; x <= puzzle.width; ++x) {
      const bool strong = x % 5 == 0 || x == puzzle.width;
      if (strong != (pass == 1)) continue;
      const int at = grid_left + x * cell;
      // Starts a pixel before the grid and runs 2 pixels longer than it, so the outer corners
      // close. With the grid at 62 and 20 pixel cells, the strong rule at x = 5 covers pixels 161
      // and 162, the thin one at x = 1 just 81.
      fill(at - 1, grid_top - 1, strong ? 2 : 1, puzzle.height * cell + 2, strong ? STRONG_RGB : THIN_RGB);
    }
    for (int y = 0; y <= puzzle.height; ++y) {
      const bool strong = y % 5 == 0 || y == puzzle.height;
      if (strong != (pass == 1)) continue;
      const int at = grid_top + y * cell;
      fill(grid_left - 1, at - 1, puzzle.width * cell + 2, strong ? 2 : 1, strong ? STRONG_RGB : THIN_RGB);
    }
  }
  png_image png;
  // libpng's simplified interface requires the structure to be zeroed, with the version set,
  // before its first use.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With no buffer given, this call only finds the size needed; the second one writes. A row
  // stride of 0 means rows packed without padding, as `image` holds them.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.data(), 0, nullptr)) return "";
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.data(), 0, nullptr)) return "";
  // The second call sets `size` to the bytes really written, so anything beyond them is cut off.
  out.resize(size);
  return out;
}

}  // namespace kit
