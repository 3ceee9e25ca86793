// kerolkit make: pictures of the project's own puzzles, drawn at one pixel a
// cell and as screenshots with and without grid lines, give back the
// puzzle's clues; scaling and quantisation keep what they must.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "kit/check.h"
#include "kit/colours.h"
#include "kit/formats.h"
#include "kit/make.h"
#include "kit_support.h"

using namespace kit;

namespace {

using kit::Image;
using kit::Pixel;

// The clues of a puzzle with each run's colour given by its RGB, so that two
// puzzles with their palettes in different orders compare.
std::string rgb_clues(const kit::Puzzle& puzzle) {
  // Rows come first, then columns, with a newline after each group. The "|" ends every line, even
  // one without runs, so an empty line still shows and runs cannot drift from one line to the next
  // unnoticed.
  std::string text;
  for (const auto* lines : {&puzzle.rows, &puzzle.columns}) {
    for (const kit::Line& line : *lines) {
      for (const kit::Run& run : line) {
        text += kit::rgb_text(kit::display_rgb(puzzle, run.color)) + "x" + std::to_string(run.length) + " ";
      }
      text += "|";
    }
    text += "\n";
  }
  return text;
}

// A solution of each example puzzle, with the puzzle.
std::vector<kit::Puzzle> solved_examples() {
  // Puts a solution into each example that can be read and solved, so that draw() has cells to
  // paint. Files that fail at any step are skipped without a word, and the first test's minimum of
  // five puzzles notices when too many drop out.
  std::vector<kit::Puzzle> out;
  const std::string dir = std::string(KEROL_SOURCE_DIR) + "/examples/";
  // Every name ends in the empty suffix, so the whole folder is tried and load_puzzle decides what
  // counts as a puzzle.
  for (const std::string& name : kit_test::files_with_suffix(dir, "")) {
    const std::string path = dir + name;
    kit::Puzzle puzzle;
    kit::Messages messages;
    if (kit::load_puzzle(path, kit::ReadOptions{}, puzzle, messages) < 0) continue;
    SolverPuzzle solver_puzzle;
    if (kit::to_solver_puzzle(puzzle, solver_puzzle, messages) < 0) continue;
    SolveLimits limits;
    // One solution is enough even where a puzzle has several: any of them satisfies the clues, so
    // a picture of it must give the same clues back.
    limits.max_solutions = 1;
    limits.keep_solutions = 1;
    const SolveResult result = solve_puzzle(solver_puzzle, limits);
    if (result.grids.empty()) continue;
    puzzle.solution = kit::palette_cells(result.grids[0]);
    // The path replaces the puzzle's own title so that a failing trace names the example file.
    puzzle.title = path;
    out.push_back(puzzle);
  }
  return out;
}

// The colour of one cell as an opaque 0xAARRGGBB pixel. The background is drawn white whatever
// colour the palette gives it. The puzzle's solution must be filled in, one entry a cell, row by
// row.
Pixel cell_pixel(const kit::Puzzle& puzzle, int x, int y) {
  const int colour = puzzle.solution[static_cast<size_t>(y * puzzle.width + x)];
  return colour == kit::BACKGROUND ? 0xffffffffu : kit::OPAQUE | static_cast<Pixel>(kit::display_rgb(puzzle, colour));
}

// The solution drawn `cell` pixels a cell, with grid lines `line` pixels
// wide in `line_rgb` between the cells and around them (`border`).
Image draw(const kit::Puzzle& puzzle, int cell, int line, Pixel line_rgb, bool border) {
  Image image;
  const int outer = border ? line : 0;
  // There is one line fewer than there are cells, plus the two outer ones with a border. Five
  // cells of 5 pixels with 1-pixel lines and a border take 2 + 25 + 4 = 31 pixels.
  image.width = 2 * outer + puzzle.width * cell + (puzzle.width - 1) * line;
  image.height = 2 * outer + puzzle.height * cell + (puzzle.height - 1) * line;
  // The whole picture starts in the line colour and the cells are painted over it, so the lines
  // are what is left uncovered. With `line` at 0 every pixel is painted over and line_rgb never
  // shows.
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, line_rgb);
  for (int y = 0; y < puzzle.height; ++y) {
    for (int x = 0; x < puzzle.width; ++x) {
      for (int dy = 0; dy < cell; ++dy) {
        for (int dx = 0; dx < cell; ++dx) {
          // Cells repeat every cell + line pixels. With 5-pixel cells, 1-pixel lines and a border,
          // cell 2 starts at pixel 1 + 2 * 6 = 13.
          const int px = outer + x * (cell + line) + dx, py = outer + y * (cell + line) + dy;
          image.pixels[static_cast<size_t>(py) * image.width + px] = cell_pixel(puzzle, x, y);
        }
      }
    }
  }
  return image;
}

