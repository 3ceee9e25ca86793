// The make verb and the steps from a picture to a puzzle.
#include "kit/make.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "kit/check.h"
#include "kit/colours.h"
#include "kit/formats.h"
#include "kit/io.h"
#include "kit/solver/open_cells.h"
#include "kit/verbs.h"

namespace kit {

namespace {

constexpr Pixel CLEAR = 0;  // every transparent pixel counts as this one

// Drops differences in alpha among pixels that are not transparent, so that later comparisons with
// == look at colour alone.
Pixel normal(Pixel p) { return is_transparent(p) ? CLEAR : (p | OPAQUE); }
// The mask ignores alpha, so white counts as background whatever its opacity.
bool is_background_pixel(Pixel p) { return is_transparent(p) || (p & 0xffffffu) == 0xffffffu; }

// One axis of a screenshot's layout: cells of `cell` pixels, `line` pixels
// of grid line between them, the first cell starting at `offset`.
struct AxisLayout {
  int offset = 0;
  int line = 0;
  int count = 0;
  // With offset 1, 10-pixel cells and 1-pixel lines, cell 3 starts at 1 + 3 * 11 = 34.
  int start(int i, int cell) const { return offset + i * (cell + line); }
};

// The colour every pixel of pixel column (or row) `i` has, CLEAR-free; empty
// when they differ.
std::vector<std::optional<Pixel>> uniform_lines(const Image& image, bool columns) {
  const int count = columns ? image.width : image.height;
  const int along = columns ? image.height : image.width;
  std::vector<std::optional<Pixel>> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Pixel first = normal(columns ? image.at(i, 0) : image.at(0, i));
    bool same = true;
    for (int j = 1; j < along && same; ++j) same = normal(columns ? image.at(i, j) : image.at(j, i)) == first;
    // A wholly transparent line is stored as CLEAR, which is a value and not an empty optional;
    // axis_layouts turns it down as background.
    if (same) out[static_cast<size_t>(i)] = first;
  }
  return out;
}

// Every layout of one axis whose line pixels all have one non-blank colour
// (the colour is returned beside it), and the plain layout without lines
// when the length is a multiple of the cell.
std::vector<std::pair<AxisLayout, Pixel>> axis_layouts(const std::vector<std::optional<Pixel>>& uniform, int cell) {
  const int length = static_cast<int>(uniform.size());
  std::vector<std::pair<AxisLayout, Pixel>> out;
  if (length % cell == 0) out.push_back({AxisLayout{0, 0, length / cell}, CLEAR});
  // Tries each line thickness up to the size of a cell, and for each an outer border from missing
  // to a full line thick, since a screenshot may cut the border off.
  for (int line = 1; line <= cell; ++line) {
    for (int offset = 0; offset <= line; ++offset) {
      const int count = (length - offset + line) / (cell + line);
      if (count < 1) continue;
      const int tail = length - offset - count * cell - (count - 1) * line;
      // What is left after the last cell can only be the closing border, so it may be no thicker
      // than a line. In the example above the tail is 34 - 1 - 30 - 2 = 1, which passes.
      if (tail < 0 || tail > line) continue;
      AxisLayout layout{offset, line, count};
      std::optional<Pixel> colour;
      bool fits = true;
      int cell_index = 0;
      for (int p = 0; p < length && fits; ++p) {
        while (cell_index < count && layout.start(cell_index, cell) + cell <= p) ++cell_index;
        // cell_index is now the first cell that ends beyond p, so p is inside that cell or on a
        // line before it; past the last cell, p is in the tail.
        const bool in_cell = cell_index < count && p >= layout.start(cell_index, cell);
        if (in_cell) continue;
        const auto& u = uniform[static_cast<size_t>(p)];
        // A line pixel rules the layout out when its column or row is mixed, is white or
        // transparent, or has another colour than the line pixels before it.
        if (!u || is_background_pixel(*u) || (colour && *colour != *u)) fits = false;
        colour = u;
      }
      // The colour stays empty when the layout has no line pixel at all, as with a single cell
      // that fills the axis; the plain layout already covers that case.
      if (fits && colour) out.push_back({layout, *colour});
    }
  }
  return out;
}

// The most common colour of the pixels of one cell, and how many have it
// (ties to the lower pixel value, so that the choice is stable).
std::pair<Pixel, int64_t> majority(const Image& image, int x0, int y0, int cell, std::vector<Pixel>& scratch) {
  // The caller owns the scratch vector and passes it again for each cell, so its storage is reused
  // and not allocated per cell.
  scratch.clear();
  for (int y = y0; y < y0 + cell; ++y) {
    for (int x = x0; x < x0 + cell; ++x) scratch.push_back(normal(image.at(x, y)));
  }
  // Sorting puts equal pixels side by side, so one pass over the runs counts each colour.
  std::sort(scratch.begin(), scratch.end());
  Pixel best = scratch[0];
  int64_t best_count = 0;
  for (size_t i = 0; i < scratch.size();) {
    size_t j = i;
    while (j < scratch.size() && scratch[j] == scratch[i]) ++j;
    // The strict comparison keeps the earlier run on a tie, which after the sort is the lower
    // value; CLEAR is 0, so transparent wins its ties.
    if (static_cast<int64_t>(j - i) > best_count) {
      best_count = static_cast<int64_t>(j - i);
      best = scratch[i];
    }
    i = j;
  }
  return {best, best_count};
}

// OKLab, a perceptual colour space: distances in it follow how different
// two colours look.
struct Lab {
  double l, a, b;
};

// Undoes the sRGB gamma curve: a channel byte becomes linear light from 0 to 1. Byte 128 gives
// about 0.216, not 0.5.
double linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The inverse of linear. The clamp is needed because a mean taken in OKLab can convert to a
// channel slightly outside 0 to 1.
int gamma_byte(double c) {
  c = std::clamp(c, 0.0, 1.0);
  const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(s * 255));
}

