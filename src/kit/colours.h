// Colour values: the 148 CSS colour names, "#rgb" and "#rrggbb", the few X11
// names that differ from CSS, and a fixed palette of distinct colours for
// colours that have no usable value.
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
// green, gray/grey, maroon and purple, otherwise as css_rgb.
int32_t x11_rgb(const std::string& text);

// 3 or 6 hex digits without '#' ("fff", "F78900"), as webpbn XML writes them.
int32_t hex_rgb(const std::string& text);

// "#rrggbb" in lower case.
std::string rgb_text(int32_t rgb);

// The k-th colour (from 0) of a fixed list of distinct, clearly visible
// colours, none of them white; the list repeats after its end.
int32_t fallback_rgb(int k);

// The RGB every renderer uses for palette entry `index`: the file's own value,
// else its name read as a CSS colour, else a fallback colour. The
// background without a value is white.
int32_t display_rgb(const Puzzle& puzzle, int index);

// display_rgb of every palette entry, by index.
std::vector<int32_t> display_palette(const Puzzle& puzzle);

}  // namespace kit
