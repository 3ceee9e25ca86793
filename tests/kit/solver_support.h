// Independent truth for kerolkit's solver tests: clues of a picture, a check
// of a grid against every clue, exact solution counts by enumeration, and a
// small reader of kerol's clue files for the shared corpus. None of it uses
// the solver's code.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kit/solver/solver.h"

namespace kit {

inline bool operator==(const SolverRun& a, const SolverRun& b) { return a.colour == b.colour && a.length == b.length; }

}  // namespace kit

using kit::SolverPuzzle;
using kit::SolverRun;

// The runs of a line of colours (0 the background).
inline std::vector<SolverRun> runs_of_line(const std::vector<int32_t>& line) {
  std::vector<SolverRun> runs;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == 0) continue;
    if (i > 0 && line[i - 1] == line[i]) {
      ++runs.back().length;
    } else {
      runs.push_back({line[i], 1});
    }
  }
  return runs;
}

// Row `y` and column `x` of a width x height grid.
template <typename Cell>
std::vector<int32_t> grid_row(const std::vector<Cell>& grid, int32_t width, int32_t y) {
  std::vector<int32_t> line;
  for (int32_t x = 0; x < width; ++x) line.push_back(grid[static_cast<size_t>(y) * width + x]);
  return line;
}
template <typename Cell>
std::vector<int32_t> grid_column(const std::vector<Cell>& grid, int32_t width, int32_t height, int32_t x) {
  std::vector<int32_t> line;
  for (int32_t y = 0; y < height; ++y) line.push_back(grid[static_cast<size_t>(y) * width + x]);
  return line;
}

inline SolverPuzzle puzzle_of_picture(const std::vector<int32_t>& grid, int32_t width, int32_t height,
                                      int32_t colours) {
  SolverPuzzle puzzle;
  puzzle.width = width;
  puzzle.height = height;
  puzzle.colours = colours;
  for (int32_t y = 0; y < height; ++y) puzzle.rows.push_back(runs_of_line(grid_row(grid, width, y)));
  for (int32_t x = 0; x < width; ++x) puzzle.columns.push_back(runs_of_line(grid_column(grid, width, height, x)));
  return puzzle;
}

// "" when the grid (colours row by row) gives exactly the puzzle's clues,
// else the first line that differs.
inline std::string clue_mismatch(const SolverPuzzle& puzzle, const std::vector<uint8_t>& grid) {
  if (grid.size() != static_cast<size_t>(puzzle.width) * puzzle.height) return "wrong grid size";
  for (int32_t y = 0; y < puzzle.height; ++y) {
    if (!(runs_of_line(grid_row(grid, puzzle.width, y)) == puzzle.rows[y])) return "row " + std::to_string(y);
  }
  for (int32_t x = 0; x < puzzle.width; ++x) {
    if (!(runs_of_line(grid_column(grid, puzzle.width, puzzle.height, x)) == puzzle.columns[x])) {
      return "column " + std::to_string(x);
    }
  }
  return "";
}

// A puzzle of up to most_side x most_side cells with 1 to most_colours
// colours: the clues of a random picture, or with `mixed` the rows of one
// random picture and the columns of another (often no solution).
inline SolverPuzzle random_puzzle(std::mt19937& random, int32_t most_side, int32_t most_colours, bool mixed) {
  const int32_t width = 1 + static_cast<int32_t>(random() % most_side);
  const int32_t height = 1 + static_cast<int32_t>(random() % most_side);
  const int32_t colours = 1 + static_cast<int32_t>(random() % most_colours);
  const int density = 1 + static_cast<int>(random() % 3);  // in quarters of filled cells
  auto random_picture = [&] {
    std::vector<int32_t> grid(static_cast<size_t>(width) * height);
    for (int32_t& cell : grid) {
      cell = static_cast<int>(random() % 4) < density ? 1 + static_cast<int32_t>(random() % colours) : 0;
    }
    return grid;
  };
  SolverPuzzle puzzle = puzzle_of_picture(random_picture(), width, height, colours);
  if (mixed) puzzle.columns = puzzle_of_picture(random_picture(), width, height, colours).columns;
  return puzzle;
}

