// A small picture for line-solver and journal tests (and the benchmarks):
// row and column clues written as text, known cells written one string per
// row, prepared and ordered by the real preparation code, on a line table
// of its own and grids created as a run creates them (padded cell grid,
// column mirror, gap arrays). Nothing here depends on the test framework.
//
// Clue text: clues separated by spaces, each an optional colour letter and a
// length, "3 r2 b1". Cell text: '?' unknown, '.' blank, '#' black, a letter
// for its colour.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "puzzle/line_prep.h"
#include "puzzle/puzzle_model.h"
#include "solve/solve_grids.h"
#include "solve/solve_state.h"

namespace kerol_test {

using namespace kerol;

inline int8_t cell_code(char ch) {
  switch (ch) {
    case '?': return CELL_UNKNOWN;
    case '.': return CELL_BLANK;
    case '#': return CELL_BLACK;
    default: return static_cast<int8_t>(ch - LETTER_CODE_OFFSET);
  }
}

inline char cell_char(int8_t code) {
  switch (code) {
    case CELL_UNKNOWN: return '?';
    case CELL_BLANK: return '.';
    case CELL_BLACK: return '#';
    default: return static_cast<char>(code + LETTER_CODE_OFFSET);
  }
}

inline std::vector<Clue> parse_clues(const std::string& text) {
  std::vector<Clue> clues;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    int8_t color = CELL_BLACK;
    if ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z')) {
      color = static_cast<int8_t>(text[i] - LETTER_CODE_OFFSET);
      ++i;
    }
    int length = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') length = length * 10 + (text[i++] - '0');
    if (length < 1) throw std::invalid_argument("bad clue text: " + text);
    clues.push_back(Clue{static_cast<int16_t>(length), 0, color});
  }
  return clues;
}

// Neighbour counts as they must stand for `cells`, computed from scratch: for
// every cell of the picture the sides that touch a known cell or the edge;
// for every border entry the known picture cells next to it.
inline std::vector<uint8_t> neighbour_counts_for(const std::vector<int8_t>& cells, int width, int height) {
  const int stride = width + 2;
  std::vector<uint8_t> counts(static_cast<size_t>(stride * (height + 2)), 0);
  auto known = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width && y < height && cells[static_cast<size_t>(x + y * width)] != CELL_UNKNOWN;
  };
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
  for (int y = -1; y <= height; ++y) {
    for (int x = -1; x <= width; ++x) {
      const int sides[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
      int count = 0;
      for (const auto& side : sides) {
        if (known(side[0], side[1]) || (inside(x, y) && !inside(side[0], side[1]))) ++count;
      }
      counts[static_cast<size_t>((x + 1) + (y + 1) * stride)] = static_cast<uint8_t>(count);
    }
  }
  return counts;
}

