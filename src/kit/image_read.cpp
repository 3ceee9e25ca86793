/*
 * Turns the bytes of a picture file into an Image of 0xAARRGGBB words. decode_image clears the
 * result, asks image_kind to judge the leading bytes and hands over to one decoder per kind. Each
 * decoder learns the width and height first, passes them through the same limits and only then
 * makes room for pixels, so a header alone cannot claim much memory. Failures go to Messages and
 * come back as a negative status, possibly leaving the Image partly filled. Text grids take their
 * colours from letter_rgb.
 */
#include "kit/image_read.h"

#include <jpeglib.h>
#include <png.h>

#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "kit/colours.h"

namespace kit {

namespace {

// Returns 0 when the size is acceptable, otherwise reports it and returns what error() gives,
// which the callers test as negative.
int size_problem(int64_t width, int64_t height, Messages& messages) {
  if (width < 1 || height < 1) return error(messages, 0, "the picture has no pixels");
  // The sides are tested before the product, so the multiplication only sees values up to 20000
  // and cannot overflow. Both limits matter: 20000 x 20000 passes the side test but is 400000000
  // pixels, above the 67108864 allowed in all.
  if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || width * height > MAX_IMAGE_PIXELS) {
    return error(messages, 0,
                 "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; at most " +
                     std::to_string(MAX_IMAGE_SIDE) + " a side and " + std::to_string(MAX_IMAGE_PIXELS) +
                     " in all are read");
  }
  return 0;
}

// Uses libpng's simplified interface in two steps: the first reads the header, the second decodes
// into memory the caller provides. The size check sits between them, and leaving there needs
// png_image_free because the read has begun but not finished.
int decode_png(const std::string& bytes, Image& image, Messages& messages) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  // libpng checks this field and refuses the structure without it; the memset before it clears the
  // other fields, as libpng requires.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    return error(messages, 0, std::string("not a readable PNG: ") + png.message);
  }
  if (size_problem(png.width, png.height, messages) < 0) {
    png_image_free(&png);
    return -1;
  }
  png.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  // The null background is allowed because the chosen format keeps alpha, and the stride of 0
  // means rows packed without gaps, which is the layout of Image::pixels.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    const std::string why = png.message;
    png_image_free(&png);
    return error(messages, 0, "not a readable PNG: " + why);
  }
  // The words were filled as bytes B, G, R, A; on a big-endian host they
  // need turning round.
  if (std::endian::native == std::endian::big) {
    for (Pixel& p : image.pixels) p = __builtin_bswap32(p);
  }
  return 0;
}

// The state libjpeg's callbacks need. `manager` must stay the first member: libjpeg hands back
// only a pointer to it, and jpeg_fail casts that pointer to the whole structure.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error handler, which would end the process. libjpeg does not expect
// this function to return, so it formats the message while `info` is still intact and then jumps
// to the setjmp in jpeg_rows.
void jpeg_fail(j_common_ptr info) {
  auto* failure = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, failure->text);
  std::longjmp(failure->jump, 1);
}

// Drops warnings and trace messages, which libjpeg would otherwise print on standard error;
// decoding goes on after them.
void jpeg_quiet(j_common_ptr, int) {}

