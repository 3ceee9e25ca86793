/*
 * Turns colour text into 0xRRGGBB integers and gives palette entries without a value one to be
 * drawn with. The lookups answer NO_RGB for "not found", so they chain: css_rgb is the base,
 * x11_rgb puts the X11 meanings before it, and named_rgb tries further spellings and the Japanese
 * table after it. known_rgb prefers a colour's stored value to its name, and display_palette
 * starts from known_rgb and fills the gaps that are left. Black is 0, so results must be compared
 * with NO_RGB and not tested for zero. The tables are constant and no state is kept between calls.
 */
#include "kit/colours.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "kit/render.h"
#include "kit/text_util.h"

namespace kit {

namespace {
// Entry type of the three tables below. Only css_colours has to be sorted, because css_rgb
// searches it by halves; the other two are scanned from the start.
struct NamedColour {
  // Compared byte for byte. CSS and X11 names must be lower case, since the keys looked up are
  // lower-cased first; Japanese names must be UTF-8 for the suffix test with IRO to work.
  const char* name;
  // 0xRRGGBB, with red in the highest of the three bytes.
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

int hex_digit(char c) {
  // Letters continue after the ten digits: 'f' gives 5 + 10 = 15. Failure has to be -1, as 0 is
  // the value of the digit '0'.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// X11 names CSS does not have, spaces removed and in lower case (X11 also
// takes "navy blue" and "LightGoldenrod"); grayN and greyN are computed.
// clang-format off
constexpr NamedColour x11_only_colours[] = {
    {"lightgoldenrod", 0xeedd82}, {"lightslateblue", 0x8470ff}, {"navyblue", 0x000080},
    {"violetred", 0xd02090},      {"webgray", 0x808080},        {"webgreen", 0x008000},
    {"webgrey", 0x808080},        {"webmaroon", 0x800000},      {"webpurple", 0x800080},
    {"x11gray", 0xbebebe},        {"x11green", 0x00ff00},       {"x11grey", 0xbebebe},
    {"x11maroon", 0xb03060},      {"x11purple", 0xa020f0},
};

// Colour names in Japanese as puzzle files write them, in kanji, kana and
// loanwords: the basic names take their CSS value, the traditional ones
// their usual screen value. A name may also carry the suffix 色 ("colour").
constexpr NamedColour japanese_colours[] = {
    {"赤", 0xff0000}, {"青", 0x0000ff}, {"緑", 0x008000}, {"黄", 0xffff00},
    {"黒", 0x000000}, {"白", 0xffffff}, {"紫", 0x800080}, {"橙", 0xffa500},
    {"茶", 0x964b00}, {"灰", 0x808080}, {"桃", 0xf09199}, {"水色", 0xbce2e8},
    {"紺", 0x000080}, {"空色", 0xa0d8ef}, {"肌", 0xf1bb93}, {"金", 0xffd700},
    {"銀", 0xc0c0c0}, {"黄緑", 0x9acd32}, {"黄土", 0xc39143}, {"朱", 0xeb6101},
    {"藍", 0x165e83}, {"群青", 0x4c6cb3}, {"深緑", 0x006400}, {"青緑", 0x00a497},
    {"赤紫", 0xc71585}, {"青紫", 0x674196}, {"薄紫", 0xc4a3bf}, {"焦茶", 0x6f4b3e},
    {"焦げ茶", 0x6f4b3e}, {"こげ茶", 0x6f4b3e}, {"鼠", 0x949495}, {"ねずみ色", 0x949495},
    {"抹茶", 0xc5c56a}, {"山吹", 0xf8b500}, {"若草", 0xc3d825}, {"萌黄", 0xaacf53},
    {"臙脂", 0xb94047}, {"えんじ", 0xb94047}, {"黄金", 0xe6b422}, {"桜", 0xfef4f4},
    {"紅", 0xd7003a}, {"薄橙", 0xf1bb93}, {"うすだいだい", 0xf1bb93},
    {"あか", 0xff0000}, {"あお", 0x0000ff}, {"みどり", 0x008000}, {"きいろ", 0xffff00},
    {"くろ", 0x000000}, {"しろ", 0xffffff}, {"むらさき", 0x800080}, {"だいだい", 0xffa500},
    {"ちゃいろ", 0x964b00}, {"はいいろ", 0x808080}, {"ももいろ", 0xf09199}, {"みずいろ", 0xbce2e8},
    {"こん", 0x000080}, {"そらいろ", 0xa0d8ef}, {"はだいろ", 0xf1bb93}, {"きみどり", 0x9acd32},
    {"きんいろ", 0xffd700}, {"ぎんいろ", 0xc0c0c0},
    {"レッド", 0xff0000}, {"ブルー", 0x0000ff}, {"グリーン", 0x008000}, {"イエロー", 0xffff00},
    {"ブラック", 0x000000}, {"ホワイト", 0xffffff}, {"パープル", 0x800080}, {"オレンジ", 0xffa500},
    {"ブラウン", 0xa52a2a}, {"グレー", 0x808080}, {"グレイ", 0x808080}, {"ピンク", 0xffc0cb},
    {"ネイビー", 0x000080}, {"ゴールド", 0xffd700}, {"シルバー", 0xc0c0c0}, {"バイオレット", 0xee82ee},
    {"スカイブルー", 0x87ceeb}, {"ライトブルー", 0xadd8e6}, {"ベージュ", 0xeedcb3}, {"クリーム", 0xfffacd},
    {"水", 0xbce2e8},
};
// clang-format on

constexpr const char* IRO = "\xE8\x89\xB2";  // 色, "colour"

// `text` in lower case without spaces, underscores and hyphens.
std::string squeezed(const std::string& text) {
  // "Light_Goldenrod" and "light goldenrod" both become "lightgoldenrod". The bytes of UTF-8
  // Japanese text are all above the ASCII range, so none of them is dropped here.
  std::string out;
  for (char c : ascii_lower(text)) {
    if (c != ' ' && c != '_' && c != '-') out += c;
  }
  return out;
}

// Linear scan over [begin, end), so the table needs no order; of entries with equal names the
// first wins. Only a whole name matches, not a prefix.
int32_t find_in(const NamedColour* begin, const NamedColour* end, const std::string& key) {
  for (const NamedColour* c = begin; c != end; ++c) {
    if (key == c->name) return c->rgb;
  }
  return NO_RGB;
}

// The grey level X11 gives grayN and greyN, N from 0 to 100; NO_RGB else.
int32_t x11_grey(const std::string& key) {
  // Four letters and one to three digits make 5 to 7 characters. Plain "gray" is too short and is
  // left to the callers, as CSS and X11 give it different values.
  if (key.size() < 5 || key.size() > 7 || (key.compare(0, 4, "gray") != 0 && key.compare(0, 4, "grey") != 0)) {
    return NO_RGB;
  }
  // At most three digits are read, so the level cannot pass 999 and the sum cannot overflow.
  int level = 0;
  for (size_t i = 4; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return NO_RGB;
    level = level * 10 + (key[i] - '0');
  }
  // A leading zero is refused unless it is the only digit: "gray0" is black, but "gray05" has no
  // value.
  if (level > 100 || (key.size() > 5 && key[4] == '0')) return NO_RGB;
  // Scales 0 to 100 onto 0 to 255, rounded to the nearest: gray40 gives 102, which is 0x66, and
  // gray100 gives 255.
  const int v = static_cast<int>(level * 2.55 + 0.5);
  // The multiplication copies the level into the red, green and blue bytes: 0x66 becomes 0x666666.
  return v * 0x010101;
}

// Names X11 knows beyond CSS, in `key` as squeezed gives it.
int32_t x11_extra_rgb(const std::string& key) {
  // The table comes first, but no name in it is a grayN form, so the two sources cannot disagree.
  const int32_t named = find_in(std::begin(x11_only_colours), std::end(x11_only_colours), key);
  return named != NO_RGB ? named : x11_grey(key);
}

}  // namespace

int32_t hex_rgb(const std::string& text) {
  // The length decides between the short and the long form, and also bounds the result to 24 bits.
  // Empty text is refused here.
  if (text.size() != 3 && text.size() != 6) return NO_RGB;
  int32_t value = 0;
  for (char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) return NO_RGB;
    value = value * 16 + digit;
    // In the short form each digit counts twice, as in CSS: "f80" becomes 0xff8800.
    if (text.size() == 3) value = value * 16 + digit;
  }
  return value;
}

int32_t css_rgb(const std::string& text) {
  // Text with '#' is decided here alone; a malformed value such as "#ffg" is not looked up as a
  // name.
  if (!text.empty() && text[0] == '#') return hex_rgb(text.substr(1));
  const std::string key = ascii_lower(text);
  const auto* end = std::end(css_colours);
  // Binary search relies on css_colours being in byte order by name: an entry added in the wrong
  // place may not be found, and may hide others.
  const auto* found =
      std::lower_bound(std::begin(css_colours), end, key,
                       [](const NamedColour& c, const std::string& k) { return k.compare(c.name) > 0; });
  // lower_bound gives the first name not below the key, which need not be the key itself: "blu"
  // lands on "blue" and is refused by the comparison. The end test must come first, since end has
  // no name to read.
  return found != end && key == found->name ? found->rgb : NO_RGB;
}

int32_t x11_rgb(const std::string& text) {
  const std::string key = squeezed(text);
  // These words also exist in CSS with other values, so they must be caught before css_rgb:
  // "green" is 0x00ff00 here but 0x008000 there.
  if (key == "green") return 0x00ff00;
  if (key == "gray" || key == "grey") return 0xbebebe;
  if (key == "maroon") return 0xb03060;
  if (key == "purple") return 0xa020f0;
  const int32_t extra = x11_extra_rgb(key);
  if (extra != NO_RGB) return extra;
  return css_rgb(key);
}

int32_t named_rgb(const std::string& text) {
  // CSS wins over the other sources, so "green" is 0x008000 here, unlike in x11_rgb.
  const int32_t css = css_rgb(text);
  if (css != NO_RGB) return css;
  if (text.empty()) return NO_RGB;
  const std::string key = squeezed(text);
  // Text that starts with '#' is not tried again without its spaces; otherwise "#ff 00 00" would
  // pass as "#ff0000".
  const int32_t spelt_apart = text[0] == '#' ? NO_RGB : css_rgb(key);
  if (spelt_apart != NO_RGB) return spelt_apart;
  const int32_t extra = x11_extra_rgb(key);
  if (extra != NO_RGB) return extra;
  const auto* begin = std::begin(japanese_colours);
  const auto* end = std::end(japanese_colours);
  // Japanese names are looked up in the trimmed text, not in the squeezed key, so a space or
  // hyphen inside one prevents a match.
  const std::string name = trim(text);
  // The whole name goes before the suffix rule, because some entries include 色 themselves: 空色 is
  // in the table, while 空 alone is not.
  const int32_t japanese = find_in(begin, end, name);
  if (japanese != NO_RGB) return japanese;
  const size_t suffix = std::char_traits<char>::length(IRO);
  // Cuts the three bytes of 色 off the end, so 赤色 is found as 赤. The name must be longer than the
  // suffix, so 色 alone gets no value.
  if (name.size() > suffix && name.compare(name.size() - suffix, suffix, IRO) == 0) {
    return find_in(begin, end, name.substr(0, name.size() - suffix));
  }
  return NO_RGB;
}

// A stored value wins even where the name means another colour; the name counts only when there is
// no value.
int32_t known_rgb(const Colour& colour) { return colour.rgb != NO_RGB ? colour.rgb : named_rgb(colour.name); }

std::string rgb_text(int32_t rgb) {
  // Exactly '#', six digits and the closing zero byte. The mask below keeps the number to six
  // digits, so the text is not cut even for a value with higher bits set; 0x80 gives "#000080".
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%06x", static_cast<unsigned>(rgb) & 0xffffffu);
  return buffer;
}

}  // namespace kit

namespace kit {

// `index` must be a valid palette position; it is not checked. The short way for known colours
// agrees with display_palette, which leaves known values as they are.
int32_t display_rgb(const Puzzle& puzzle, int index) {
  const int32_t known = known_rgb(puzzle.palette[static_cast<size_t>(index)]);
  if (known != NO_RGB) return known;
  return display_palette(puzzle)[static_cast<size_t>(index)];
}

std::vector<int32_t> display_palette(const Puzzle& puzzle) {
  std::vector<int32_t> rgb(puzzle.palette.size());
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = known_rgb(puzzle.palette[i]);
  // Set before the search for gaps, so that white counts as a colour in use and an unnamed
  // background does not get a generated one.
  if (!rgb.empty() && rgb[BACKGROUND] == NO_RGB) rgb[BACKGROUND] = 0xffffff;
  if (std::find(rgb.begin(), rgb.end(), NO_RGB) == rgb.end()) return rgb;
  // Colours without a value are given one in palette order, so the same
  // puzzle always gets the same ones: of the colours of a 6 x 6 x 6 cube,
  // the one farthest from every colour in use (the puzzle's own, the grey of
  // open cells and those given before), the first of equals.
  std::vector<int32_t> candidates;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      // Six levels in steps of 0x33 reach from 0 to 0xff, giving 216 candidates; r = 5, g = 0, b =
      // 1 is 0xff0033. The loop order settles which of equally distant candidates is taken.
      for (int b = 0; b < 6; ++b) candidates.push_back((r * 0x33) << 16 | (g * 0x33) << 8 | b * 0x33);
    }
  }
  std::vector<int64_t> nearest(candidates.size(), INT64_MAX);  // distance to the nearest colour in use
  // Marks a colour as in use: each candidate keeps the smaller of its old distance and the one to
  // this colour, so distances only shrink and earlier colours need not be visited again.
  auto use = [&](int32_t colour) {
    for (size_t c = 0; c < candidates.size(); ++c)
      nearest[c] = std::min(nearest[c], colour_distance(candidates[c], colour));
  };
  use(OPEN_RGB);
  // All known colours must be entered before the first gap is filled, or a generated colour could
  // come close to a known one later in the palette.
  for (int32_t colour : rgb) {
    if (colour != NO_RGB) use(colour);
  }
  for (int32_t& colour : rgb) {
    if (colour != NO_RGB) continue;
    // max_element returns the first of equal maxima, which keeps the choice repeatable.
    colour = candidates[static_cast<size_t>(std::max_element(nearest.begin(), nearest.end()) - nearest.begin())];
    // Brings the chosen candidate's own distance to 0, so the next gap gets a different one as
    // long as another is still at a distance.
    use(colour);
  }
  return rgb;
}

