// The picture as PNG through libpng: `cell` pixels per cell, a thin grey
// rule between cells and a black one on every fifth line and around the grid
// (from 4 pixels per cell on), open cells grey with a darker '?'.
#include <png.h>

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
  std::vector<uint8_t> pixels(image_width * image_height * 3, 0xff);
  const std::vector<int32_t> palette_rgb = display_palette(puzzle);
  auto put = [&](size_t px, size_t py, int32_t rgb) {
    uint8_t* p = &pixels[(py * image_width + px) * 3];
    p[0] = static_cast<uint8_t>(rgb >> 16);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb);
  };
  for (int y = 0; y < puzzle.height; ++y) {
    for (int x = 0; x < puzzle.width; ++x) {
      const int color = cells[static_cast<size_t>(x + y * puzzle.width)];
      const int32_t rgb = color < 0 ? OPEN_RGB : palette_rgb[static_cast<size_t>(color)];
      const size_t left = static_cast<size_t>(border + x * cell), top = static_cast<size_t>(border + y * cell);
      for (int dy = 0; dy < cell; ++dy) {
        for (int dx = 0; dx < cell; ++dx) put(left + dx, top + dy, rgb);
      }
      if (color < 0 && cell >= 8) {
        const int scale = cell / 8;
        const size_t mark_left = left + static_cast<size_t>((cell - 5 * scale) / 2);
        const size_t mark_top = top + static_cast<size_t>((cell - 7 * scale) / 2);
        for (int my = 0; my < 7 * scale; ++my) {
          for (int mx = 0; mx < 5 * scale; ++mx) {
            if (QUESTION_MARK[my / scale][mx / scale] == '#') put(mark_left + mx, mark_top + my, OPEN_MARK_RGB);
          }
        }
      }
    }
  }
  if (rules) {
    // A rule on grid line k covers the pixel before and (strong) the one
    // after border + k * cell; thin rules first, so strong ones win.
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 0; k <= puzzle.width; ++k) {
        const bool strong = k % 5 == 0 || k == puzzle.width;
        if (strong != (pass == 1)) continue;
        const size_t at = static_cast<size_t>(border + k * cell);
        for (size_t py = 0; py < image_height; ++py) {
          put(at - 1, py, strong ? STRONG_RULE_RGB : THIN_RULE_RGB);
          if (strong && at < image_width) put(at, py, STRONG_RULE_RGB);
        }
      }
      for (int k = 0; k <= puzzle.height; ++k) {
        const bool strong = k % 5 == 0 || k == puzzle.height;
        if (strong != (pass == 1)) continue;
        const size_t at = static_cast<size_t>(border + k * cell);
        for (size_t px = 0; px < image_width; ++px) {
          put(px, at - 1, strong ? STRONG_RULE_RGB : THIN_RULE_RGB);
          if (strong && at < image_height) put(px, at, STRONG_RULE_RGB);
        }
      }
    }
  }

  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return "";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "";
  }
  std::vector<png_bytep> rows(image_height);
  for (size_t py = 0; py < image_height; ++py) rows[py] = &pixels[py * image_width * 3];
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &out, write_bytes, flush_bytes);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image_width), static_cast<png_uint_32>(image_height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace kit
