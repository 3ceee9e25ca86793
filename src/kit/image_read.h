// Pictures read for the make verb: PNG, JPEG, the netpbm formats (P1 to P6)
// and text grids, all decoded into one RGBA raster.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/messages.h"

namespace kit {

// Most pixels a side of a picture read; far beyond any puzzle, and a bound
// on the memory a forged header can ask for.
inline constexpr int MAX_IMAGE_SIDE = 20000;
inline constexpr int64_t MAX_IMAGE_PIXELS = int64_t{1} << 26;

// A pixel 0xAARRGGBB; alpha 255 is opaque.
using Pixel = uint32_t;
inline constexpr Pixel OPAQUE = 0xff000000u;
inline bool is_transparent(Pixel p) { return (p >> 24) < 128; }
inline int32_t pixel_rgb(Pixel p) { return static_cast<int32_t>(p & 0xffffffu); }

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;  // row by row, (x, y) at x + y * width
  Pixel at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

enum class ImageKind { png, jpeg, netpbm, text };

// The kind by the first bytes: PNG and JPEG signatures, "P1" to "P6", else text.
ImageKind image_kind(const std::string& bytes);

// Decodes a whole file. A text grid is one line per row and one character
// per cell: '#' black, ' ' or '.' blank, a letter a colour (kerol's colour
// letters: b blue, c cyan, g green, m magenta, r red, y yellow, others a
// fixed colour of their own). 0, or -1 after a message.
int decode_image(const std::string& bytes, Image& image, Messages& messages);

// The RGB kerolkit gives a text grid's letter.
int32_t letter_rgb(char letter);

}  // namespace kit