TEST(KitMake, PicturesOfThePuzzlesGiveBackTheirClues) {
  const std::vector<kit::Puzzle> puzzles = solved_examples();
  ASSERT_GE(puzzles.size(), 5u);
  struct Layout {
    int cell, line;
    Pixel line_rgb;
    bool border;
  };
  // The first layout is one pixel a cell and the second has larger cells that touch. The others
  // have lines of 1 to 3 pixels, and the fourth lacks the border, so its first cell starts at
  // pixel 0.
  const std::vector<Layout> layouts = {{1, 0, 0, false},          {3, 0, 0, false},
                                       {5, 1, 0xff808080u, true}, {6, 1, 0xff000000u, false},
                                       {8, 2, 0xffc0c0c0u, true}, {7, 3, 0xff000000u, true}};
  for (const kit::Puzzle& puzzle : puzzles) {
    for (const Layout& layout : layouts) {
      SCOPED_TRACE(puzzle.title + " at " + std::to_string(layout.cell) + " pixels, lines " +
                   std::to_string(layout.line));
      const Image image = draw(puzzle, layout.cell, layout.line, layout.line_rgb, layout.border);
      kit::Messages messages;
      // At one pixel a cell the picture already is the grid of cells and goes to picture_puzzle as
      // it stands.
      Image cells = image;
      if (layout.cell > 1) {
        // find_cells is told the cell size only; the width, colour and border of the lines it has
        // to work out from the pixels.
        ASSERT_EQ(kit::find_cells(image, layout.cell, cells, messages), 0) << messages.text;
      }
      kit::Puzzle made;
      ASSERT_EQ(kit::picture_puzzle(cells, made, messages), 0) << messages.text;
      ASSERT_EQ(made.width, puzzle.width);
      ASSERT_EQ(made.height, puzzle.height);
      EXPECT_EQ(rgb_clues(made), rgb_clues(puzzle));
    }
  }
}

// A picture twice as large in each direction scales back exactly.
TEST(KitMake, AreaAverageUndoesAnEnlargement) {
  const std::vector<kit::Puzzle> puzzles = solved_examples();
  const kit::Puzzle& puzzle = puzzles.front();
  const Image doubled = draw(puzzle, 2, 0, 0, false);
  // Only the width is passed, so the height has to follow from the proportions. Each new pixel
  // covers a 2 by 2 block of a single colour, whose average is that colour exactly, hence the
  // comparison without tolerance.
  const Image back = kit::scale_to_width(doubled, puzzle.width);
  ASSERT_EQ(back.height, puzzle.height);
  for (int y = 0; y < puzzle.height; ++y) {
    for (int x = 0; x < puzzle.width; ++x) EXPECT_EQ(back.at(x, y), cell_pixel(puzzle, x, y)) << x << "," << y;
  }
  // A block of two colours averages to their mean; a mostly transparent one
  // is transparent.
  Image mixed;
  mixed.width = 2;
  mixed.height = 2;
  mixed.pixels = {0xff000000u, 0xffffffffu, 0xff000000u, 0xffffffffu};
  // Two black and two white pixels average (0 + 255 + 0 + 255) / 4 = 127.5 in each channel, which
  // is expected to round up to 128, or 0x80.
  EXPECT_EQ(kit::scale_to_width(mixed, 1).pixels[0], 0xff808080u);
  // Just one pixel in four is opaque here, so the block must come out transparent and not as a
  // dark colour.
  mixed.pixels = {0x00000000u, 0x00000000u, 0x00000000u, 0xff000000u};
  EXPECT_TRUE(kit::is_transparent(kit::scale_to_width(mixed, 1).pixels[0]));
}

