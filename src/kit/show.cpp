// The show verb: solve a puzzle and draw its picture.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/check.h"
#include "kit/colours.h"
#include "kit/io.h"
#include "kit/kerol_bridge.h"
#include "kit/kerol_timed.h"
#include "kit/render.h"
#include "kit/render_sheet.h"
#include "kit/solver/open_cells.h"
#include "kit/verbs.h"

namespace kit {

namespace {

enum class Picture { text, html, svg, png };

// Seconds a solver may take before show gives up, without --timeout.
constexpr double SHOW_TIME_LIMIT = 60;

// "60 seconds", "0.5 seconds".
std::string seconds_words(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", seconds);
  return std::string(buffer) + (seconds == 1 ? " second" : " seconds");
}

// The colours of the text picture for --color=`when` (auto, always or
// never): auto colours a terminal unless NO_COLOR is set and not empty; an
// explicit always wins over NO_COLOR. The depth follows COLORTERM.
TextColours text_colours(const std::string& when, bool terminal) {
  if (when == "never") return TextColours::none;
  if (when == "auto") {
    const char* no_color = std::getenv("NO_COLOR");
    if (!terminal || (no_color != nullptr && no_color[0] != '\0')) return TextColours::none;
  }
  const char* colorterm = std::getenv("COLORTERM");
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return TextColours::truecolor;
  }
  return TextColours::palette256;
}

constexpr const char* PICTURE_OPTIONS[] = {"--ansi", "--html", "--svg", "--png"};

// An option that only some pictures take.
struct PictureOption {
  const char* name;
  std::vector<Picture> pictures;  // the pictures that take it
  const char* which;              // the same for the message
};

// The most pixels a PNG may have: 16384 x 16384, about a minute of drawing
// and compressing. A 4096 x 4096 puzzle at 100 pixels a cell would be 167
// billion pixels and take hours.
constexpr uint64_t MAX_PNG_PIXELS = uint64_t{1} << 28;

// Whether the PNG of `puzzle` at `cell` pixels a cell is above
// MAX_PNG_PIXELS; if so, says which --cell fits (at least 1 always does:
// MAX_SIDE x MAX_SIDE cells are 16 million pixels).
bool png_too_big(const Puzzle& puzzle, int cell, Messages& messages) {
  const uint64_t cells = static_cast<uint64_t>(puzzle.width) * static_cast<uint64_t>(puzzle.height);
  const uint64_t side = static_cast<uint64_t>(cell);
  if (cells * side * side <= MAX_PNG_PIXELS) return false;
  int fits = 0;
  while (cells * static_cast<uint64_t>(fits + 1) * static_cast<uint64_t>(fits + 1) <= MAX_PNG_PIXELS) ++fits;
  const std::string size = std::to_string(static_cast<uint64_t>(puzzle.width) * side) + " x " +
                           std::to_string(static_cast<uint64_t>(puzzle.height) * side);
  program_message(messages, "show: the PNG would be " + size + " pixels, more than the " +
                                std::to_string(MAX_PNG_PIXELS) + " kerolkit draws; " + "--cell " +
                                std::to_string(fits) + " or less fits");
  return true;
}

}  // namespace