bool is_light(int32_t rgb) {
  // The weights add up to 1000, so the limit stands for a brightness of 128 out of 255. Pure green
  // gives 149685 and is light, pure red gives 76245 and is dark; the grey 0x808080 gives exactly
  // 128000 and counts as dark.
  return ((rgb >> 16) & 0xff) * 299 + ((rgb >> 8) & 0xff) * 587 + (rgb & 0xff) * 114 > 128000;
}

int64_t colour_distance(int32_t a, int32_t b) {
  // Weighted RGB distance: green counts most, and red and blue trade
  // weight with the mean red level, close to how far apart colours look.
  const int64_t ra = (a >> 16) & 0xff, ga = (a >> 8) & 0xff, ba = a & 0xff;
  const int64_t rb = (b >> 16) & 0xff, gb = (b >> 8) & 0xff, bb = b & 0xff;
  const int64_t mean = (ra + rb) / 2, dr = ra - rb, dg = ga - gb, db = ba - bb;
  // The red and blue weights are in 256ths, hence the shifts. Black to white has mean 127 and
  // gives 162308 + 260100 + 162562 = 584970. A difference of 1 in red or blue still adds at least
  // 512 >> 8 = 2, so different colours do not come out as 0.
  return ((512 + mean) * dr * dr >> 8) + 4 * dg * dg + ((767 - mean) * db * db >> 8);
}

}  // namespace kit