// Where what a solve state keeps beside its grid disagrees with the grid: ""
// when the column mirror holds every column, the eight bytes past both grids
// are still unknown, and every line hash is the hash of its line's cells
// computed from scratch, and so is every packed line where they are kept.
inline std::string derived_fault(const SolveState& state) {
  for (int x = 0; x < state.width; ++x) {
    for (int y = 0; y < state.height; ++y) {
      if (state.column_cells[x * state.height + y] != state.cells[x + y * state.width]) {
        return "mirror differs at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  for (int i = 0; i < 8; ++i) {
    if (state.cells[state.total_cells + i] != CELL_UNKNOWN ||
        state.column_cells[state.total_cells + i] != CELL_UNKNOWN) {
      return "padding byte " + std::to_string(i) + " was written";
    }
  }
  std::vector<int8_t> line(static_cast<size_t>(std::max(state.width, state.height)));
  for (int y = 0; y < state.height; ++y) {
    for (int x = 0; x < state.width; ++x) line[static_cast<size_t>(x)] = state.cells[x + y * state.width];
    if (state.line_hashes[state.line_slot[y]] != line_hash_of_cells(state.line_keys, line.data(), state.width)) {
      return "hash of row " + std::to_string(y) + " is stale";
    }
  }
  for (int x = 0; x < state.width; ++x) {
    for (int y = 0; y < state.height; ++y) line[static_cast<size_t>(y)] = state.cells[x + y * state.width];
    if (state.line_hashes[state.line_slot[state.height + x]] !=
        line_hash_of_cells(state.line_keys, line.data(), state.height)) {
      return "hash of column " + std::to_string(x) + " is stale";
    }
  }
  // Packed lines, where kept: each cell as its packed value, two bits a
  // cell where every value fits two, else four; as many cells a word as
  // fit.
  if (state.packed_words != nullptr) {
    const int bits = 1 << state.packed_cell_shift;
    const int per_word = 64 / bits;
    for (int orientation : {ORIENT_ROW, ORIENT_COLUMN}) {
      const bool is_row = orientation == ORIENT_ROW;
      for (int index = 0; index < (is_row ? state.height : state.width); ++index) {
        const int length = is_row ? state.width : state.height;
        const uint64_t* words = is_row ? packed_row(state, index) : packed_column(state, index);
        for (int w = 0; w * per_word < length; ++w) {
          uint64_t expected = 0;
          for (int p = per_word * w; p < std::min(length, per_word * (w + 1)); ++p) {
            const int8_t code = is_row ? state.cells[p + index * state.width] : state.cells[index + p * state.width];
            const uint8_t value = state.packed_value[static_cast<uint8_t>(code)];
            if (code != CELL_UNKNOWN && value == 0) return "a code the packed lines do not hold";
            expected |= static_cast<uint64_t>(value) << (bits * (p - per_word * w));
          }
          if (words[w] != expected) {
            return std::string(is_row ? "packed row " : "packed column ") + std::to_string(index) + " is stale";
          }
        }
      }
    }
  }
  return "";
}

class TestGrid {
 public:
  // `known`: one string per row, or empty for a grid of unknown cells.
  TestGrid(const std::vector<std::string>& row_clues, const std::vector<std::string>& column_clues,
           const std::vector<std::string>& known = {})
      : table_(row_clues.size() + column_clues.size()) {
    state.width = static_cast<int16_t>(column_clues.size());
    state.height = static_cast<int16_t>(row_clues.size());
    state.total_cells = state.width * state.height;
    for (size_t i = 0; i < table_.size(); ++i) {
      const bool is_row = i < row_clues.size();
      LineRecord& line = table_[i];
      line.orientation = is_row ? ORIENT_ROW : ORIENT_COLUMN;
      line.index = static_cast<int16_t>(is_row ? i : i - row_clues.size());
      const std::vector<Clue> clues = parse_clues(is_row ? row_clues[i] : column_clues[i - row_clues.size()]);
      line.clue_count = static_cast<int16_t>(clues.size());
      for (size_t k = 0; k < clues.size(); ++k) line.clues[k] = clues[k];
    }
    if (prepare_lines(table_.data(), state, silent_sink()) != 0) throw std::invalid_argument("clues do not fit");
    order_lines(table_.data(), state);

    grids_.attach(state);
    if (!known.empty()) {
      if (known.size() != row_clues.size()) throw std::invalid_argument("one known-cell string per row");
      for (int y = 0; y < state.height; ++y) {
        if (known[static_cast<size_t>(y)].size() != column_clues.size()) throw std::invalid_argument("row text length");
        for (int x = 0; x < state.width; ++x)
          set(x, y, cell_code(known[static_cast<size_t>(y)][static_cast<size_t>(x)]));
      }
    }
    for (int8_t code : cells()) state.known_cells += code != CELL_UNKNOWN ? 1 : 0;
    const std::vector<uint8_t> counts = neighbour_counts_for(cells(), state.width, state.height);
    std::copy(counts.begin(), counts.end(), state.neighbour_counts);
  }
  TestGrid(const TestGrid&) = delete;
  TestGrid& operator=(const TestGrid&) = delete;

  // One line of `known.size()` cells with clues `clues`, as row 1 of a grid
  // three rows high (orientation ORIENT_ROW) or as column 1 of a grid three
  // columns wide (ORIENT_COLUMN), so that neither its index nor its cell
  // addresses are trivial. Every other line has the clue "1"; the other
  // cells are unknown.
  static TestGrid embedded(int8_t orientation, const std::string& clues, const std::string& known) {
    const std::vector<std::string> others(known.size(), "1");
    const std::string unknown(known.size(), '?');
    if (orientation == ORIENT_ROW) return TestGrid({"1", clues, "1"}, others, {unknown, known, unknown});
    std::vector<std::string> rows;
    for (char ch : known) rows.push_back(std::string("?") + ch + "?");
    return TestGrid(others, {"1", clues, "1"}, rows);
  }

  // One row of `known.size()` cells, a picture one cell high.
  static TestGrid single_row(const std::string& clues, const std::string& known) {
    return TestGrid({clues}, std::vector<std::string>(known.size(), "1"), {known});
  }

  LineRecord* table() { return table_.data(); }
  int line_count() const { return static_cast<int>(table_.size()); }
  int position(int8_t orientation, int index) const { return state.line_slot[orientation * state.height + index]; }
  LineRecord& line(int8_t orientation, int index) { return table_[static_cast<size_t>(position(orientation, index))]; }
  // The status and the gap arrays of a line in the solve state.
  int8_t& status(int8_t orientation, int index) { return state.line_status[position(orientation, index)]; }
  LineGaps& gaps(int8_t orientation, int index) { return state.line_gaps[position(orientation, index)]; }

  int8_t at(int x, int y) const { return state.cells[x + y * state.width]; }
  int8_t at(int8_t orientation, int index, int p) const {
    return orientation == ORIENT_ROW ? at(p, index) : at(index, p);
  }
  // Sets a cell in the grid and its mirror (the caller keeps the counts).
  void set(int x, int y, int8_t code) { write_cell(state, x + y * state.width, x, y, code); }
  std::string line_text(int8_t orientation, int index) const {
    const int length = orientation == ORIENT_ROW ? state.width : state.height;
    std::string text;
    for (int p = 0; p < length; ++p) text += cell_char(at(orientation, index, p));
    return text;
  }
  std::vector<int8_t> cells() const { return std::vector<int8_t>(state.cells, state.cells + state.total_cells); }
  std::vector<uint8_t> neighbour_counts() const {
    return std::vector<uint8_t>(state.neighbour_counts,
                                state.neighbour_counts + (state.width + 2) * (state.height + 2));
  }
  std::string derived_fault() const { return kerol_test::derived_fault(state); }

  // Gives every line `status` and syncs the pending set to the statuses.
  void set_all_status(int8_t status) {
    for (int p = 0; p < line_count(); ++p) state.line_status[p] = status;
    sync_pending_lines(state, line_count());
  }

  // Attaches the journal's stack and the trial grid copies as a run does.
  void attach_journal() { grids_.attach_journal(state); }

  SolveState state{};

 private:
  std::vector<LineRecord> table_;
  SolveGrids grids_;
};

}  // namespace kerol_test