// The decoder proper, with nothing but plain data on its frame: a failure
// comes back through longjmp. Fills `rgb` (3 bytes a pixel) through `grow`.
// 0, 1 for a size refused, -1 with `why` filled.
int jpeg_rows(const std::string& bytes, unsigned char* (*grow)(void*, size_t, size_t), void* target, char* why,
              size_t why_size, int64_t* width, int64_t* height) {
  jpeg_decompress_struct info;
  JpegError failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpeg_fail;
  failure.manager.emit_message = jpeg_quiet;
  failure.text[0] = '\0';
  // Must be set before the first libjpeg call that can fail. Every later failure lands here with a
  // nonzero value, and the text is copied out because `failure` ends with this function.
  if (setjmp(failure.jump)) {
    std::snprintf(why, why_size, "%s", failure.text);
    jpeg_destroy_decompress(&info);
    return -1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Set after the header is read, since jpeg_read_header fills in the default output settings and
  // would overwrite it. With it, grey pictures also arrive as three bytes a pixel.
  info.out_color_space = JCS_RGB;
  *width = info.image_width;
  *height = info.image_height;
  // The same limits as size_problem, repeated here because that function builds strings, which
  // must not be on the stack when a longjmp passes. Keep the two in step: decode_jpeg relies on
  // size_problem refusing whatever is refused here.
  if (info.image_width < 1 || info.image_height < 1 || info.image_width > MAX_IMAGE_SIDE ||
      info.image_height > MAX_IMAGE_SIDE ||
      static_cast<int64_t>(info.image_width) * info.image_height > MAX_IMAGE_PIXELS) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  jpeg_start_decompress(&info);
  // The buffer belongs to a vector in decode_jpeg's frame, which the longjmp does not cross, so it
  // is still destroyed normally after a failure.
  unsigned char* rgb = grow(target, info.output_width, info.output_height);
  const size_t stride = static_cast<size_t>(info.output_width) * 3;
  while (info.output_scanline < info.output_height) {
    // output_scanline counts the rows already delivered, so it is also the index of the next row
    // to fill.
    JSAMPROW row = rgb + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return 0;
}

// The callback behind `grow`: `target` must point to a std::vector<unsigned char>. The returned
// pointer holds until that vector is next resized.
unsigned char* grow_rgb(void* target, size_t width, size_t height) {
  auto* rgb = static_cast<std::vector<unsigned char>*>(target);
  rgb->assign(width * height * 3, 0);
  return rgb->data();
}

int decode_jpeg(const std::string& bytes, Image& image, Messages& messages) {
  std::vector<unsigned char> rgb;
  char why[JMSG_LENGTH_MAX + 1];
  int64_t width = 0, height = 0;
  const int status = jpeg_rows(bytes, grow_rgb, &rgb, why, sizeof why, &width, &height);
  if (status < 0) return error(messages, 0, std::string("not a readable JPEG: ") + why);
  // jpeg_rows only signals the refusal; the check is run again here to word the message.
  if (status > 0) return size_problem(width, height, messages);
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  // No scaling was asked of libjpeg, so its output size equals the header's size and `rgb` holds
  // exactly three bytes for each of these pixels.
  image.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    // Each byte is widened to an unsigned 32-bit Pixel before the shift. Bytes 255, 128, 0 give
    // 0xFFFF8000.
    image.pixels[i] = OPAQUE | Pixel{rgb[3 * i]} << 16 | Pixel{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  }
  return 0;
}

// The netpbm formats: P1/P4 bitmaps (1 is black), P2/P5 grey maps and P3/P6
// pixel maps, with '#' comments in the header and samples up to 65535.
class Netpbm {
 public:
  Netpbm(const std::string& bytes, Messages& messages) : bytes_(bytes), messages_(messages) {}

  int decode(Image& image) {
    // Reading index 1 unchecked relies on image_kind, which accepts a netpbm file only with at
    // least three bytes and a digit from 1 to 6 here.
    const char kind = bytes_[1];
    at_ = 2;
    int64_t width = 0, height = 0, maxval = 1;
    if (number(width) < 0 || number(height) < 0) return -1;
    const bool bitmap = kind == '1' || kind == '4';
    // Bitmaps have no largest sample in their header, so maxval keeps its 1 and the next number is
    // not consumed.
    if (!bitmap && number(maxval) < 0) return -1;
    if (maxval < 1 || maxval > 65535) return error(messages_, 0, "netpbm: the largest sample must be 1 to 65535");
    if (size_problem(width, height, messages_) < 0) return -1;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.assign(static_cast<size_t>(width) * height, 0);
    const bool binary = kind >= '4';
    // Exactly one byte is skipped, not a run of whitespace, because the first sample may itself
    // have the value of a space or newline.
    if (binary) ++at_;  // the single whitespace byte after the header
    const int channels = kind == '3' || kind == '6' ? 3 : 1;
    const int sample_bytes = maxval > 255 ? 2 : 1;
    for (int64_t y = 0; y < height; ++y) {
      size_t bit_row = at_;  // P4 rows start on a byte
      for (int64_t x = 0; x < width; ++x) {
        int64_t sample[3] = {0, 0, 0};
        if (kind == '4') {
          const size_t byte = bit_row + static_cast<size_t>(x / 8);
          if (byte >= bytes_.size()) return truncated();
          // The leftmost pixel is the highest bit: x = 10 reads byte 1 of the row and shifts it by
          // 7 - 2 = 5.
          sample[0] = (static_cast<unsigned char>(bytes_[byte]) >> (7 - x % 8)) & 1;
        } else if (kind == '1') {
          // Bits need no separating space.
          skip_space();
          if (at_ >= bytes_.size() || (bytes_[at_] != '0' && bytes_[at_] != '1')) return truncated();
          sample[0] = bytes_[at_++] - '0';
        } else {
          for (int c = 0; c < channels; ++c) {
            if (binary) {
              if (at_ + static_cast<size_t>(sample_bytes) > bytes_.size()) return truncated();
              sample[c] = static_cast<unsigned char>(bytes_[at_++]);
              // Two-byte samples have the high byte first, so bytes 1 and 2 give 258.
              if (sample_bytes == 2) sample[c] = sample[c] << 8 | static_cast<unsigned char>(bytes_[at_++]);
            } else if (number(sample[c]) < 0) {
              return -1;
            }
            // Keeps the scaled value within 255; a larger one would spill into the neighbouring
            // channel when shifted.
            if (sample[c] > maxval) return error(messages_, 0, "netpbm: a sample above the largest one declared");
          }
        }
        Pixel p = OPAQUE;
        if (bitmap) {
          p |= sample[0] ? 0 : 0xffffffu;
        } else {
          // Scales 0..maxval to 0..255, rounding to nearest: with maxval 100, a sample of 50 gives
          // (12750 + 50) / 100 = 128.
          auto byte = [&](int64_t s) { return static_cast<Pixel>((s * 255 + maxval / 2) / maxval); };
          if (channels == 1) {
            const Pixel g = byte(sample[0]);
            p |= g << 16 | g << 8 | g;
          } else {
            p |= byte(sample[0]) << 16 | byte(sample[1]) << 8 | byte(sample[2]);
          }
        }
        image.pixels[static_cast<size_t>(y * width + x)] = p;
      }
      // The pixel loop does not move at_ for P4, so the whole row is stepped over here, padding
      // bits included: a width of 10 takes (10 + 7) / 8 = 2 bytes.
      if (kind == '4') at_ = bit_row + static_cast<size_t>((width + 7) / 8);
    }
    return 0;
  }

 private:
  // Stops at the first byte that is neither whitespace nor part of a comment, or at the end. A
  // comment's newline is left for the next turn of the loop.
  void skip_space() {
    while (at_ < bytes_.size()) {
      const char c = bytes_[at_];
      if (c == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++at_;
      } else {
        return;
      }
    }
  }
  // Reads one unsigned decimal, after any whitespace and comments, and leaves at_ on the byte
  // right after its last digit; decode() depends on that to find the start of binary samples.
  int number(int64_t& value) {
    skip_space();
    if (at_ >= bytes_.size() || bytes_[at_] < '0' || bytes_[at_] > '9') return truncated();
    value = 0;
    while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
      value = value * 10 + (bytes_[at_++] - '0');
      // Checked after each digit, so the value stays far from overflowing 64 bits however many
      // digits follow.
      if (value > 1000000000) return error(messages_, 0, "netpbm: a number too large");
    }
    return 0;
  }
  int truncated() { return error(messages_, 0, "netpbm: the file ends early or holds something else"); }

  const std::string& bytes_;
  Messages& messages_;
  size_t at_ = 0;
};

// Splits the text into rows first because the width is that of the longest row; shorter rows are
// filled up with white on the right. Empty lines between rows count as blank rows, and input
// without any cell ends in size_problem's message.
int decode_text(const std::string& bytes, Image& image, Messages& messages) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string row = bytes.substr(start, end - start);
    // Accepts lines ending in CR LF, whose carriage return would otherwise be refused as a cell.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    rows.push_back(row);
    start = end + 1;
  }
  // kerol's answer ends with an empty line; trailing empty lines are no rows.
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  size_t width = 0;
  for (const std::string& row : rows) width = std::max(width, row.size());
  if (size_problem(static_cast<int64_t>(width), static_cast<int64_t>(rows.size()), messages) < 0) return -1;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(rows.size());
  image.pixels.assign(width * rows.size(), OPAQUE | 0xffffffu);
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) {
      const char c = rows[y][x];
      Pixel p = OPAQUE | 0xffffffu;
      if (c == '#') {
        p = OPAQUE;
      } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        p = OPAQUE | static_cast<Pixel>(letter_rgb(c));
      } else if (c != ' ' && c != '.') {
        return error(messages, static_cast<int>(y + 1),
                     "a text grid holds '#', '.', spaces and letters only, not '" +
                         std::string(static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f
                                         ? "?"
                                         : std::string(1, c)) +
                         "' (column " + std::to_string(x + 1) + ")");
      }
      image.pixels[y * width + x] = p;
    }
  }
  return 0;
}

}  // namespace

