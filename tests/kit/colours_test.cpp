#include <gtest/gtest.h>

#include "kit/colours.h"

namespace {

struct ColourCase {
  const char* text;
  int32_t css;  // css_rgb
  int32_t x11;  // x11_rgb
};

const ColourCase colour_cases[] = {
    {"aliceblue", 0xf0f8ff, 0xf0f8ff},    // first of the table
    {"yellowgreen", 0x9acd32, 0x9acd32},  // last of the table
    {"RebeccaPurple", 0x663399, 0x663399}, {"lightgoldenrodyellow", 0xfafad2, 0xfafad2},
    {"darkslategrey", 0x2f4f4f, 0x2f4f4f}, {"mediumspringgreen", 0x00fa9a, 0x00fa9a},
    {"navy", 0x000080, 0x000080},          {"green", 0x008000, 0x00ff00},  // X11's green is HTML's lime
    {"Grey", 0x808080, 0xbebebe},          {"maroon", 0x800000, 0xb03060},
    {"purple", 0x800080, 0xa020f0},        {"#abc", 0xaabbcc, 0xaabbcc},
    {"#AbCdEf", 0xabcdef, 0xabcdef},       {"#ab", kit::NO_RGB, kit::NO_RGB},
    {"#abcdeg", kit::NO_RGB, kit::NO_RGB}, {"", kit::NO_RGB, kit::NO_RGB},
    {"bluish", kit::NO_RGB, kit::NO_RGB},  {"zzz", kit::NO_RGB, kit::NO_RGB},  // past the end of the table
};

TEST(KitColours, NamesAndHex) {
  for (const ColourCase& c : colour_cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kit::css_rgb(c.text), c.css);
    EXPECT_EQ(kit::x11_rgb(c.text), c.x11);
  }
  EXPECT_EQ(kit::hex_rgb("F78900"), 0xf78900);
  EXPECT_EQ(kit::hex_rgb("fff"), 0xffffff);
  EXPECT_EQ(kit::rgb_text(0x0a0b0c), "#0a0b0c");
}

// Names beyond CSS: X11's, written with spaces or mixed case, and the
// Japanese names puzzle files use, with and without the suffix 色.
TEST(KitColours, MoreNames) {
  const struct {
    const char* text;
    int32_t rgb;
  } cases[] = {
      {"red", 0xff0000},
      {"Light Blue", 0xadd8e6},
      {"dark_slate-gray", 0x2f4f4f},
      {"navy blue", 0x000080},
      {"LightGoldenrod", 0xeedd82},
      {"violet red", 0xd02090},
      {"gray0", 0x000000},
      {"gray10", 0x1a1a1a},
      {"grey50", 0x7f7f7f},
      {"gray90", 0xe5e5e5},
      {"Gray100", 0xffffff},
      {"gray101", kit::NO_RGB},
      {"gray05", kit::NO_RGB},
      {"gray", 0x808080},
      {"\xE8\xB5\xA4", 0xff0000},                          // 赤
      {"\xE9\x9D\x92", 0x0000ff},                          // 青
      {"\xE9\x9D\x92\xE8\x89\xB2", 0x0000ff},              // 青色
      {"\xE7\xB7\x91", 0x008000},                          // 緑
      {"\xE9\xBB\x84\xE8\x89\xB2", 0xffff00},              // 黄色
      {"\xE9\xBB\x92", 0x000000},                          // 黒
      {"\xE7\x99\xBD", 0xffffff},                          // 白
      {"\xE7\xB4\xAB", 0x800080},                          // 紫
      {"\xE6\xA9\x99", 0xffa500},                          // 橙
      {"\xE7\xB4\xBA", 0x000080},                          // 紺
      {"\xE7\x81\xB0\xE8\x89\xB2", 0x808080},              // 灰色
      {"\xE3\x83\x94\xE3\x83\xB3\xE3\x82\xAF", 0xffc0cb},  // ピンク
      {" \xE7\xB4\xBA\xE8\x89\xB2 ", 0x000080},            // 紺色 between blanks
      {"\xE8\x89\xB2", kit::NO_RGB},                       // 色 alone
      {"\xE9\x9D\x92\xE3\x81\xBF", kit::NO_RGB},           // 青み
      {"bluish", kit::NO_RGB},
      {"", kit::NO_RGB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kit::named_rgb(c.text), c.rgb);
  }
  // The names a colour has in more than one language agree.
  for (const auto& [japanese, css] :
       {std::pair{"\xE8\xB5\xA4", "red"}, std::pair{"\xE9\x9D\x92", "blue"}, std::pair{"\xE9\xBB\x84", "yellow"},
        std::pair{"\xE7\x81\xB0", "gray"}, std::pair{"\xE9\x87\x91", "gold"}, std::pair{"\xE9\x8A\x80", "silver"}}) {
    EXPECT_EQ(kit::named_rgb(japanese), kit::css_rgb(css)) << css;
  }
  // X11's own words for .g files, with spaces too.
  EXPECT_EQ(kit::x11_rgb("navy blue"), 0x000080);
  EXPECT_EQ(kit::x11_rgb("Dark Green"), 0x006400);
  EXPECT_EQ(kit::x11_rgb("gray75"), 0xbfbfbf);
  EXPECT_EQ(kit::x11_rgb("Green"), 0x00ff00);
  // css_rgb itself stays with CSS alone: the writers rely on it meaning
  // what a browser draws.
  EXPECT_EQ(kit::css_rgb("navy blue"), kit::NO_RGB);
  EXPECT_EQ(kit::css_rgb("\xE9\x9D\x92"), kit::NO_RGB);
}

}  // namespace
