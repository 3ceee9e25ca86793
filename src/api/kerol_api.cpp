// kerol's public API on top of kerolkit's model, readers, writers and
// renderers, kerolkit's complete solver and kerol's own solve.
#include "kerol/kerol.h"

#include <utility>

#include "kit/check.h"
#include "kit/formats.h"
#include "kit/kerol_bridge.h"
#include "kit/messages.h"
#include "kit/model.h"
#include "kit/render.h"
#include "kit/solver/solver.h"

namespace kerol {

// Reading, solving, checking, drawing and writing all go through the record below, which pairs a
// kit::Puzzle with the text its reader left. The readers fill a local kit::Puzzle and hand it to
// made, which puts it behind a shared pointer to const; the other calls only read it through
// data(). Calls that can collect messages make their own kit::Messages, and a negative return code
// becomes an Error carrying that text. Results are copied or moved into the public types, so no
// kit type reaches the caller.
struct Puzzle::Data {
  kit::Puzzle puzzle;
  std::string warnings;
};

namespace {

kit::Format kit_format(Format format) {
  switch (format) {
    case Format::detect: return kit::Format::unknown;
    case Format::kerol: return kit::Format::kerol;
    case Format::xml: return kit::Format::xml;
    case Format::non: return kit::Format::non;
    case Format::g: return kit::Format::g;
    case Format::mk: return kit::Format::mk;
  }
  // Reached only by a value outside the enumeration; without a default case the compiler can warn
  // when a new format is not handled above.
  return kit::Format::unknown;
}

// The callers evaluate this as an argument, so an index below 1 throws before any input is read.
// Only the lower bound is tested here.
kit::ReadOptions read_options(Format format, int index) {
  if (index < 1) throw Error("kerol: the puzzle index counts from 1");
  kit::ReadOptions options;
  options.from = kit_format(format);
  options.index = index;
  return options;
}

// Called only after a read succeeded, so the message text kept here is warnings, not the reason
// for a failure.
Puzzle made(kit::Puzzle puzzle, const kit::Messages& messages) {
  auto data = std::make_shared<Puzzle::Data>();
  data->puzzle = std::move(puzzle);
  data->warnings = messages.text;
  return Puzzle(std::move(data));
}

Verdict verdict_of(kit::Verdict verdict) {
  switch (verdict) {
    case kit::Verdict::line: return Verdict::line;
    case kit::Verdict::unique: return Verdict::unique;
    case kit::Verdict::multiple: return Verdict::multiple;
    case kit::Verdict::none: return Verdict::none;
    case kit::Verdict::timeout: return Verdict::timeout;
  }
  // An unknown value falls back to the undecided verdict, which claims nothing about the
  // solutions.
  return Verdict::timeout;
}

// The cells of `puzzle`'s size, each -1 or a palette index.
void check_cells(const kit::Puzzle& puzzle, const Cells& cells) {
  // Both factors are widened first, so the product is not computed in int. A 3 x 2 puzzle takes
  // exactly 6 cells.
  if (cells.size() != static_cast<size_t>(puzzle.width) * static_cast<size_t>(puzzle.height)) {
    throw Error("kerol: the cells are not width x height of the puzzle");
  }
  for (const int cell : cells) {
    // The size is cast to int to keep the comparison signed: against an unsigned size, -1 would
    // become huge and open cells would be refused. With 3 palette entries, -1 to 2 pass.
    if (cell < -1 || cell >= static_cast<int>(puzzle.palette.size())) {
      throw Error("kerol: a cell is no palette index of the puzzle");
    }
  }
}

}  // namespace

// The pointer must not be null, as the accessors dereference it directly.
Puzzle::Puzzle(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

int Puzzle::width() const { return data_->puzzle.width; }
int Puzzle::height() const { return data_->puzzle.height; }
std::string Puzzle::title() const { return data_->puzzle.title; }
std::string Puzzle::author() const { return data_->puzzle.author; }
std::string Puzzle::warnings() const { return data_->warnings; }

// Order is kept, so a position in the returned vector is the index that runs and cells use.
std::vector<Colour> Puzzle::palette() const {
  std::vector<Colour> palette;
  for (const kit::Colour& c : data_->puzzle.palette) palette.push_back(Colour{c.name, c.symbol, c.rgb});
  return palette;
}

namespace {

// A line without runs still gets its own empty entry, so positions in the result match the row or
// column numbers.
std::vector<std::vector<Run>> runs_of(const std::vector<kit::Line>& lines) {
  std::vector<std::vector<Run>> out;
  out.reserve(lines.size());
  for (const kit::Line& line : lines) {
    std::vector<Run>& runs = out.emplace_back();
    for (const kit::Run& run : line) runs.push_back(Run{run.color, run.length});
  }
  return out;
}

}  // namespace

std::vector<std::vector<Run>> Puzzle::rows() const { return runs_of(data_->puzzle.rows); }
std::vector<std::vector<Run>> Puzzle::columns() const { return runs_of(data_->puzzle.columns); }

const char* version() { return KEROL_VERSION_STRING; }

Puzzle read_file(const std::string& path, Format format, int index) {
  kit::Messages messages;
  messages.input_name = path;
  kit::Puzzle puzzle;
  // Only a negative result is a failure; otherwise whatever the messages hold travels on with the
  // puzzle as warnings.
  if (kit::load_puzzle(path, read_options(format, index), puzzle, messages) < 0) throw Error(messages.text);
  return made(std::move(puzzle), messages);
}

Puzzle read_bytes(std::string_view bytes, Format format, const std::string& name, int index) {
  kit::Messages messages;
  messages.input_name = name;
  kit::Puzzle puzzle;
  // The view is copied into a string of its own, so the caller's bytes need not end in a null
  // character.
  if (kit::read_puzzle_bytes(name, std::string(bytes), read_options(format, index), puzzle, messages) < 0) {
    throw Error(messages.text);
  }
  return made(std::move(puzzle), messages);
}

KerolSolution solve(const Puzzle& puzzle, int level) {
  // The message spells out the upper limit, so it has to change together with the constant.
  if (level < 0 || level > kit::KEROL_DEFAULT_LEVEL) throw Error("kerol: the level is 0 to 9");
  kit::Messages messages;
  messages.input_name = "puzzle";
  kit::KerolSolve solved;
  if (kit::kerol_solve(puzzle.data().puzzle, level, solved, messages) < 0) throw Error(messages.text);
  KerolSolution solution;
  solution.cells = std::move(solved.cells);
  solution.complete = solved.complete;
  // Clues that contradict each other are reported through this flag, while the throw above is for
  // a negative return code.
  solution.contradiction = solved.contradiction;
  return solution;
}

// The names are string literals, so the pointer stays valid and must not be freed.
const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::line: return "line";
    case Verdict::unique: return "unique";
    case Verdict::multiple: return "multiple";
    case Verdict::none: return "none";
    case Verdict::timeout: return "timeout";
  }
  return "timeout";
}