int run_show(const std::vector<std::string>& args, Messages& messages) {
  const std::vector<OptionDef> defs = {
      {"ansi", 0, false},    {"html", 0, false},   {"svg", 0, false},        {"png", 0, false},  {"clues", 0, false},
      {"cell", 0, true},     {"level", 'l', true}, {"kerol-level", 0, true}, {"from", 0, true},  {"index", 0, true},
      {"output", 'o', true}, {"color", 0, true},   {"timeout", 0, true},     {"blank", 0, false}};
  ParsedArgs parsed;
  if (parse_args("show", args, defs, parsed, messages) < 0) return EXIT_REFUSED;
  ReadOptions options;
  if (read_options("show", parsed, options, messages) < 0) return EXIT_REFUSED;
  Picture picture = Picture::text;
  int kinds = 0;
  for (const auto& [name, kind] : {std::pair{"ansi", Picture::text}, std::pair{"html", Picture::html},
                                   std::pair{"svg", Picture::svg}, std::pair{"png", Picture::png}}) {
    if (parsed.has(name)) {
      picture = kind;
      ++kinds;
    }
  }
  if (kinds > 1) {
    program_message(messages, "show: choose one of --ansi, --html, --svg and --png");
    return EXIT_REFUSED;
  }
  // A sheet to solve on paper is a page unless another picture is asked for.
  const bool blank = parsed.has("blank");
  if (blank && kinds == 0) {
    picture = Picture::html;
    kinds = 1;
  }
  // kerol's own solver only when a trial level asks for it.
  const bool with_kerol = parsed.has("level") || parsed.has("kerol-level");
  int level = KEROL_DEFAULT_LEVEL;
  for (const char* name : {"level", "kerol-level"}) {
    if (parsed.has(name) &&
        parse_count("show", name, parsed.value(name), 0, KEROL_DEFAULT_LEVEL, level, messages) < 0) {
      return EXIT_REFUSED;
    }
  }
  // An option the chosen picture does not take is refused, not ignored.
  const PictureOption picture_options[] = {
      {"clues", {Picture::text, Picture::svg, Picture::png}, "--ansi, --svg and --png"},
      {"blank", {Picture::html, Picture::svg, Picture::png}, "--html, --svg and --png"},
      {"color", {Picture::text}, "--ansi"},
      {"cell", {Picture::svg, Picture::png}, "--svg and --png"}};
  for (const PictureOption& option : picture_options) {
    if (!parsed.has(option.name) ||
        std::find(option.pictures.begin(), option.pictures.end(), picture) != option.pictures.end()) {
      continue;
    }
    program_message(messages, std::string("show: --") + option.name + " applies only to " + option.which + ", not to " +
                                  PICTURE_OPTIONS[static_cast<int>(picture)] +
                                  (kinds == 0 ? " (the default picture)" : ""));
    return EXIT_REFUSED;
  }
  // A blank sheet is not solved: options of the solvers do not apply.
  for (const char* name : {"kerol-level", "level", "timeout"}) {
    if (blank && parsed.has(name)) {
      program_message(messages, std::string("show: --") + name + " does not apply to --blank, which solves nothing");
      return EXIT_REFUSED;
    }
  }
  const std::string color = parsed.value("color", "auto");
  if (color != "auto" && color != "always" && color != "never") {
    program_message(messages, "show: --color takes auto, always or never, not '" + color + "'");
    return EXIT_REFUSED;
  }
  int cell = 16;
  if (parsed.has("cell") && parse_count("show", "cell", parsed.value("cell"), 1, 100, cell, messages) < 0) {
    return EXIT_REFUSED;
  }
  double time_limit = SHOW_TIME_LIMIT;
  if (parsed.has("timeout") && parse_seconds("show", parsed.value("timeout"), time_limit, messages) < 0) {
    return EXIT_REFUSED;
  }
  if (one_input("show", parsed, messages) < 0) return EXIT_REFUSED;
  const std::string output = parsed.value("output", "-");
  if (picture == Picture::png && is_terminal_output(output)) {
    program_message(messages, "show: --png writes binary data; give -o FILE or send it into a pipe");
    return EXIT_REFUSED;
  }

  Puzzle puzzle;
  if (load_puzzle(parsed.operands[0], options, puzzle, messages) < 0) return EXIT_REFUSED;
  if (picture == Picture::png && png_too_big(puzzle, cell, messages)) return EXIT_REFUSED;
  // A colour whose name no renderer knows is drawn in a colour of its own,
  // said once per colour.
  const std::vector<int32_t> palette_rgb = display_palette(puzzle);
  for (size_t i = 1; i < puzzle.palette.size(); ++i) {
    const Colour& colour = puzzle.palette[i];
    if (known_rgb(colour) != NO_RGB) continue;
    const std::string label = colour.symbol.empty() ? colour.name : colour.symbol;
    const std::string drawn = rgb_text(palette_rgb[i]);
    warning(messages, 0,
            colour.name.empty()
                ? "colour '" + label + "' has no name; it is drawn as " + drawn
                : "colour '" + label + "' has the unknown name '" + colour.name + "'; it is drawn as " + drawn);
  }
  KerolSolve solved;
  int differing = 0;       // cells where two solutions differ, drawn open
  bool all_open = false;   // they are every such cell, not only where the first two differ
  bool unsettled = false;  // a solution was found, but not whether it is the only one
  if (blank) {
    solved.complete = true;  // a sheet to solve needs no solution
  } else if (with_kerol) {
    const int rc = kerol_solve_within(puzzle, level, time_limit, solved, messages);
    if (rc < 0) return EXIT_REFUSED;
    if (rc > 0) {
      error(messages, 0, "kerol's solver did not finish within " + seconds_words(time_limit));
      return EXIT_UNFINISHED;
    }
  } else {
    SolverPuzzle solver_puzzle;
    if (to_solver_puzzle(puzzle, solver_puzzle, messages) < 0) return EXIT_REFUSED;
    SolveLimits limits;
    limits.timeout_seconds = time_limit;  // a pathological puzzle must not keep show busy for ever
    const SolveResult result = solve_puzzle(solver_puzzle, limits);
    solved.contradiction = result.verdict == Verdict::none;
    solved.complete = !result.grids.empty();
    if (result.verdict == Verdict::timeout) {
      if (!solved.complete) {
        error(messages, 0, "no solution found within " + seconds_words(time_limit));
        return EXIT_UNFINISHED;
      }
      unsettled = true;
    }
    if (solved.complete) solved.cells = palette_cells(result.grids[0]);
    if (result.grids.size() > 1) {
      // Every cell in which some two solutions differ is drawn open; when
      // they are not all found in time, those where the first two differ.
      limits.timeout_seconds = std::max(std::min(1.0, time_limit), time_limit - result.seconds);
      const OpenCells open = find_open_cells(solver_puzzle, result.grids[0], limits, false);
      all_open = open.complete;
      for (size_t i = 0; i < solved.cells.size(); ++i) {
        if (open.complete ? open.open[i] != 0 : result.grids[0][i] != result.grids[1][i]) {
          solved.cells[i] = -1;
          ++differing;
        }
      }
    }
  }
  if (solved.contradiction) {
    error(messages, 0, "the clues contradict each other: the puzzle has no solution");
    return EXIT_UNFINISHED;
  }

  // The clues around the grid: an empty grid to solve on paper, or for SVG
  // and PNG with --clues the picture itself.
  const bool sheet = blank || parsed.has("clues");
  const std::vector<int> drawn = blank ? std::vector<int>{} : solved.cells;
  std::string bytes;
  switch (picture) {
    case Picture::html: {
      PageOptions page;
      if (differing > 0) {
        page.open_note = "marks the " + std::to_string(differing) + " cells where a second solution differs";
      } else if (with_kerol) {
        page.open_note = "marks the cells kerol's solver leaves open at trial level " + std::to_string(level);
      }
      bytes = blank ? render_sheet_html(puzzle, drawn) : render_html(puzzle, solved.cells, page);
      break;
    }
    case Picture::svg:
      bytes = sheet ? render_sheet_svg(puzzle, drawn, cell) : render_svg(puzzle, solved.cells, cell);
      break;
    case Picture::png:
      bytes = sheet ? render_sheet_png(puzzle, drawn, cell) : render_png(puzzle, solved.cells, cell);
      if (bytes.empty()) {
        program_message(messages, "show: the PNG could not be made");
        return EXIT_REFUSED;
      }
      break;
    case Picture::text: {
      TextOptions text;
      text.colours = text_colours(color, is_terminal_output(output));
      text.clues = parsed.has("clues");
      bytes = render_text(puzzle, solved.cells, text);
      break;
    }
  }
  if (write_file(output, bytes, messages) < 0) return EXIT_REFUSED;
  if (unsettled) {
    note(messages, "whether this is the only solution was not settled within " + seconds_words(time_limit));
    return EXIT_UNFINISHED;
  }
  if (differing > 0) {
    note(messages, "the puzzle has more than one solution; this is the first, with the " + std::to_string(differing) +
                       (all_open ? " cells that differ between its solutions drawn as '?'"
                                 : " cells where the second differs drawn as '?'"));
    return EXIT_UNFINISHED;
  }
  if (!solved.complete) {
    int open = 0;
    for (int c : solved.cells) open += c < 0 ? 1 : 0;
    note(messages, std::to_string(open) + " of " + std::to_string(solved.cells.size()) +
                       " cells stay open after trial level " + std::to_string(level) + "; they are drawn as '?'");
    return EXIT_UNFINISHED;
  }
  return EXIT_DONE;
}

}  // namespace kit
