// The puzzle file of a picture: the clues of every row, the ':' line, the
// clues of every column. A picture is given row by row, '.' for a blank cell,
// '#' for black and a letter for its colour. Shared by tests and benchmarks.
#pragma once

#include <string>
#include <vector>

namespace kerol_test {

// The clue line of one row or column ("" when it holds no run).
inline std::string picture_clue_line(const std::string& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size();) {
    size_t j = i;
    while (j < cells.size() && cells[j] == cells[i]) ++j;
    if (cells[i] != '.') {
      if (!line.empty()) line += ' ';
      if (cells[i] != '#') line += cells[i];
      line += std::to_string(j - i);
    }
    i = j;
  }
  return line;
}

inline std::string picture_puzzle(const std::vector<std::string>& picture) {
  std::string text;
  for (const auto& row : picture) text += picture_clue_line(row) + "\n";
  text += ":\n";
  for (size_t x = 0; x < picture[0].size(); ++x) {
    std::string column;
    for (const auto& row : picture) column += row[x];
    text += picture_clue_line(column) + "\n";
  }
  return text;
}

}  // namespace kerol_test
