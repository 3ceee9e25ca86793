/*
 * Converts between a solution grid and its clues, and checks that a puzzle agrees with itself.
 * Scanning the grid gives runs, and both solution checks rest on that: they derive clues from the
 * stored grid in a scratch puzzle and compare them with the given ones. One check drops a grid
 * that disagrees and warns, the other refuses the whole puzzle. Palette entries are referred to by
 * index throughout, so removing one means renumbering the clues and the solution together.
 */
#include "kit/model.h"

#include "kit/messages.h"
#include "kit/text_util.h"

namespace kit {

namespace {

// The runs of `count` cells read through `cell_at(i)`.
template <typename CellAt>
Line runs_of(int count, CellAt cell_at) {
  // Each pass takes one stretch of equal cells, i at its start and j just past its end. Background
  // stretches are skipped, so the cells 1 1 0 2 give a run of colour 1, length 2, then one of
  // colour 2, length 1.
  Line line;
  for (int i = 0; i < count;) {
    const int color = cell_at(i);
    int j = i + 1;
    while (j < count && cell_at(j) == color) ++j;
    if (color != BACKGROUND) line.push_back(Run{color, j - i});
    i = j;
  }
  return line;
}

}  // namespace

int find_colour(const Puzzle& puzzle, const std::string& name) {
  // A separate exact pass lets a later exact match win over an earlier one differing in case: with
  // "Red" before "red", looking up "red" gives the second.
  for (size_t i = 0; i < puzzle.palette.size(); ++i) {
    if (puzzle.palette[i].name == name) return static_cast<int>(i);
  }
  for (size_t i = 0; i < puzzle.palette.size(); ++i) {
    if (equal_ignoring_case(puzzle.palette[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

int64_t minimum_length(const Line& line) {
  int64_t total = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    total += line[i].length;
    // Runs of different colours may touch, so only equal neighbours cost a blank: lengths 3 and 2
    // need 6 cells in one colour, 5 in two.
    if (i > 0 && line[i - 1].color == line[i].color) ++total;
  }
  return total;
}

// Replaces the existing clues. The solution must already hold width * height entries, since the
// size is not checked here; the callers in this file that check a solution test it first.
void derive_clues(Puzzle& puzzle) {
  const int width = puzzle.width;
  const int height = puzzle.height;
  const std::vector<int>& grid = puzzle.solution;
  puzzle.rows.clear();
  puzzle.columns.clear();
  for (int y = 0; y < height; ++y) {
    puzzle.rows.push_back(runs_of(width, [&](int x) { return grid[static_cast<size_t>(x + y * width)]; }));
  }
  for (int x = 0; x < width; ++x) {
    puzzle.columns.push_back(runs_of(height, [&](int y) { return grid[static_cast<size_t>(x + y * width)]; }));
  }
}

void drop_unused_colours(Puzzle& puzzle) {
  // Here -1 means unused. Used entries are first marked 0, then given their new index: if only
  // colours 1 and 3 of a four-entry palette occur, the result is 0, 1, -1, 2 and colour 3 becomes
  // 2.
  std::vector<int> index_of(puzzle.palette.size(), -1);
  // Clues never mention the background, so it has to be marked by hand to survive at index 0.
  index_of[BACKGROUND] = BACKGROUND;
  for (const auto* lines : {&puzzle.rows, &puzzle.columns}) {
    for (const Line& line : *lines) {
      for (const Run& run : line) index_of[static_cast<size_t>(run.color)] = 0;
    }
  }
  std::vector<Colour> kept;
  for (size_t i = 0; i < puzzle.palette.size(); ++i) {
    if (index_of[i] < 0) continue;
    index_of[i] = static_cast<int>(kept.size());
    kept.push_back(std::move(puzzle.palette[i]));
  }
  // With nothing dropped each index maps to itself and renumbering can be skipped, but the palette
  // still has to be put back because the loop moved its entries out.
  if (kept.size() == puzzle.palette.size()) {
    puzzle.palette = std::move(kept);
    return;
  }
  puzzle.palette = std::move(kept);
  for (auto* lines : {&puzzle.rows, &puzzle.columns}) {
    for (Line& line : *lines) {
      for (Run& run : line) run.color = index_of[static_cast<size_t>(run.color)];
    }
  }
  // A solution agrees with the clues, so it holds used colours only.
  for (int& cell : puzzle.solution) cell = cell >= 0 ? index_of[static_cast<size_t>(cell)] : cell;
}

void LineFit::add(Line& line, const Run& run) {
  // Counted before the line changes, because back() must still be the previous run.
  need += run.length + (!line.empty() && line.back().color == run.color ? 1 : 0);
  if (fits()) {
    line.push_back(run);
    return;
  }
  // The single run left here is a placeholder for its colour, not a clue. As need only grows with
  // further runs, the line never fits again: with 5 cells, runs of 3 and 2 in one colour need 6
  // and end up here.
  line.clear();
  line.push_back(Run{run.color, 1});
}

std::string LineFit::refusal(const std::string& name) const {
  return name + ": its clues need " + std::to_string(need) + " cells, " +
         (length_known ? "it has " + std::to_string(cells) : "more than the " + std::to_string(cells) + " of any line");
}

std::string line_name(bool is_row, int index) { return (is_row ? "row " : "column ") + std::to_string(index + 1); }

namespace {

int check_lines(const Puzzle& puzzle, const std::vector<Line>& lines, bool is_row, Messages& messages) {
  const int length = is_row ? puzzle.width : puzzle.height;
  const int palette_size = static_cast<int>(puzzle.palette.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    for (const Run& run : lines[i]) {
      if (run.color <= BACKGROUND || run.color >= palette_size) {
        return error(messages, 0, line_name(is_row, static_cast<int>(i)) + " has a run of an unknown colour");
      }
      if (run.length < 1) return error(messages, 0, line_name(is_row, static_cast<int>(i)) + " has a run of length 0");
    }
    // Borrows only the comparison and the wording of LineFit; the runs are already stored, so need
    // is set directly instead of through add().
    LineFit fit;
    fit.cells = length;
    fit.need = minimum_length(lines[i]);
    if (!fit.fits()) return error(messages, 0, fit.refusal(line_name(is_row, static_cast<int>(i))));
  }
  return 0;
}

std::string colour_label(const Puzzle& puzzle, int color) {
  const Colour& colour = puzzle.palette[static_cast<size_t>(color)];
  if (!colour.name.empty()) return "colour '" + excerpt(colour.name) + "'";
  if (!colour.symbol.empty()) return "colour '" + excerpt(colour.symbol) + "'";
  return "colour " + std::to_string(color);
}

}  // namespace

void drop_inconsistent_solution(Puzzle& puzzle, Messages& messages, const std::string& what) {
  if (puzzle.solution.empty()) return;
  // These sizes must hold before anything below runs: derive_clues indexes the grid by width and
  // height, and the comparisons index the clue lines the same way.
  if (puzzle.solution.size() != static_cast<size_t>(puzzle.width) * static_cast<size_t>(puzzle.height) ||
      puzzle.rows.size() != static_cast<size_t>(puzzle.height) ||
      puzzle.columns.size() != static_cast<size_t>(puzzle.width)) {
    warning(messages, 0,
            what + " does not have " + std::to_string(puzzle.width) + " x " + std::to_string(puzzle.height) +
                " cells; it is ignored");
    puzzle.solution.clear();
    return;
  }
  Puzzle derived;
  derived.width = puzzle.width;
  derived.height = puzzle.height;
  derived.solution = puzzle.solution;
  derive_clues(derived);
  std::string differs;
  for (int y = 0; y < puzzle.height && differs.empty(); ++y) {
    if (derived.rows[static_cast<size_t>(y)] != puzzle.rows[static_cast<size_t>(y)]) differs = line_name(true, y);
  }
  // Matching rows do not settle the columns: in a 2 x 2 grid with the left column filled, each row
  // has one run of 1, just as a diagonal would give. This loop is skipped once a row differs.
  for (int x = 0; x < puzzle.width && differs.empty(); ++x) {
    if (derived.columns[static_cast<size_t>(x)] != puzzle.columns[static_cast<size_t>(x)])
      differs = line_name(false, x);
  }
  if (!differs.empty()) {
    warning(messages, 0, what + " does not match the clues of " + differs + "; it is ignored");
    puzzle.solution.clear();
  }
}

// The order of the checks matters, as later ones index with values that earlier ones have bounded.
// It changes nothing in the puzzle and stops at the first fault.
int check_puzzle(const Puzzle& puzzle, Messages& messages) {
  if (puzzle.width < 1 || puzzle.height < 1) return error(messages, 0, "the puzzle has no rows or no columns");
  if (puzzle.width > MAX_SIDE || puzzle.height > MAX_SIDE) {
    return error(messages, 0,
                 "the puzzle is " + std::to_string(puzzle.width) + " x " + std::to_string(puzzle.height) +
                     "; at most " + std::to_string(MAX_SIDE) + " rows and columns are supported");
  }
  if (puzzle.palette.size() < 2 || puzzle.palette.size() > static_cast<size_t>(MAX_COLOURS)) {
    return error(messages, 0,
                 "the palette holds " + std::to_string(puzzle.palette.size()) + " colours (2 to " +
                     std::to_string(MAX_COLOURS) + " are supported)");
  }
  if (puzzle.rows.size() != static_cast<size_t>(puzzle.height) ||
      puzzle.columns.size() != static_cast<size_t>(puzzle.width)) {
    return error(messages, 0,
                 "the puzzle has " + std::to_string(puzzle.rows.size()) + " row clues and " +
                     std::to_string(puzzle.columns.size()) + " column clues for " + std::to_string(puzzle.width) +
                     " columns x " + std::to_string(puzzle.height) + " rows");
  }
  // Passing both calls guarantees that run colours lie inside the palette, which the indexing of
  // totals below relies on.
  if (check_lines(puzzle, puzzle.rows, true, messages) < 0) return -1;
  if (check_lines(puzzle, puzzle.columns, false, messages) < 0) return -1;
  // Two counters per colour, side by side: colour 3 has its row cells at index 6 and its column
  // cells at 7.
  std::vector<int64_t> totals(puzzle.palette.size() * 2, 0);
  for (const Line& line : puzzle.rows) {
    for (const Run& run : line) totals[static_cast<size_t>(run.color) * 2] += run.length;
  }
  for (const Line& line : puzzle.columns) {
    for (const Run& run : line) totals[static_cast<size_t>(run.color) * 2 + 1] += run.length;
  }
  // Starts at 1 because the background has no runs to count. Equal totals are necessary for a
  // solution to exist, but do not prove that one does.
  for (size_t c = 1; c < puzzle.palette.size(); ++c) {
    if (totals[c * 2] != totals[c * 2 + 1]) {
      return error(messages, 0,
                   colour_label(puzzle, static_cast<int>(c)) + " covers " + std::to_string(totals[c * 2]) + " cell" +
                       (totals[c * 2] == 1 ? "" : "s") + " in the rows but " + std::to_string(totals[c * 2 + 1]) +
                       " in the columns");
    }
  }
  if (!puzzle.solution.empty()) {
    if (puzzle.solution.size() != static_cast<size_t>(puzzle.width) * static_cast<size_t>(puzzle.height)) {
      return error(messages, 0,
                   "the solution does not have " + std::to_string(puzzle.width) + " x " +
                       std::to_string(puzzle.height) + " cells");
    }
    // Deriving into a scratch puzzle leaves the given clues intact for the comparison.
    Puzzle derived;
    derived.width = puzzle.width;
    derived.height = puzzle.height;
    derived.solution = puzzle.solution;
    derive_clues(derived);
    for (int y = 0; y < puzzle.height; ++y) {
      if (derived.rows[static_cast<size_t>(y)] != puzzle.rows[static_cast<size_t>(y)]) {
        return error(messages, 0, "the solution does not match the clues of " + line_name(true, y));
      }
    }
    for (int x = 0; x < puzzle.width; ++x) {
      if (derived.columns[static_cast<size_t>(x)] != puzzle.columns[static_cast<size_t>(x)]) {
        return error(messages, 0, "the solution does not match the clues of " + line_name(false, x));
      }
    }
  }
  return 0;
}

}  // namespace kit
