// The picture as PNG through libpng: `cell` pixels per cell, a thin grey
// rule between cells and a black one on every fifth line and around the grid
// (from 8 pixels per cell on; from 4, the black ones alone), open cells grey
// with a darker '?'.
#include <png.h>

#include <algorithm>

#include "kit/colours.h"
#include "kit/render.h"

namespace kit {

namespace {

constexpr int32_t THIN_RULE_RGB = 0xa0a0a0;
constexpr int32_t STRONG_RULE_RGB = 0x000000;

// A question mark, 5 x 7, drawn scaled into open cells of 8 pixels or more.
// clang-format off
constexpr const char* QUESTION_MARK[7] = {
    ".###.",
    "#...#",
    "....#",
    "...#.",
    "..#..",
    ".....",
    "..#..",
};
// clang-format on

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void flush_bytes(png_structp) {}

}  // namespace

std::string render_png(const Puzzle& puzzle, const std::vector<int>& cells, int cell) {
  const bool rules = cell >= 4;
  const int border = rules ? 2 : 0;
  const size_t image_width = static_cast<size_t>(puzzle.width) * static_cast<size_t>(cell) + 2 * border;
  const size_t image_height = static_cast<size_t>(puzzle.height) * static_cast<size_t>(cell) + 2 * border;
  const std::vector<int32_t> palette_rgb = display_palette(puzzle);
  // The rule on each pixel column and pixel row: 0 none, 1 thin, 2 strong.
  // A rule on grid line k covers the pixel before and (strong) the one after
  // border + k * cell; strong ones win over thin ones, and rules over cells.
  // Below FULL_RULES_CELL pixels a rule on every line would leave little of
  // the cells, so only the strong rules are drawn, one pixel wide, and on
  // the outer edge in the border.
  std::vector<uint8_t> column_rule(image_width, 0), row_rule(image_height, 0);
  if (rules) {
    const bool all_rules = cell >= FULL_RULES_CELL;
    auto mark = [all_rules](std::vector<uint8_t>& rule, int count, int border_pixels, int size) {
      for (int k = 0; k <= count; ++k) {
        const bool strong = k % 5 == 0 || k == count;
        const size_t at = static_cast<size_t>(border_pixels + k * size);
        if (!all_rules) {
          if (strong) rule[k == count ? at : at - 1] = 2;
          continue;
        }
        rule[at - 1] = std::max<uint8_t>(rule[at - 1], strong ? 2 : 1);
        if (strong && at < rule.size()) rule[at] = 2;
      }
    };
    mark(column_rule, puzzle.width, border, cell);
    mark(row_rule, puzzle.height, border, cell);
  }
  // The picture is made and written one pixel row at a time, so memory
  // stays one row however large the picture.
  std::vector<uint8_t> row(image_width * 3, 0xff);
  auto put = [&](size_t px, int32_t rgb) {
    uint8_t* p = &row[px * 3];
    p[0] = static_cast<uint8_t>(rgb >> 16);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb);
  };
  auto fill_row = [&](size_t py) {
    std::fill(row.begin(), row.end(), 0xff);
    const size_t grid_top = static_cast<size_t>(border);
    if (py >= grid_top && py < grid_top + static_cast<size_t>(puzzle.height) * static_cast<size_t>(cell)) {
      const int y = static_cast<int>((py - grid_top) / static_cast<size_t>(cell));
      const int dy = static_cast<int>((py - grid_top) % static_cast<size_t>(cell));
      for (int x = 0; x < puzzle.width; ++x) {
        const int color = cells[static_cast<size_t>(x + y * puzzle.width)];
        const int32_t rgb = color < 0 ? OPEN_RGB : palette_rgb[static_cast<size_t>(color)];
        const size_t left = static_cast<size_t>(border + x * cell);
        for (int dx = 0; dx < cell; ++dx) put(left + dx, rgb);
        if (color < 0 && cell >= 8) {
          // A question mark, 5 x 7 scaled, in the middle of an open cell.
          const int scale = cell / 8;
          const int my = dy - (cell - 7 * scale) / 2;
          if (my < 0 || my >= 7 * scale) continue;
          const size_t mark_left = left + static_cast<size_t>((cell - 5 * scale) / 2);
          for (int mx = 0; mx < 5 * scale; ++mx) {
            if (QUESTION_MARK[my / scale][mx / scale] == '#') put(mark_left + mx, OPEN_MARK_RGB);
          }
        }
      }
    }
    for (size_t px = 0; px < image_width; ++px) {
      const uint8_t rule = std::max(row_rule[py], column_rule[px]);
      if (rule != 0) put(px, rule == 2 ? STRONG_RULE_RGB : THIN_RULE_RGB);
    }
  };

  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return "";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &out, write_bytes, flush_bytes);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image_width), static_cast<png_uint_32>(image_height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (size_t py = 0; py < image_height; ++py) {
    fill_row(py);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace kit