CheckResult check(const Puzzle& puzzle, const CheckOptions& options) {
  if (options.max_solutions < 0 || options.keep_solutions < 0) {
    throw Error("kerol: counts of solutions are not negative");
  }
  kit::Messages messages;
  messages.input_name = "puzzle";
  kit::SolverPuzzle solver_puzzle;
  if (kit::to_solver_puzzle(puzzle.data().puzzle, solver_puzzle, messages) < 0) throw Error(messages.text);
  kit::SolveLimits limits;
  limits.max_solutions = options.max_solutions;
  limits.keep_solutions = options.keep_solutions;
  limits.timeout_seconds = options.timeout_seconds;
  const kit::SolveResult solved = kit::solve_puzzle(solver_puzzle, limits);
  CheckResult result;
  result.verdict = verdict_of(solved.verdict);
  result.solutions = solved.solutions;
  result.complete = solved.complete;
  // Each solver grid is turned into palette indices, the form render accepts.
  for (const auto& grid : solved.grids) result.grids.push_back(kit::palette_cells(grid));
  return result;
}

std::string render(const Puzzle& puzzle, const Cells& cells, Picture picture, const RenderOptions& options) {
  const kit::Puzzle& p = puzzle.data().puzzle;
  // Checked before any renderer runs, so they get one valid palette index or -1 for each cell.
  check_cells(p, cells);
  // The text and HTML renderings do not take cell_pixels, so its value is not tested for them.
  if ((picture == Picture::svg || picture == Picture::png) && (options.cell_pixels < 1 || options.cell_pixels > 256)) {
    throw Error("kerol: cell_pixels is 1 to 256");
  }
  switch (picture) {
    case Picture::text: {
      kit::TextOptions text;
      text.colours = options.terminal_colours ? kit::TextColours::truecolor : kit::TextColours::none;
      text.clues = options.clues;
      return kit::render_text(p, cells, text);
    }
    case Picture::html: return kit::render_html(p, cells);
    case Picture::svg: return kit::render_svg(p, cells, options.cell_pixels);
    case Picture::png: {
      std::string png = kit::render_png(p, cells, options.cell_pixels);
      // An empty string is how the PNG renderer's failure shows here.
      if (png.empty()) throw Error("kerol: the PNG could not be made");
      return png;
    }
  }
  throw Error("kerol: no such picture");
}

std::string write(const Puzzle& puzzle, Format format) {
  const kit::Puzzle& p = puzzle.data().puzzle;
  kit::Messages messages;
  messages.input_name = "puzzle";
  std::string out;
  // Starts as a failure, so a value that matches no case ends in the throw below instead of
  // returning an empty file.
  int rc = -1;
  switch (format) {
    case Format::kerol: rc = kit::write_kerol(p, out, messages); break;
    case Format::xml: rc = kit::write_xml(p, out, messages); break;
    case Format::non: rc = kit::write_non(p, out, messages); break;
    case Format::g: rc = kit::write_g(p, out, messages); break;
    case Format::mk: rc = kit::write_mk(p, out, messages); break;
    // There is no content to detect a format from when writing, so the caller must name one.
    case Format::detect: throw Error("kerol: write needs a format");
  }
  if (rc < 0) throw Error(messages.text);
  return out;
}

}  // namespace kerol