// Every solution, by trying each combination of row colourings that give
// the row clues against the column clues; `found` gets each grid. Only for
// tiny puzzles.
template <typename Found>
void enumerate_solutions(const SolverPuzzle& puzzle, Found found) {
  const int32_t w = puzzle.width;
  std::vector<std::vector<std::vector<int32_t>>> choices(puzzle.height);
  std::vector<int32_t> line(w, 0);
  for (;;) {
    const std::vector<SolverRun> runs = runs_of_line(line);
    for (int32_t y = 0; y < puzzle.height; ++y) {
      if (runs == puzzle.rows[y]) choices[y].push_back(line);
    }
    int32_t at = 0;
    while (at < w && line[at] == puzzle.colours) line[at++] = 0;
    if (at == w) break;
    ++line[at];
  }
  std::vector<size_t> pick(puzzle.height, 0);
  for (const auto& options : choices) {
    if (options.empty()) return;
  }
  for (;;) {
    std::vector<uint8_t> grid;
    for (int32_t y = 0; y < puzzle.height; ++y) {
      for (int32_t cell : choices[y][pick[y]]) grid.push_back(static_cast<uint8_t>(cell));
    }
    if (clue_mismatch(puzzle, grid).empty()) found(grid);
    int32_t y = 0;
    while (y < puzzle.height && pick[y] + 1 == choices[y].size()) pick[y++] = 0;
    if (y == puzzle.height) return;
    ++pick[y];
  }
}

// The exact number of solutions, by enumeration. Only for tiny puzzles.
inline int64_t count_by_enumeration(const SolverPuzzle& puzzle) {
  int64_t count = 0;
  enumerate_solutions(puzzle, [&count](const std::vector<uint8_t>&) { ++count; });
  return count;
}

// The clues in one text line per row and column, for failure messages.
inline std::string describe_puzzle(const SolverPuzzle& puzzle) {
  std::string text = std::to_string(puzzle.width) + "x" + std::to_string(puzzle.height) + " rows";
  auto add = [&text](const std::vector<SolverRun>& runs) {
    text += " [";
    for (const SolverRun& run : runs) text += " " + std::to_string(run.colour) + ":" + std::to_string(run.length);
    text += " ]";
  };
  for (const auto& runs : puzzle.rows) add(runs);
  text += " columns";
  for (const auto& runs : puzzle.columns) add(runs);
  return text;
}

// Reads a kerol clue file: '#' comments, 'color:' lines, rows, ':', columns,
// '/' end. A clue is an optional colour letter and a length; a plain length
// is black. Colours are numbered 1, 2, ... in the order black, 'A'..'Z',
// 'a'..'z' of those used. False when the file cannot be read.
inline bool read_kerol_clues(const std::string& path, SolverPuzzle& puzzle) {
  std::ifstream in(path);
  if (!in) return false;
  std::vector<std::vector<std::pair<int, int32_t>>> lines[2];
  std::map<int, int32_t> codes;  // black = 0, then letters by character code
  int side = 0;
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!text.empty() && text[0] == '#') continue;
    if (!text.empty() && text[0] == '/') break;
    if (!text.empty() && text[0] == ':') {
      side = 1;
      continue;
    }
    if (text.rfind("color:", 0) == 0) continue;
    for (char& c : text) {
      if (c == ',' || c == '\t') c = ' ';
    }
    std::istringstream tokens(text);
    std::string token;
    std::vector<std::pair<int, int32_t>> runs;
    while (tokens >> token) {
      int code = 0;
      size_t at = 0;
      if (std::isalpha(static_cast<unsigned char>(token[0]))) {
        code = static_cast<unsigned char>(token[0]);
        at = 1;
      }
      codes[code] = 0;
      runs.emplace_back(code, static_cast<int32_t>(std::atoi(token.c_str() + at)));
    }
    lines[side].push_back(runs);
  }
  int32_t next = 0;
  for (auto& entry : codes) entry.second = ++next;
  puzzle = SolverPuzzle{};
  puzzle.height = static_cast<int32_t>(lines[0].size());
  puzzle.width = static_cast<int32_t>(lines[1].size());
  puzzle.colours = next > 0 ? next : 1;
  for (int s = 0; s < 2; ++s) {
    for (const auto& runs : lines[s]) {
      std::vector<SolverRun> converted;
      for (const auto& [code, length] : runs) converted.push_back({codes[code], length});
      (s == 0 ? puzzle.rows : puzzle.columns).push_back(converted);
    }
  }
  return true;
}