// A gradient in many colours: at most K colours stay besides white, the
// same ones every time, each pixel's new colour near its old one, and a
// picture already in K clear colours keeps them apart.
TEST(KitMake, QuantisationIsDeterministicAndKeepsClearColoursApart) {
  Image gradient;
  gradient.width = 64;
  gradient.height = 48;
  for (int y = 0; y < gradient.height; ++y) {
    for (int x = 0; x < gradient.width; ++x) {
      // The channels reach at most 252, 235 and 110, so none spills into its neighbour. Red and
      // green together identify the pixel, which makes all 64 * 48 = 3072 colours different.
      gradient.pixels.push_back(kit::OPAQUE | static_cast<Pixel>(x * 4) << 16 | static_cast<Pixel>(y * 5) << 8 |
                                static_cast<Pixel>((x + y) % 256));
    }
  }
  for (int k : {1, 3, 8}) {
    const Image once = kit::quantise(gradient, k);
    const Image again = kit::quantise(gradient, k);
    EXPECT_EQ(once.pixels, again.pixels) << k;
    std::set<Pixel> colours(once.pixels.begin(), once.pixels.end());
    // White is not counted against k. At least one other colour must remain, so turning the whole
    // picture white would fail.
    colours.erase(0xffffffffu);
    EXPECT_LE(colours.size(), static_cast<size_t>(k));
    EXPECT_GE(colours.size(), 1u);
  }
  Image clear;
  clear.width = 4;
  clear.height = 3;
  const std::vector<Pixel> four = {0xffff0000u, 0xff0000ffu, 0xff000000u, 0xff00ff00u};
  // Cells 4 and 9 are white and the rest cycle through the four colours, so each of the five
  // colours occurs at least twice and the mapping below has repeats to compare.
  for (int i = 0; i < 12; ++i) clear.pixels.push_back(i % 5 == 4 ? 0xffffffffu : four[static_cast<size_t>(i % 4)]);
  const Image kept = kit::quantise(clear, 4);
  std::map<Pixel, Pixel> mapping;
  for (size_t i = 0; i < clear.pixels.size(); ++i) {
    // emplace keeps the entry already there, so `at` holds the result of the first pixel with this
    // colour, and every later pixel of the same colour must match it.
    auto [at, fresh] = mapping.emplace(clear.pixels[i], kept.pixels[i]);
    EXPECT_EQ(at->second, kept.pixels[i]);
  }
  std::set<Pixel> images;
  for (const auto& [from, to] : mapping) {
    images.insert(to);
    for (int shift : {0, 8, 16}) {
      // Each channel may move by one step at most, which leaves room for rounding but not for
      // blending with another colour.
      EXPECT_LE(std::abs(static_cast<int>(from >> shift & 0xff) - static_cast<int>(to >> shift & 0xff)), 1);
    }
  }
  // Equal counts mean that no two source colours, white included, ended up as the same colour.
  EXPECT_EQ(images.size(), mapping.size());
}

// Encodes the picture as a PNG file in memory, alpha included, through libpng's simplified
// interface.
std::string png_bytes(const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  // On a little-endian machine a 0xAARRGGBB pixel lies in memory as blue, green, red, alpha, so
  // the pixels can be passed without conversion.
  png.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  // With no buffer given, this call only computes the size needed. The second call writes the data
  // and sets `size` to the bytes used, to which the string is then cut.
  png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr);
  std::string bytes(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr));
  bytes.resize(size);
  return bytes;
}

// Encodes the picture as a JPEG file in memory. The alpha channel is dropped, since JPEG has none.
std::string jpeg_bytes(const Image& image) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error handler has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer, libjpeg allocates the memory itself and may move it as the data
  // grows. `buffer` and `size` are final only after jpeg_finish_compress, and freeing the buffer
  // is left to the caller.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set before. They also reset the quality, so
  // that is set after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(image.width) * 3);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Pixel p = image.at(x, y);
      row[3 * x] = static_cast<unsigned char>(p >> 16);
      row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(p);
    }
    JSAMPROW at = row.data();
    jpeg_write_scanlines(&info, &at, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// Writes binary netpbm: a text header, then three bytes a pixel. The comment line in the header
// makes the reader show that it skips one.
std::string ppm_bytes(const Image& image) {
  std::string bytes =
      "P6\n# drawn by the test\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  for (Pixel p : image.pixels) {
    bytes += static_cast<char>(p >> 16);
    bytes += static_cast<char>(p >> 8);
    bytes += static_cast<char>(p);
  }
  return bytes;
}