// Linear RGB is mixed into three cone-like responses, their cube roots are taken, and a second mix
// gives lightness and two colour axes. to_rgb holds the inverse of both matrices, so the two
// functions must change together.
Lab to_lab(int32_t rgb) {
  const double r = linear(rgb >> 16 & 0xff), g = linear(rgb >> 8 & 0xff), b = linear(rgb & 0xff);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

int32_t to_rgb(const Lab& lab) {
  const double l = std::pow(lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
  const double m = std::pow(lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
  const double s = std::pow(lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
  const int r = gamma_byte(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s);
  const int g = gamma_byte(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s);
  const int b = gamma_byte(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s);
  return r << 16 | g << 8 | b;
}

// The squared distance: it is used only to find the nearest centre, and leaving out the square
// root does not change which one that is.
double distance(const Lab& x, const Lab& y) {
  const double dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

// A distinct colour of the picture, with how many pixels have it.
struct Sample {
  Lab lab;
  double weight;
};

// Median cut: the box of samples with the widest spread (weighted by its
// pixels) is split at its weighted median along that axis, until there are
// `boxes` boxes or no box can be split. The boxes' means start the k-means.
std::vector<Lab> median_cut(std::vector<Sample> samples, int boxes) {
  // A half-open range of the samples vector. The boxes split the whole vector between them without
  // overlap, so sorting inside one leaves the others as they were.
  struct Box {
    size_t begin, end;
  };
  auto axis_value = [](const Lab& lab, int axis) { return axis == 0 ? lab.l : axis == 1 ? lab.a : lab.b; };
  std::vector<Box> parts = {{0, samples.size()}};
  while (static_cast<int>(parts.size()) < boxes) {
    int best = -1, best_axis = 0;
    double best_spread = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
      // A box with one sample cannot be split.
      if (parts[k].end - parts[k].begin < 2) continue;
      double weight = 0;
      for (size_t i = parts[k].begin; i < parts[k].end; ++i) weight += samples[i].weight;
      for (int axis = 0; axis < 3; ++axis) {
        double low = 1e9, high = -1e9;
        for (size_t i = parts[k].begin; i < parts[k].end; ++i) {
          low = std::min(low, axis_value(samples[i].lab, axis));
          high = std::max(high, axis_value(samples[i].lab, axis));
        }
        // The square root lets pixel count matter without drowning out spread: 10,000 pixels
        // spread over 0.1 score 10, while 100 pixels spread over 0.5 score 5.
        const double spread = (high - low) * std::sqrt(weight);
        if (spread > best_spread) {
          best_spread = spread;
          best = static_cast<int>(k);
          best_axis = axis;
        }
      }
    }
    // No box had a spread above zero, so fewer boxes than asked for are returned.
    if (best < 0) break;
    Box& box = parts[static_cast<size_t>(best)];
    // A stable sort keeps samples with equal values in their earlier order, so the same picture
    // gives the same boxes each time.
    std::stable_sort(samples.begin() + static_cast<std::ptrdiff_t>(box.begin),
                     samples.begin() + static_cast<std::ptrdiff_t>(box.end), [&](const Sample& x, const Sample& y) {
                       return axis_value(x.lab, best_axis) < axis_value(y.lab, best_axis);
                     });
    double total = 0;
    for (size_t i = box.begin; i < box.end; ++i) total += samples[i].weight;
    double running = 0;
    size_t cut = box.begin + 1;
    // The loop stops one short of the end, so both halves keep at least one sample even when the
    // last one holds most of the weight. Weights 1, 1, 6 are cut into {1, 1} and {6}; weights 5,
    // 1, 1 into {5} and {1, 1}.
    for (size_t i = box.begin; i + 1 < box.end; ++i) {
      running += samples[i].weight;
      cut = i + 1;
      if (running * 2 >= total) break;
    }
    // The upper half is copied and the box shortened before push_back, which may move the vector
    // and leave the reference box dangling.
    const Box upper{cut, box.end};
    box.end = cut;
    parts.push_back(upper);
  }
  // Each centre is the mean weighted by pixels. This relies on the caller passing at least one
  // sample, as an empty box would divide by a weight of zero.
  std::vector<Lab> centres;
  for (const Box& box : parts) {
    Lab sum{0, 0, 0};
    double weight = 0;
    for (size_t i = box.begin; i < box.end; ++i) {
      sum.l += samples[i].lab.l * samples[i].weight;
      sum.a += samples[i].lab.a * samples[i].weight;
      sum.b += samples[i].lab.b * samples[i].weight;
      weight += samples[i].weight;
    }
    centres.push_back({sum.l / weight, sum.a / weight, sum.b / weight});
  }
  return centres;
}

}  // namespace

// Each layout of the columns is tried with each layout of the rows, and the majority colours of
// the best pair become the cells. The output must not be the same object as the input, which is
// still read after the output is reset.
int find_cells(const Image& image, int cell, Image& cells, Messages& messages) {
  const auto columns = axis_layouts(uniform_lines(image, true), cell);
  const auto rows = axis_layouts(uniform_lines(image, false), cell);
  // A layout of both axes: no lines on either, or lines of one colour on both.
  // The layout whose cells are most uniform: the fewest pixels, as a share
  // of the cells' pixels, that differ from their cell's colour; among equals
  // the first tried (no lines, then thinner lines, then earlier offsets).
  int64_t best_differ = 0, best_total = 1;
  const AxisLayout* best_x = nullptr;
  const AxisLayout* best_y = nullptr;
  std::vector<Pixel> scratch;
  for (const auto& [x, x_colour] : columns) {
    for (const auto& [y, y_colour] : rows) {
      // The thickness may differ between the axes, but their line colour may not. Two plain
      // layouts both carry CLEAR and so pass.
      if ((x.line == 0) != (y.line == 0) || x_colour != y_colour) continue;
      int64_t agree = 0;
      for (int j = 0; j < y.count; ++j) {
        for (int i = 0; i < x.count; ++i)
          agree += majority(image, x.start(i, cell), y.start(j, cell), cell, scratch).second;
      }
      const int64_t total = int64_t{x.count} * y.count * cell * cell;
      const int64_t differ = total - agree;
      // Compares the shares differ / total by cross-multiplying, which stays exact in integers.
      // With 5 of 1000 as the best so far, 8 of 2000 wins because 8 * 1000 < 5 * 2000.
      if (best_x == nullptr || differ * best_total < best_differ * total) {
        best_differ = differ;
        best_total = total;
        // These point into columns and rows, which are not changed afterwards, so they stay valid
        // until the cells are read.
        best_x = &x;
        best_y = &y;
      }
    }
  }
  if (best_x == nullptr) {
    return error(messages, 0,
                 "no grid of " + std::to_string(cell) + "-pixel cells fits the " + std::to_string(image.width) + " x " +
                     std::to_string(image.height) + " picture (with or without grid lines of one colour)");
  }
  cells = Image{};
  cells.width = best_x->count;
  cells.height = best_y->count;
  cells.pixels.resize(static_cast<size_t>(cells.width) * cells.height);
  for (int j = 0; j < cells.height; ++j) {
    for (int i = 0; i < cells.width; ++i) {
      cells.pixels[static_cast<size_t>(j) * cells.width + i] =
          majority(image, best_x->start(i, cell), best_y->start(j, cell), cell, scratch).first;
    }
  }
  return 0;
}

Image scale_to_width(const Image& image, int width) {
  // Keeps the proportions, with at least one row for very flat pictures: 300 x 200 scaled to width
  // 40 gives 26.67, rounded to 27.
  const int height =
      std::max(1, static_cast<int>(std::lround(static_cast<double>(image.height) * width / image.width)));
  // Separable area average of premultiplied colour and alpha: first along
  // the rows into `wide`, then down the columns.
  auto spans = [](int from, int to) {
    // For each target index, the source indices and their weights.
    std::vector<std::vector<std::pair<int, double>>> out(static_cast<size_t>(to));
    const double ratio = static_cast<double>(from) / to;
    for (int t = 0; t < to; ++t) {
      // A target pixel covers the source range from low to high, and each source pixel weighs in
      // by its share of it. From 5 to 2 the ratio is 2.5, so target 0 takes sources 0, 1 and 2
      // with weights 0.4, 0.4 and 0.2. The weights of one target add up to 1.
      const double low = t * ratio, high = (t + 1) * ratio;
      for (int s = static_cast<int>(low); s < from && s < high; ++s) {
        const double overlap = std::min<double>(s + 1, high) - std::max<double>(s, low);
        if (overlap > 0) out[static_cast<size_t>(t)].push_back({s, overlap / ratio});
      }
    }
    return out;
  };
  const auto x_spans = spans(image.width, width);
  const auto y_spans = spans(image.height, height);
  std::vector<std::array<float, 4>> wide(static_cast<size_t>(width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int t = 0; t < width; ++t) {
      std::array<double, 4> sum{0, 0, 0, 0};
      for (const auto& [s, w] : x_spans[static_cast<size_t>(t)]) {
        const Pixel p = image.at(s, y);
        const double alpha = (p >> 24) / 255.0;
        // Multiplying by alpha keeps the hidden colour of transparent pixels out of the average.
        sum[0] += w * alpha * (p >> 16 & 0xff);
        sum[1] += w * alpha * (p >> 8 & 0xff);
        sum[2] += w * alpha * (p & 0xff);
        sum[3] += w * alpha;
      }
      wide[static_cast<size_t>(y) * width + t] = {static_cast<float>(sum[0]), static_cast<float>(sum[1]),
                                                  static_cast<float>(sum[2]), static_cast<float>(sum[3])};
    }
  }
  Image out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height);
  for (int t = 0; t < height; ++t) {
    for (int x = 0; x < width; ++x) {
      std::array<double, 4> sum{0, 0, 0, 0};
      for (const auto& [s, w] : y_spans[static_cast<size_t>(t)]) {
        const auto& v = wide[static_cast<size_t>(s) * width + x];
        for (int c = 0; c < 4; ++c) sum[c] += w * v[c];
      }
      Pixel p = CLEAR;
      // A pixel less than half covered becomes transparent, which also keeps the division below
      // away from zero.
      if (sum[3] >= 0.5) {
        // Dividing by the mean alpha undoes the premultiplying. Half solid red and half
        // transparent sums to 127.5 with alpha 0.5, which gives 255 again and not a darker red.
        auto byte = [&](double v) { return static_cast<Pixel>(std::clamp<long>(std::lround(v / sum[3]), 0, 255)); };
        p = OPAQUE | byte(sum[0]) << 16 | byte(sum[1]) << 8 | byte(sum[2]);
      }
      out.pixels[static_cast<size_t>(t) * width + x] = p;
    }
  }
  return out;
}

// Reduces the picture to white and at most the given number of other colours by k-means in OKLab,
// each distinct colour weighing as many pixels as it has. Transparent pixels take no part and are
// kept as they are.
Image quantise(const Image& image, int colours) {
  std::map<int32_t, double> counts;  // ordered, so that the samples come in one order
  for (Pixel p : image.pixels) {
    if (!is_transparent(p)) counts[pixel_rgb(p)] += 1;
  }
  std::vector<Sample> samples;
  std::vector<int32_t> sample_rgb;
  for (const auto& [rgb, count] : counts) {
    samples.push_back({to_lab(rgb), count});
    sample_rgb.push_back(rgb);
  }
  // A wholly transparent picture has nothing to cluster, and median_cut needs a sample.
  if (samples.empty()) return image;
  const Lab white = to_lab(0xffffff);
  // Centre 0 is white and never moves; the others start from a median cut.
  std::vector<Lab> centres = {white};
  for (const Lab& lab : median_cut(samples, colours)) centres.push_back(lab);
  std::vector<size_t> nearest(samples.size(), 0);
  for (int round = 0; round < 50; ++round) {
    bool moved = false;
    for (size_t i = 0; i < samples.size(); ++i) {
      // The search starts from white and needs a strictly smaller distance to leave it, so a tie
      // goes to white, then to the earlier centre.
      size_t best = 0;
      double best_distance = distance(samples[i].lab, centres[0]);
      for (size_t k = 1; k < centres.size(); ++k) {
        const double d = distance(samples[i].lab, centres[k]);
        if (d < best_distance) {
          best_distance = d;
          best = k;
        }
      }
      moved = moved || best != nearest[i];
      nearest[i] = best;
    }
    // nearest starts out as all zeros, so an unchanged first round says only that each sample
    // chose white; from the second round on it means the clusters have settled.
    if (!moved && round > 0) break;
    std::vector<Lab> sums(centres.size(), Lab{0, 0, 0});
    std::vector<double> weights(centres.size(), 0);
    for (size_t i = 0; i < samples.size(); ++i) {
      Lab& sum = sums[nearest[i]];
      sum.l += samples[i].lab.l * samples[i].weight;
      sum.a += samples[i].lab.a * samples[i].weight;
      sum.b += samples[i].lab.b * samples[i].weight;
      weights[nearest[i]] += samples[i].weight;
    }
    // Starting at 1 holds white in place. A centre that attracted no sample stays where it was, as
    // its mean would divide by zero.
    for (size_t k = 1; k < centres.size(); ++k) {
      if (weights[k] > 0) centres[k] = {sums[k].l / weights[k], sums[k].a / weights[k], sums[k].b / weights[k]};
    }
  }
  std::map<int32_t, int32_t> mapped;
  for (size_t i = 0; i < samples.size(); ++i) {
    // White is written as an exact value, not converted back, because picture_puzzle takes only
    // exact white as background. Two centres may round to the same RGB value and so become one
    // colour.
    mapped[sample_rgb[i]] = nearest[i] == 0 ? 0xffffff : to_rgb(centres[nearest[i]]);
  }
  Image out = image;
  for (Pixel& p : out.pixels) {
    if (!is_transparent(p)) p = OPAQUE | static_cast<Pixel>(mapped[pixel_rgb(p)]);
  }
  return out;
}

int picture_puzzle(const Image& image, Puzzle& puzzle, Messages& messages) {
  if (image.width > MAKE_MAX_SIDE || image.height > MAKE_MAX_SIDE) {
    return error(messages, 0,
                 "the picture is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                     " cells; a puzzle has at most " + std::to_string(MAKE_MAX_SIDE) +
                     " a side: give --width W to scale it (or --cell N for a screenshot)");
  }
  // From here on the caller's puzzle is overwritten, and a refusal for too many colours leaves it
  // partly filled; the size refusal above leaves it untouched.
  puzzle = Puzzle{};
  puzzle.width = image.width;
  puzzle.height = image.height;
  puzzle.palette.push_back(Colour{"white", "", 0xffffff});
  std::map<int32_t, int> index_of;
  bool has_black = false;
  // Black is looked for before the main pass so that it takes index 1 wherever it first appears.
  // Transparent pixels whose hidden colour is black do not count.
  for (Pixel p : image.pixels) has_black = has_black || (!is_background_pixel(p) && pixel_rgb(p) == 0);
  if (has_black) {
    puzzle.palette.push_back(Colour{"black", "", 0});
    index_of[0] = 1;
  }
  puzzle.solution.resize(image.pixels.size());
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const Pixel p = image.pixels[i];
    if (is_background_pixel(p)) {
      puzzle.solution[i] = BACKGROUND;
      continue;
    }
    const int32_t rgb = pixel_rgb(p);
    auto found = index_of.find(rgb);
    if (found == index_of.end()) {
      // White, and black when present, are not counted against the limit: a palette of five with
      // black holds three others.
      const int others = static_cast<int>(puzzle.palette.size()) - (has_black ? 2 : 1);
      if (others >= MAKE_MAX_COLOURS) {
        return error(messages, 0,
                     "the picture has more than " + std::to_string(MAKE_MAX_COLOURS) +
                         " colours besides black and white: give --colours K to reduce them");
      }
      // A CSS name when the colour is exactly a common one, else its hex value.
      std::string name = rgb_text(rgb).substr(1);
      for (const char* common : {"red", "green", "blue", "yellow", "cyan", "magenta", "orange", "purple", "brown",
                                 "gray", "pink", "lime", "navy", "maroon", "olive", "teal", "silver"}) {
        if (css_rgb(common) == rgb) name = common;
      }
      // The index is the palette's size before the push, so this line must come before push_back.
      found = index_of.emplace(rgb, static_cast<int>(puzzle.palette.size())).first;
      puzzle.palette.push_back(Colour{name, "", rgb});
    }
    puzzle.solution[i] = found->second;
  }
  derive_clues(puzzle);
  return 0;
}

namespace {

// The format a made puzzle is written in: --to, else by the output's
// extension, else kerol's.
int output_format(const ParsedArgs& parsed, Format& format, Messages& messages) {
  if (parsed.has("to")) {
    format = format_by_name(parsed.value("to"));
    // format_by_name may return a format that make does not write, so the result is checked
    // against the three it does.
    if (format != Format::kerol && format != Format::xml && format != Format::non) {
      program_message(messages, "make: --to takes kerol, xml or non, not '" + parsed.value("to") + "'");
      return -1;
    }
    return 0;
  }
  const std::string out = parsed.value("output", "-");
  auto ends_with = [&](const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return out.size() >= n && out.compare(out.size() - n, n, suffix) == 0;
  };
  // The match is case-sensitive, so a name ending in .XML falls through to kerol's format, as does
  // "-".
  format = ends_with(".xml") ? Format::xml : ends_with(".non") ? Format::non : Format::kerol;
  return 0;
}

// The title when --title gives none: the picture's file name without its
// folder and extension.
std::string default_title(const std::string& path) {
  if (path == "-") return "";
  // Without a slash, find_last_of returns npos, and adding 1 wraps it to 0, so the whole path is
  // the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes: pics/cat.old.png gives cat.old. A name whose only dot comes
  // first, such as .png, is kept whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// Seconds the verdict on a made puzzle may take.
constexpr double VERDICT_SECONDS = 60;

// The check verdict on a made puzzle, as a note on standard error: line,
// unique or multiple with the number of undetermined cells. The exit status.
int report_verdict(const Puzzle& puzzle, Messages& messages) {
  SolverPuzzle solver_puzzle;
  if (to_solver_puzzle(puzzle, solver_puzzle, messages) < 0) return EXIT_REFUSED;
  SolveLimits limits;
  limits.timeout_seconds = VERDICT_SECONDS;
  const SolveResult result = solve_puzzle(solver_puzzle, limits);
  switch (result.verdict) {
    case Verdict::line: note(messages, "line: one solution, found by line logic alone"); return EXIT_DONE;
    case Verdict::unique:
      note(messages, "unique: one solution, but line logic alone does not find it");
      return EXIT_DONE;
    case Verdict::multiple: {
      // The search for open cells gets what the first solve left of the time, but at least a
      // second: after 45 seconds it has 15, after 59.8 it has 1.
      limits.timeout_seconds = std::max(1.0, VERDICT_SECONDS - result.seconds);
      const OpenCells open = find_open_cells(solver_puzzle, result.grids[0], limits, false);
      if (open.complete) {
        note(messages, "multiple: " + std::to_string(open.open_count) + " of " +
                           std::to_string(puzzle.width * puzzle.height) +
                           " cells are undetermined ('kerolkit check --open' lists them)");
      } else {
        note(messages, "multiple: more than one solution (the undetermined cells were not all found in time)");
      }
      return EXIT_UNFINISHED;
    }
    // The clues come from a finished picture, which is itself a solution, so none gets no message
    // of its own and shares the timeout note.
    case Verdict::none:
    case Verdict::timeout: break;
  }
  // The 60 in this text is written out by hand and has to follow VERDICT_SECONDS when that
  // changes.
  note(messages, "timeout: whether the puzzle has one solution was not settled within 60 seconds");
  return EXIT_UNFINISHED;
}

}  // namespace

int run_make(const std::vector<std::string>& args, Messages& messages) {
  const std::vector<OptionDef> defs = {{"cell", 0, true},    {"width", 0, true}, {"colours", 0, true},
                                       {"colors", 0, true},  {"title", 0, true}, {"to", 0, true},
                                       {"output", 'o', true}};
  ParsedArgs parsed;
  if (parse_args("make", args, defs, parsed, messages) < 0) return EXIT_REFUSED;
  // Zero stands for an option not given, which works because the counts below are parsed with a
  // lower bound of 1.
  int cell = 0, width = 0, colours = 0;
  if (parsed.has("cell") && parse_count("make", "cell", parsed.value("cell"), 1, 1000, cell, messages) < 0) {
    return EXIT_REFUSED;
  }
  if (parsed.has("width") &&
      parse_count("make", "width", parsed.value("width"), 1, MAKE_MAX_SIDE, width, messages) < 0) {
    return EXIT_REFUSED;
  }
  // Both spellings fill the same variable; when both are given, colors is read last and wins.
  for (const char* name : {"colours", "colors"}) {
    if (parsed.has(name) && parse_count("make", name, parsed.value(name), 1, MAKE_MAX_COLOURS, colours, messages) < 0) {
      return EXIT_REFUSED;
    }
  }
  Format format = Format::kerol;
  // The format is settled before the picture is read, so a wrong --to is refused without decoding
  // anything.
  if (output_format(parsed, format, messages) < 0) return EXIT_REFUSED;
  if (parsed.operands.size() != 1) {
    program_message(messages, "make: give one IMAGE; 'kerolkit help make' shows the usage");
    return EXIT_REFUSED;
  }
  const std::string& path = parsed.operands[0];
  messages.input_name = path;
  std::string bytes;
  if (read_file(path, bytes, messages) < 0) return EXIT_REFUSED;
  Image image;
  if (decode_image(bytes, image, messages) < 0) return EXIT_REFUSED;
  if (cell > 0) {
    Image cells;
    if (find_cells(image, cell, cells, messages) < 0) return EXIT_REFUSED;
    image = std::move(cells);
  }
  // Scaling comes before the colour reduction because averaging blends neighbours into new
  // colours, which quantise then brings back down. The side limit is tested later, in
  // picture_puzzle, so a large picture can pass once it is scaled.
  if (width > 0) image = scale_to_width(image, width);
  if (colours > 0) image = quantise(image, colours);
  Puzzle puzzle;
  if (picture_puzzle(image, puzzle, messages) < 0) return EXIT_REFUSED;
  puzzle.title = parsed.has("title") ? parsed.value("title") : default_title(path);

  // The puzzle is written to memory first, so a picture the format cannot hold leaves the output
  // file untouched.
  std::string out;
  const int written = format == Format::xml   ? write_xml(puzzle, out, messages)
                      : format == Format::non ? write_non(puzzle, out, messages)
                                              : write_kerol(puzzle, out, messages);
  if (written < 0) {
    // kerol's format has no empty line inside the picture; the others do.
    if (format == Format::kerol) note(messages, "webpbn XML (--to xml) and .non (--to non) can hold this picture");
    return EXIT_REFUSED;
  }
  if (write_file(parsed.value("output", "-"), out, messages) < 0) return EXIT_REFUSED;
  // The verdict comes after the file is written, so a puzzle with several solutions is still saved
  // and only the exit status and the note tell of it.
  return report_verdict(puzzle, messages);
}

}  // namespace kit
