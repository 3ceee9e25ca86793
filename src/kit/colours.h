// Colour values: the 148 CSS colour names, "#rgb" and "#rrggbb", the X11
// names, the Japanese colour names puzzle files use, and a value far from
// the others for a colour that has no usable one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/model.h"

namespace kit {

// The RGB value of a CSS colour name (ASCII case ignored) or of "#rgb" /
// "#rrggbb"; NO_RGB when `text` is neither.
int32_t css_rgb(const std::string& text);

// The same for an X11 colour word as Olšák's .g files use them: X11's own
// green, gray/grey, maroon and purple, X11's names beyond CSS (grayN,
// lightgoldenrod, ...), otherwise as css_rgb; spaces, '_' and '-' ignored.
int32_t x11_rgb(const std::string& text);

// The value of any colour name kerolkit knows: css_rgb, else the name with
// spaces, '_' and '-' dropped as a CSS or X11-only name, else a Japanese
// name (赤, 青, 水色, 紺, ..., also with the suffix 色); NO_RGB else.
int32_t named_rgb(const std::string& text);

// 3 or 6 hex digits without '#' ("fff", "F78900"), as webpbn XML writes them.
int32_t hex_rgb(const std::string& text);

// "#rrggbb" in lower case.
std::string rgb_text(int32_t rgb);

// A colour's own RGB value, else its name's (named_rgb); NO_RGB when it has
// neither.
int32_t known_rgb(const Colour& colour);

// Whether black text reads better than white on `rgb`.
bool is_light(int32_t rgb);

// How far apart two colours look, as a weighted squared RGB distance (0 for
// equal colours).
int64_t colour_distance(int32_t a, int32_t b);

// The RGB every renderer uses for palette entry `index`, as display_palette
// gives it; for a colour without a known value it computes the whole
// palette, so take display_palette once where many are needed.
int32_t display_rgb(const Puzzle& puzzle, int index);

// The RGB every renderer uses for each palette entry, by index: known_rgb,
// else white for the background. Other colours without a known value get, in palette order, the colour of a fixed set
// farthest from every colour in use (the known ones, the grey of open cells, and those given before them).
std::vector<int32_t> display_palette(const Puzzle& puzzle);

}  // namespace kit
