// The colour symbols the .non and .g writers put after clue numbers.
#include "kit/formats.h"

namespace kit {

// Flags are indexed by palette position, so every run's colour must already be a valid index into
// the palette.
std::vector<bool> used_colours(const Puzzle& puzzle) {
  std::vector<bool> used(puzzle.palette.size(), false);
  for (const auto* lines : {&puzzle.rows, &puzzle.columns}) {
    for (const Line& line : *lines) {
      for (const Run& run : line) used[static_cast<size_t>(run.color)] = true;
    }
  }
  // Zero and negative cells are skipped; a negative one would index out of range.
  for (int cell : puzzle.solution) {
    if (cell > 0) used[static_cast<size_t>(cell)] = true;
  }
  return used;
}

// A used colour named "black" wins over an earlier one whose value is 0.
int black_colour(const Puzzle& puzzle, const std::vector<bool>& used) {
  const int named = find_colour(puzzle, "black");
  if (named > 0 && used[static_cast<size_t>(named)]) return named;
  for (size_t i = 1; i < used.size(); ++i) {
    if (used[i] && puzzle.palette[i].rgb == 0) return static_cast<int>(i);
  }
  // No index equals -1, so choose_symbols then gives every used colour a symbol.
  return -1;
}

// In the result, 0 marks a colour written without a symbol: background, unused or `plain`. An
// empty result means `allowed` ran out.
std::vector<char> choose_symbols(const Puzzle& puzzle, const std::vector<bool>& used, int plain,
                                 const std::string& allowed) {
  std::vector<char> symbols(puzzle.palette.size(), 0);
  std::string free = allowed;
  auto take = [&](size_t colour, char c) {
    const size_t at = free.find(c);
    if (c == 0 || at == std::string::npos) return false;
    symbols[colour] = c;
    // Erasing the character keeps symbols unique.
    free.erase(at, 1);
    return true;
  };
  auto wanted = [&](size_t i) { return used[i] && static_cast<int>(i) != plain; };
  // The file's own symbols first, so that none of them is taken by another
  // colour's first letter.
  for (size_t i = 1; i < symbols.size(); ++i) {
    const std::string& symbol = puzzle.palette[i].symbol;
    if (wanted(i) && symbol.size() == 1) take(i, symbol[0]);
  }
  for (size_t i = 1; i < symbols.size(); ++i) {
    if (!wanted(i) || symbols[i] != 0) continue;
    const std::string& name = puzzle.palette[i].name;
    const char first = name.empty() ? 0 : name[0];
    const char lower = first >= 'A' && first <= 'Z' ? static_cast<char>(first - 'A' + 'a') : first;
    // With write_g's letters and no symbols of their own, "red", "Rose" and "rust" get r, R and a.
    if (take(i, lower) || take(i, first)) continue;
    if (free.empty()) return {};
    take(i, free[0]);
  }
  return symbols;
}

}  // namespace kit
