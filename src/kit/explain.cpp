// The explain verb: a puzzle's solution as steps a person can follow.
#include "kit/explain.h"

#include <cstdlib>

#include "kit/check.h"
#include "kit/colours.h"
#include "kit/io.h"
#include "kit/text_util.h"
#include "kit/verbs.h"

namespace kit {

namespace {

std::string colour_word(const Puzzle& puzzle, int colour) {
  if (colour == BACKGROUND) return "blank";
  const std::string& name = puzzle.palette[static_cast<size_t>(colour)].name;
  // A colour without a name is shown by the value it is drawn with, so the text matches what
  // renderers show.
  return name.empty() ? rgb_text(display_rgb(puzzle, colour)) : printable(name);
}

// "cell 4" or "cells 4–6", from 0-based positions.
std::string cells_word(int first, int last) {
  if (first == last) return "cell " + std::to_string(first + 1);
  return "cells " + std::to_string(first + 1) + "\u2013" + std::to_string(last + 1);
}

std::string ordinal(int n) {
  // 11, 12 and 13 take "th" in every hundred, so they are tested before the last digit: 112 gives
  // "112th", but 21 gives "21st".
  const int tens = n % 100;
  const char* suffix = tens >= 11 && tens <= 13 ? "th"
                       : n % 10 == 1            ? "st"
                       : n % 10 == 2            ? "nd"
                       : n % 10 == 3            ? "rd"
                                                : "th";
  return std::to_string(n) + suffix;
}

// "the 5", "the red 5", or "the 2nd 3" when the line has several clues alike.
std::string clue_word(const Puzzle& puzzle, const Line& line, size_t j) {
  // With the background and at most one other colour, naming the colour would add nothing.
  const bool one_colour = puzzle.palette.size() <= 2;
  int alike = 0, before = 0;
  for (size_t k = 0; k < line.size(); ++k) {
    // The clue also matches itself, so `alike` is at least 1. For the clues 3 1 3 and j = 2, alike
    // is 2 and before is 1, which gives "the 2nd 3".
    if (line[k] == line[j]) {
      ++alike;
      if (k < j) ++before;
    }
  }
  std::string word = "the ";
  if (alike > 1) word += ordinal(before + 1) + " ";
  if (!one_colour) word += colour_word(puzzle, line[j].color) + " ";
  return word + std::to_string(line[j].length);
}

std::string line_word(const Puzzle& puzzle, int32_t line) {
  return line < puzzle.height ? line_name(true, line) : line_name(false, line - puzzle.height);
}

const Line& clues_of(const Puzzle& puzzle, int32_t line) {
  return line < puzzle.height ? puzzle.rows[static_cast<size_t>(line)]
                              : puzzle.columns[static_cast<size_t>(line - puzzle.height)];
}

// The position of a grid cell along a line.
int position_in(const Puzzle& puzzle, int32_t line, int32_t cell) {
  // Cells are numbered row by row: with width 10, cell 23 is at position 3 of its row and position
  // 2 of its column.
  return line < puzzle.height ? cell % puzzle.width : cell / puzzle.width;
}

// Gives one reason per group of settled cells and one per narrowed cell, then joins them with "; "
// after the line's name. The clue spans in the step must match the line's clues index by index.
std::string line_step_why(const Puzzle& puzzle, const Step& step) {
  const Line& line = clues_of(puzzle, step.line);
  std::vector<std::string> reasons;
  // Settled cells in groups of neighbours of one colour.
  for (size_t i = 0; i < step.settled.size();) {
    const int colour = step.settled[i].second;
    const int first = position_in(puzzle, step.line, step.settled[i].first);
    int last = first;
    size_t j = i + 1;
    // A group grows only while the next entry is the next position, so it relies on ascending
    // order: positions 3, 4, 5 and 8 of one colour give "cells 4–6" and "cell 9".
    while (j < step.settled.size() && step.settled[j].second == colour &&
           position_in(puzzle, step.line, step.settled[j].first) == last + 1) {
      ++last;
      ++j;
    }
    i = j;
    const std::string these = cells_word(first, last);
    const bool plural = first != last;
    // The clues whose possible places cover the whole group.
    int covering = 0, only = -1, touching = 0;
    for (size_t k = 0; k < line.size(); ++k) {
      // A span holds the lowest and the highest start of a clue. For the span (2, 4) and length 3
      // the clue can reach positions 2 to 4 + 3 - 1 = 6.
      const int lowest = step.clue_spans[k].first;
      const int highest = step.clue_spans[k].second + line[k].length - 1;
      if (lowest <= last && highest >= first) ++touching;
      // Covering asks for the same colour and the whole group; touching above counts any overlap
      // by a clue of any colour, as blank cells need every clue out of reach.
      if (line[k].color == colour && lowest <= first && highest >= last) {
        ++covering;
        only = static_cast<int>(k);
      }
    }
    const std::string colour_text = colour_word(puzzle, colour);
    // `only` holds the last covering clue, so it names the right one only when there is exactly
    // one. With the span (2, 4) and length 3, the text says that the clue lies in cells 3–7, so
    // cell 5 has its colour.
    if (colour != BACKGROUND && covering == 1) {
      const auto& span = step.clue_spans[static_cast<size_t>(only)];
      reasons.push_back(clue_word(puzzle, line, static_cast<size_t>(only)) + " can only lie in " +
                        cells_word(span.first, span.second + line[static_cast<size_t>(only)].length - 1) + ", so " +
                        these + (plural ? " are " : " is ") + colour_text);
    } else if (colour == BACKGROUND && touching == 0) {
      reasons.push_back(std::string("no clue can reach ") + these + ", so " + (plural ? "they are" : "it is") +
                        " blank");
    } else {
      // Several clues could cover the group, or blank cells are within reach of one, so the text
      // names no single clue.
      reasons.push_back("every placement of the clues that fits the known cells " +
                        std::string(colour == BACKGROUND ? "leaves " : "makes ") + these + " " + colour_text);
    }
  }
  // Cells narrowed without being settled.
  for (const auto& [cell, colours] : step.narrowed) {
    std::string can;
    // Bit c of `colours` means that colour c is still possible. Each round clears the lowest set
    // bit, and the loop ends at 0, for which __builtin_ctzll is undefined.
    for (uint64_t rest = colours; rest != 0; rest &= rest - 1) {
      const int colour = __builtin_ctzll(rest);
      // The last bit is joined with " or ", the earlier ones with commas: the bits 0, 1 and 3 read
      // as "blank, X or Y".
      can += (can.empty() ? "" : (rest & (rest - 1)) == 0 ? " or " : ", ") + colour_word(puzzle, colour);
    }
    reasons.push_back(cells_word(position_in(puzzle, step.line, cell), position_in(puzzle, step.line, cell)) +
                      " can only be " + can);
  }
  std::string text = line_word(puzzle, step.line) + ": ";
  for (size_t i = 0; i < reasons.size(); ++i) text += (i == 0 ? "" : "; ") + reasons[i];
  return text;
}

std::string cell_word(const Puzzle& puzzle, int32_t cell) {
  // Column first, then row, both from 1: with width 10, cell 23 is "cell (4, 3)".
  return "cell (" + std::to_string(cell % puzzle.width + 1) + ", " + std::to_string(cell / puzzle.width + 1) + ")";
}

}  // namespace

std::string step_why(const Puzzle& puzzle, const Steps& steps, const Step& step) {
  switch (step.kind) {
    case StepKind::line: return line_step_why(puzzle, step);
    case StepKind::probe: {
      const std::string colour = colour_word(puzzle, step.probe_colour);
      std::string text = "if " + cell_word(puzzle, step.probe_cell) + " were " + colour + ", ";
      // At depth 2 or more the clash shows only after further trials, so the sentence says so; at
      // a lower depth the line itself has no room.
      if (step.probe_depth >= 2) text += "then trying each colour of the other open cells would leave ";
      text += line_word(puzzle, step.line) + (step.probe_depth >= 2 ? " " : " would have ") + "no room for its clues";
      text += ": so it is not " + colour;
      // Ruling out one colour settles the cell only if a single one is left; otherwise the text
      // ends with the exclusion.
      if (!step.settled.empty()) text += "; it is " + colour_word(puzzle, step.settled[0].second);
      return text;
    }
    case StepKind::search: {
      std::string text = "no step a person can take; the rest by search";
      // The three flags are tested separately, so more than one remark can follow.
      if (steps.timed_out) text += " (the search for steps stopped at the time limit)";
      if (steps.several) text += " (the puzzle has several solutions; these cells are the first's)";
      if (steps.unsettled) text += " (whether the puzzle has other solutions was not settled in time)";
      return text;
    }
  }
  return "";
}

std::string step_json(const Puzzle& puzzle, const Steps& steps, const Step& step, size_t number) {
  std::string out = "{\"step\": " + std::to_string(number) + ", ";
  // A step that belongs to no line has a negative line number and gets nulls, so the keys are the
  // same in each object.
  if (step.line >= 0) {
    const bool row = step.line < puzzle.height;
    out += std::string("\"line\": \"") + (row ? "row" : "column") +
           "\", \"index\": " + std::to_string((row ? step.line : step.line - puzzle.height) + 1);
  } else {
    out += "\"line\": null, \"index\": null";
  }
  out += std::string(", \"by\": \"") +
         (step.kind == StepKind::line    ? "line"
          : step.kind == StepKind::probe ? "probe"
                                         : "search") +
         "\"";
  // The reason can contain colour names from the puzzle, so it goes through json_string; the other
  // strings are fixed words or "#rrggbb" values.
  out += ", \"why\": " + json_string(step_why(puzzle, steps, step)) + ", \"cells\": [";
  for (size_t i = 0; i < step.settled.size(); ++i) {
    const auto& [cell, colour] = step.settled[i];
    // Each cell is [column, row, "colour"], counted from 1 as in cell_word.
    out += (i == 0 ? "[" : ", [") + std::to_string(cell % puzzle.width + 1) + ", " +
           std::to_string(cell / puzzle.width + 1) + ", \"" +
           (colour == BACKGROUND ? std::string("blank") : rgb_text(display_rgb(puzzle, colour))) + "\"]";
  }
  return out + "]}";
}

// Checks all options before the puzzle is loaded, then solves it completely before printing, since
// the text of a search step depends on flags of the whole result.
int run_explain(const std::vector<std::string>& args, Messages& messages) {
  const std::vector<OptionDef> defs = {
      {"json", 0, false}, {"steps", 0, true}, {"timeout", 0, true}, {"from", 0, true}, {"index", 0, true}};
  ParsedArgs parsed;
  if (parse_args("explain", args, defs, parsed, messages) < 0) return EXIT_REFUSED;
  ReadOptions options;
  if (read_options("explain", parsed, options, messages) < 0) return EXIT_REFUSED;
  // Nested probes too, so that the steps are those check's difficulty
  // counts.
  StepLimits limits;
  limits.probe_depth = 2;
  if (parsed.has("steps") &&
      parse_count("explain", "steps", parsed.value("steps"), 1, 100000000, limits.max_steps, messages) < 0) {
    return EXIT_REFUSED;
  }
  int seconds = 60;
  if (parsed.has("timeout") &&
      parse_count("explain", "timeout", parsed.value("timeout"), 1, 1000000, seconds, messages) < 0) {
    return EXIT_REFUSED;
  }
  limits.timeout_seconds = seconds;
  if (one_input("explain", parsed, messages) < 0) return EXIT_REFUSED;
  Puzzle puzzle;
  if (load_puzzle(parsed.operands[0], options, puzzle, messages) < 0) return EXIT_REFUSED;
  SolverPuzzle solver_puzzle;
  if (to_solver_puzzle(puzzle, solver_puzzle, messages) < 0) return EXIT_REFUSED;
  const Steps steps = solve_by_steps(solver_puzzle, limits);
  // Tested before any output, so a puzzle without a solution prints no steps.
  if (steps.contradiction) {
    error(messages, 0, "the clues contradict each other: the puzzle has no solution");
    return EXIT_UNFINISHED;
  }
  const bool json = parsed.has("json");
  std::string out;
  for (size_t i = 0; i < steps.steps.size(); ++i) {
    const Step& step = steps.steps[i];
    out += json ? step_json(puzzle, steps, step, i + 1) : std::to_string(i + 1) + ". " + step_why(puzzle, steps, step);
    out += "\n";
  }
  if (write_file("-", out, messages) < 0) return EXIT_REFUSED;
  // Stopping early is not a failure, so this returns before the count below, which would report
  // the open cells as an error.
  if (steps.stopped) {
    note(messages,
         "stopped after " + std::to_string(steps.steps.size()) + (steps.steps.size() == 1 ? " step" : " steps"));
    return EXIT_DONE;
  }
  // The sum equals the number of grid cells only when the steps settle each cell once; a smaller
  // sum means that cells are still open.
  size_t settled = 0;
  for (const Step& step : steps.steps) settled += step.settled.size();
  // The cast makes the multiplication run in size_t rather than in int.
  if (settled < static_cast<size_t>(puzzle.width) * puzzle.height) {
    error(messages, 0, "no solution found in time; the steps above are all that was found");
    return EXIT_UNFINISHED;
  }
  // The grid is full here, but a solution that is not unique, or not shown to be, still gives
  // EXIT_UNFINISHED.
  return steps.several || steps.unsettled ? EXIT_UNFINISHED : EXIT_DONE;
}

}  // namespace kit