// Only the six lower-case letters below have CSS colours; upper-case ones such as 'B' go through
// the computed hues. The argument must be an ASCII letter, as decode_text makes sure.
int32_t letter_rgb(char letter) {
  switch (letter) {
    case 'b': return css_rgb("blue");
    case 'c': return css_rgb("cyan");
    case 'g': return css_rgb("green");
    case 'm': return css_rgb("magenta");
    case 'r': return css_rgb("red");
    case 'y': return css_rgb("yellow");
    default: break;
  }
  // The other letters: hues a golden angle apart, at two brightnesses, so
  // that all 52 letters stay apart and none is black or white.
  const int slot = letter >= 'a' ? letter - 'a' : 26 + letter - 'A';
  // The hue in sixths of the colour circle, from 0 up to but not including 6; its whole part picks
  // the sector in the switch below. 'd' is slot 3: 412.524 wraps to 52.524 degrees, or about
  // 0.875.
  const double hue = std::fmod(slot * 137.508, 360.0) / 60.0;
  const double value = slot % 2 == 0 ? 0.85 : 0.55;
  const double chroma = value * 0.8;
  const double x = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue)) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
  }
  // Added to each channel, it lifts the smallest to a fifth of `value`. For 'a' (slot 0) value is
  // 0.85, chroma 0.68 and m 0.17, which gives 217, 43, 43.
  const double m = value - chroma;
  auto byte = [&](double v) { return static_cast<int32_t>(std::lround((v + m) * 255)); };
  return byte(r) << 16 | byte(g) << 8 | byte(b);
}

ImageKind image_kind(const std::string& bytes) {
  if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return ImageKind::png;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xff\xd8\xff") == 0) return ImageKind::jpeg;
  // No valid text grid is mistaken for netpbm, since decode_text refuses digits.
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6' &&
      (bytes[2] == ' ' || bytes[2] == '\n' || bytes[2] == '\r' || bytes[2] == '\t' || bytes[2] == '#')) {
    return ImageKind::netpbm;
  }
  return ImageKind::text;
}

int decode_image(const std::string& bytes, Image& image, Messages& messages) {
  image = Image{};
  switch (image_kind(bytes)) {
    case ImageKind::png: return decode_png(bytes, image, messages);
    case ImageKind::jpeg: return decode_jpeg(bytes, image, messages);
    case ImageKind::netpbm: return Netpbm(bytes, messages).decode(image);
    case ImageKind::text: return decode_text(bytes, image, messages);
  }
  return -1;
}

}  // namespace kit
