/*
 * Grades a solved puzzle and words the result for check's report. A puzzle with one solution is
 * solved again by steps and rated by the hardest kind of step needed; one with several has its
 * open cells and hints searched for. The formatters below read only the filled Assessment and the
 * puzzle: an empty difficulty or a false open_asked marks a part that was not done, and it is left
 * out. Cells are indices counted row by row from 0, printed as column and row from 1.
 */
#include "kit/assess.h"

#include <algorithm>

#include "kit/colours.h"
#include "kit/text_util.h"
#include "kit/solver/steps.h"

namespace kit {

Assessment assess(const SolverPuzzle& puzzle, const SolveResult& result, const AssessOptions& options) {
  Assessment out;
  const bool one = result.verdict == Verdict::line || result.verdict == Verdict::unique;
  // What the solve left of the timeout: 5 s less 4.2 s gives 0.8 s. An overrun gives 0.01 rather
  // than 0 or less, since 0 stands for no limit.
  const double left = options.timeout_seconds > 0 ? std::max(0.01, options.timeout_seconds - result.seconds)
                                                  : std::max(0.0, options.rating_seconds);
  if (options.rate && one && !result.grids.empty()) {
    StepLimits limits;
    // Line logic alone already solved a puzzle with the line verdict, so its rating needs no
    // probes.
    limits.probe_depth = result.verdict == Verdict::line ? 0 : 2;
    limits.timeout_seconds = left;
    limits.cancel = options.cancel;
    const Steps steps = solve_by_steps(puzzle, limits, result.grids[0]);
    out.line_steps = steps.line_steps;
    out.probe1_steps = steps.probe1_steps;
    out.probe2_steps = steps.probe2_steps;
    out.search_steps = steps.search_steps;
    // The hardest kind used decides: 40 line steps and 3 probe-1 steps rate as "probe-1". Running
    // out of time is tested first, because the counts are then partial.
    out.difficulty = steps.timed_out          ? "unrated"
                     : steps.search_steps > 0 ? "search"
                     : steps.probe2_steps > 0 ? "probe-2"
                     : steps.probe1_steps > 0 ? "probe-1"
                                              : "line";
  }
  // The verdict here excludes the one the rating needs, so at most one of the two blocks runs and
  // each may use all the time left.
  if (options.open && result.verdict == Verdict::multiple && !result.grids.empty()) {
    out.open_asked = true;
    SolveLimits limits;
    // Without a timeout `left` holds the rating's own limit, which does not apply to this search,
    // so 0 is passed instead.
    limits.timeout_seconds = options.timeout_seconds > 0 ? left : 0;
    limits.cancel = options.cancel;
    out.open = find_open_cells(puzzle, result.grids[0], limits, true);
    out.first = result.grids[0];
  }
  return out;
}

namespace {

std::string colour_text(const Puzzle& puzzle, int colour) {
  return colour == BACKGROUND ? "blank" : rgb_text(display_rgb(puzzle, colour));
}

// Turns the per-cell flags into cell indices in ascending order, so the cells are listed row by
// row.
std::vector<int32_t> open_list(const OpenCells& open) {
  std::vector<int32_t> cells;
  for (size_t i = 0; i < open.open.size(); ++i) {
    if (open.open[i]) cells.push_back(static_cast<int32_t>(i));
  }
  return cells;
}

}  // namespace

// Each JSON piece starts with a comma, so the caller must append it to an object that already has
// a member.
std::string assessment_detail(const Puzzle& puzzle, const Assessment& a, bool json) {
  std::string out;
  if (!a.difficulty.empty()) {
    if (json) {
      out += ", \"difficulty\": \"" + a.difficulty + "\", \"steps\": {\"line\": " + std::to_string(a.line_steps) +
             ", \"probe-1\": " + std::to_string(a.probe1_steps) + ", \"probe-2\": " + std::to_string(a.probe2_steps) +
             ", \"search\": " + std::to_string(a.search_steps) + "}";
    } else {
      out += " difficulty=" + a.difficulty + " steps=line:" + std::to_string(a.line_steps) +
             ",probe-1:" + std::to_string(a.probe1_steps) + ",probe-2:" + std::to_string(a.probe2_steps) +
             ",search:" + std::to_string(a.search_steps);
    }
  }
  if (!a.open_asked) return out;
  const OpenCells& o = a.open;
  if (!json) return out + (o.complete ? " open=" + std::to_string(o.open_count) : " open=unknown");
  out += std::string(", \"open_complete\": ") + (o.complete ? "true" : "false");
  // After an incomplete search the JSON has only open_complete; the count, cells and hints are
  // left out.
  if (!o.complete) return out;
  out += ", \"open_count\": " + std::to_string(o.open_count) + ", \"open\": [";
  const std::vector<int32_t> cells = open_list(o);
  for (size_t i = 0; i < cells.size(); ++i) {
    // With width 10, cell 23 becomes column 4, row 3.
    out += (i == 0 ? "[" : ", [") + std::to_string(cells[i] % puzzle.width + 1) + ", " +
           std::to_string(cells[i] / puzzle.width + 1) + "]";
  }
  out += "], \"hints\": [";
  for (size_t i = 0; i < o.hints.size(); ++i) {
    const int32_t cell = o.hints[i];
    out += (i == 0 ? "[" : ", [") + std::to_string(cell % puzzle.width + 1) + ", " +
           std::to_string(cell / puzzle.width + 1) + ", \"" + colour_text(puzzle, a.first[static_cast<size_t>(cell)]) +
           "\"]";
  }
  return out + "], \"hints_complete\": " + (o.hints_complete ? "true" : "false");
}

std::string assessment_lines(const Puzzle& puzzle, const Assessment& a) {
  if (!a.open_asked) return "";
  const OpenCells& o = a.open;
  if (!o.complete) return "open cells: not all found in time\n";
  std::string out = "open cells: " + std::to_string(o.open_count) + " of " +
                    std::to_string(puzzle.width * puzzle.height) + " (column,row):";
  for (int32_t cell : open_list(o)) {
    out += " " + std::to_string(cell % puzzle.width + 1) + "," + std::to_string(cell / puzzle.width + 1);
  }
  out += "\n";
  if (o.hints.empty()) return out;
  out += o.hints_complete ? "these cells given as hints leave one solution (column,row colour):"
                          : "these cells given as hints leave fewer solutions (column,row colour):";
  for (int32_t cell : o.hints) {
    const int colour = a.first[static_cast<size_t>(cell)];
    const std::string& name = puzzle.palette[static_cast<size_t>(colour)].name;
    // Text prefers the palette name and falls back to the RGB value, while the JSON hints give the
    // RGB value even for a named colour.
    out += " " + std::to_string(cell % puzzle.width + 1) + "," + std::to_string(cell / puzzle.width + 1) + " " +
           (colour == BACKGROUND ? "blank"
            : name.empty()       ? colour_text(puzzle, colour)
                                 : printable(name));
  }
  return out + "\n";
}

}  // namespace kit