// The whole verb on files: PNG with grid lines, netpbm, JPEG (whose noise
// --colours removes) and a text grid all give the puzzle, in each format.
TEST(KitMake, TheVerbReadsEveryPictureFormat) {
  std::vector<kit::Puzzle> puzzles = solved_examples();
  // Points into `puzzles`, which therefore must not change or go away while the cases run.
  const kit::Puzzle* two_colour = nullptr;
  for (const kit::Puzzle& p : puzzles) {
    // Two palette entries are the background and one colour. That suits both the text grid, which
    // has a single mark, and the JPEG case, which keeps one colour.
    if (p.palette.size() == 2 && two_colour == nullptr) two_colour = &p;
  }
  ASSERT_NE(two_colour, nullptr);
  const std::string dir = kit_test::scratch_dir();
  struct Case {
    std::string name, bytes;
    std::vector<std::string> options;
  };
  std::string text_grid;
  for (int y = 0; y < two_colour->height; ++y) {
    for (int x = 0; x < two_colour->width; ++x)
      text_grid += two_colour->solution[y * two_colour->width + x] ? '#' : ' ';
    text_grid += "\n";
  }
  // The JPEG cells are 8 pixels wide, matching the 8 by 8 blocks in which JPEG codes brightness.
  // The text case ends with an extra empty line, which must not count as a row.
  const std::vector<Case> cases = {
      {"grid.png", png_bytes(draw(*two_colour, 6, 1, 0xff707070u, true)), {"--cell", "6"}},
      {"plain.ppm", ppm_bytes(draw(*two_colour, 1, 0, 0, false)), {}},
      {"photo.jpg", jpeg_bytes(draw(*two_colour, 8, 0, 0, false)), {"--cell", "8", "--colours", "1"}},
      {"answer.txt", text_grid + "\n", {}},
  };
  for (const Case& c : cases) {
    for (const char* to : {"kerol", "xml", "non"}) {
      SCOPED_TRACE(c.name + " to " + to);
      kit_test::write_text(dir + "/" + c.name, c.bytes);
      // Every case writes to the same name without a suffix, so load_puzzle has to recognise
      // kerol, xml and non by their contents.
      std::vector<std::string> args = {"make", "--to", to, "-o", dir + "/made"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back(dir + "/" + c.name);
      const kit_test::RunResult run = kit_test::run_kerolkit(args);
      EXPECT_NE(run.err.find("note: "), std::string::npos) << run.err;
      kit::Puzzle made;
      kit::Messages messages;
      ASSERT_EQ(kit::load_puzzle(dir + "/made", kit::ReadOptions{}, made, messages), 0) << messages.text << run.err;
      kit::Puzzle expected = *two_colour;
      EXPECT_EQ(kit_test::clue_text(made), kit_test::clue_text(expected));
    }
  }
  // A failed ASSERT leaves the test before this point, so the directory then stays on disk.
  std::filesystem::remove_all(dir);
}

// The verdict on standard error: a picture whose clues two pictures share
// (its corners swapped in pairs) is written, and the four corners are the
// cells in which they differ.
TEST(KitMake, VerdictCountsTheUndeterminedCells) {
  const std::string dir = kit_test::scratch_dir();
  // The other solution is ".##", "#.#", "##.": its rows and columns also read 2, 1 1, 2.
  kit_test::write_text(dir + "/corners.txt", "##.\n#.#\n.##\n");
  // The clue 3 fills the middle row and the middle column, which already meets every clue of 1, so
  // the corners are blank without any guess.
  kit_test::write_text(dir + "/cross.txt", ".#.\n###\n.#.\n");
  const kit_test::RunResult corners = kit_test::run_kerolkit({"make", dir + "/corners.txt"});
  // Status 1 reports several solutions, yet the puzzle is still written. Without --title the title
  // is the file's name less its ending, and without --to the output is in kerol's format.
  EXPECT_EQ(corners.status, 1);
  EXPECT_EQ(corners.out, "# title: corners\n2\n1 1\n2\n:\n2\n1 1\n2\n/\n");
  EXPECT_EQ(corners.err, "kerolkit: " + dir +
                             "/corners.txt: note: multiple: 4 of 9 cells are undetermined ('kerolkit check --open' "
                             "lists them)\n");
  const kit_test::RunResult cross = kit_test::run_kerolkit({"make", dir + "/cross.txt"});
  EXPECT_EQ(cross.status, 0);
  EXPECT_EQ(cross.err, "kerolkit: " + dir + "/cross.txt: note: line: one solution, found by line logic alone\n");
  std::filesystem::remove_all(dir);
}

TEST(KitMake, RefusalsNameTheOptionThatHelps) {
  const std::string dir = kit_test::scratch_dir();
  Image many;
  many.width = 60;
  many.height = 1;
  // The green values run 1, 5, 9 up to 237, which gives 60 different colours, none of them pure
  // black.
  for (int x = 0; x < 60; ++x) many.pixels.push_back(kit::OPAQUE | static_cast<Pixel>(x * 4 + 1) << 8);
  kit_test::write_text(dir + "/many.png", png_bytes(many));
  Image wide;
  wide.width = 301;
  wide.height = 2;
  wide.pixels.assign(602, kit::OPAQUE);
  kit_test::write_text(dir + "/wide.png", png_bytes(wide));
  kit_test::write_text(dir + "/bad.txt", "#.x!\n");
  // The last case uses a picture that is also too wide, yet expects the message about --to, so the
  // bad option has to be reported first.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"make", dir + "/many.png"}, "--colours"},
      {{"make", dir + "/wide.png"}, "--width"},
      {{"make", "--cell", "7", dir + "/many.png"}, "no grid of 7-pixel cells"},
      {{"make", dir + "/bad.txt"}, "not '!'"},
      {{"make", "--to", "svg", dir + "/wide.png"}, "--to takes"},
  };
  for (const auto& [args, message] : cases) {
    const kit_test::RunResult run = kit_test::run_kerolkit(args);
    // Status 2 marks a refusal, apart from the 1 for several solutions, and nothing may have
    // reached standard output by then.
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Scaled and reduced, the same pictures make puzzles.
  EXPECT_EQ(kit_test::run_kerolkit({"make", "--colours", "4", dir + "/many.png"}).status == 2, false);
  // Scaling 301 by 2 pixels to width 100 makes the height about 0.66, and a puzzle with at least
  // one row must still come out. Status 0 or 1 depends on the verdict, so only 2 is ruled out.
  EXPECT_NE(kit_test::run_kerolkit({"make", "--width", "100", "--to", "xml", dir + "/wide.png"}).status, 2);
  std::filesystem::remove_all(dir);
}

// The README's round trip for authors, with what it prints.
TEST(KitMake, ReadmeRoundTrip) {
  const std::string dir = kit_test::scratch_dir();
  const std::string picture = std::string(KEROL_SOURCE_DIR) + "/examples/cup.pbm";
  const kit_test::RunResult made =
      kit_test::run_kerolkit({"make", "--title", "Cup of tea", "-o", dir + "/cup.txt", picture});
  EXPECT_EQ(made.status, 0);
  EXPECT_EQ(made.err, "kerolkit: " + picture + ": note: unique: one solution, but line logic alone does not find it\n");
  const kit_test::RunResult checked = kit_test::run_kerolkit({"check", "--rate", "--open", dir + "/cup.txt"});
  EXPECT_EQ(checked.status, 0);
  // The rating has to agree with the note from make: one solution, no search nodes, and a single
  // probe where line logic stops.
  EXPECT_NE(checked.out.find("\tunique\tsolutions=1 nodes=0 "), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find(" difficulty=probe-1 steps=line:48,probe-1:1,probe-2:0,search:0\n"), std::string::npos)
      << checked.out;
  const kit_test::RunResult explained = kit_test::run_kerolkit({"explain", dir + "/cup.txt"});
  EXPECT_EQ(explained.status, 0);
  // rfind with position 0 can match only at the very start, so this tests how the output begins.
  EXPECT_EQ(explained.out.rfind("1. row 7: the 1st 1 can only lie in cell 1, so cell 1 is black; no clue can reach "
                                "cell 2, ",
                                0),
            0u)
      << explained.out;
  // Cells are given as (column, row) counted from 0 while rows are named from 1, so cell (2, 11)
  // lies in row 12.
  EXPECT_NE(explained.out.find("\n42. if cell (2, 11) were blank, row 12 would have no room for its clues: so it is "
                               "not blank; it is black\n"),
            std::string::npos)
      << explained.out;
  EXPECT_EQ(kit_test::run_kerolkit({"show", "--blank", "-o", dir + "/cup.html", dir + "/cup.txt"}).status, 0);
  const kit_test::RunResult xml =
      kit_test::run_kerolkit({"make", "--to", "xml", "--title", "Cup of tea", "-o", dir + "/cup.xml", picture});
  EXPECT_EQ(xml.status, 0);
  const std::string upload = kit_test::read_text(dir + "/cup.xml");
  EXPECT_NE(upload.find("<title>Cup of tea</title>"), std::string::npos);
  // The XML output carries the picture itself as the goal solution, besides the clues.
  EXPECT_NE(upload.find("<solution type=\"goal\">"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
