#include "kit/colours.h"

#include <algorithm>
#include <vector>
#include <cstdio>
#include <iterator>

namespace kit {

namespace {
struct NamedColour {
  const char* name;
  int32_t rgb;
};
// The CSS colour names, sorted for binary search.
// clang-format off
constexpr NamedColour css_colours[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};
// clang-format on

// Distinct colours for letters without a usable value: saturated and mid
// tones that stay apart from each other, from white and from the grey of an
// open cell.
// clang-format off
constexpr int32_t fallback_colours[] = {
    0xe6194b, 0x3cb44b, 0x4363d8, 0xf58231, 0x911eb4, 0x42d4f4, 0xf032e6, 0xbfef45,
    0x469990, 0x9a6324, 0x800000, 0x808000, 0x000075, 0xffe119, 0xdcbeff, 0xaaffc3,
};
// clang-format on

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

int32_t hex_rgb(const std::string& text) {
  if (text.size() != 3 && text.size() != 6) return NO_RGB;
  int32_t value = 0;
  for (char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) return NO_RGB;
    value = value * 16 + digit;
    if (text.size() == 3) value = value * 16 + digit;
  }
  return value;
}

int32_t css_rgb(const std::string& text) {
  if (!text.empty() && text[0] == '#') return hex_rgb(text.substr(1));
  const std::string key = lower(text);
  const auto* end = std::end(css_colours);
  const auto* found = std::lower_bound(std::begin(css_colours), end, key,
                                       [](const NamedColour& c, const std::string& k) { return k.compare(c.name) > 0; });
  return found != end && key == found->name ? found->rgb : NO_RGB;
}

int32_t x11_rgb(const std::string& text) {
  const std::string key = lower(text);
  if (key == "green") return 0x00ff00;
  if (key == "gray" || key == "grey") return 0xbebebe;
  if (key == "maroon") return 0xb03060;
  if (key == "purple") return 0xa020f0;
  return css_rgb(text);
}

std::string rgb_text(int32_t rgb) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%06x", static_cast<unsigned>(rgb) & 0xffffffu);
  return buffer;
}

int32_t fallback_rgb(int k) {
  constexpr int count = static_cast<int>(std::size(fallback_colours));
  return fallback_colours[((k % count) + count) % count];
}

int32_t display_rgb(const Puzzle& puzzle, int index) {
  const Colour& colour = puzzle.palette[static_cast<size_t>(index)];
  if (colour.rgb != NO_RGB) return colour.rgb;
  const int32_t named = css_rgb(colour.name);
  if (named != NO_RGB) return named;
  if (index == BACKGROUND) return 0xffffff;
  // Colours without a value are numbered in palette order, so the same
  // puzzle always gets the same fallbacks; a fallback another colour of the
  // puzzle already has is passed over.
  int k = 0;
  for (int i = 1; i < index; ++i) {
    const Colour& other = puzzle.palette[static_cast<size_t>(i)];
    if (other.rgb == NO_RGB && css_rgb(other.name) == NO_RGB) ++k;
  }
  std::vector<int32_t> taken;
  for (const Colour& other : puzzle.palette) {
    const int32_t rgb = other.rgb != NO_RGB ? other.rgb : css_rgb(other.name);
    if (rgb != NO_RGB) taken.push_back(rgb);
  }
  const int count = static_cast<int>(std::size(fallback_colours));
  int seen = 0;
  for (int f = 0; f < count; ++f) {
    if (std::find(taken.begin(), taken.end(), fallback_colours[f]) != taken.end()) continue;
    if (seen++ == k) return fallback_colours[f];
  }
  return fallback_rgb(k);
}

}  // namespace kit

namespace kit {

std::vector<int32_t> display_palette(const Puzzle& puzzle) {
  std::vector<int32_t> rgb(puzzle.palette.size());
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = display_rgb(puzzle, static_cast<int>(i));
  return rgb;
}

}  // namespace kit
