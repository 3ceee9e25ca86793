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
    {"RebeccaPurple", 0x663399, 0x663399},
    {"lightgoldenrodyellow", 0xfafad2, 0xfafad2},
    {"darkslategrey", 0x2f4f4f, 0x2f4f4f},
    {"mediumspringgreen", 0x00fa9a, 0x00fa9a},
    {"navy", 0x000080, 0x000080},
    {"green", 0x008000, 0x00ff00},  // X11's green is HTML's lime
    {"Grey", 0x808080, 0xbebebe},
    {"maroon", 0x800000, 0xb03060},
    {"purple", 0x800080, 0xa020f0},
    {"#abc", 0xaabbcc, 0xaabbcc},
    {"#AbCdEf", 0xabcdef, 0xabcdef},
    {"#ab", kit::NO_RGB, kit::NO_RGB},
    {"#abcdeg", kit::NO_RGB, kit::NO_RGB},
    {"", kit::NO_RGB, kit::NO_RGB},
    {"bluish", kit::NO_RGB, kit::NO_RGB},
    {"zzz", kit::NO_RGB, kit::NO_RGB},  // past the end of the table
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

}  // namespace
