// From a picture to a puzzle: cells found in a screenshot, a photo scaled
// down, its colours reduced, and the clues of what is left.
#pragma once

#include <string>
#include <vector>

#include "kit/image_read.h"
#include "kit/messages.h"
#include "kit/model.h"

namespace kit {

// Most colours a made puzzle has besides black and the background: kerol's
// format letters them a-z and A-Z.
inline constexpr int MAKE_MAX_COLOURS = 52;
// Most cells a side of a made puzzle, the most kerol's format holds.
inline constexpr int MAKE_MAX_SIDE = 300;

// The cells of a screenshot drawn `cell` pixels a cell, with or without grid
// lines of one colour between the cells (and around them), each cell the
// colour most of its pixels have. The grid lines are found by trying every
// line width and offset whose line pixels all have one colour (not white),
// and keeping the layout whose cells are most uniform. 0, or -1 after a
// message.
int find_cells(const Image& image, int cell, Image& cells, Messages& messages);

// `image` scaled to `width` columns, the height by the aspect ratio (at
// least 1): each cell the area-weighted average of the pixels it covers,
// transparent when most of it is.
Image scale_to_width(const Image& image, int width);

// The colours of `image` reduced to at most `colours` besides white: k-means
// in the OKLab colour space, started from a median cut and with white as a
// fixed centre (a pixel nearest white becomes white). Deterministic: the same
// picture always gives the same colours.
Image quantise(const Image& image, int colours);

// The puzzle whose solution is `image`, one pixel a cell: white and
// transparent pixels are blank, every other colour a colour of the puzzle
// (black first, the rest in order of first appearance). Refuses more than
// MAKE_MAX_COLOURS colours besides black, or more than MAKE_MAX_SIDE cells a
// side, naming the option that helps. 0, or -1 after a message.
int picture_puzzle(const Image& image, Puzzle& puzzle, Messages& messages);

}  // namespace kit
