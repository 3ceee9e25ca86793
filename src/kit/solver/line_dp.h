// The exact line solver: for one line's clues and the colours still possible
// in each of its cells, the colours that some complete arrangement of the
// clues gives each cell. Every arrangement is considered at once by dynamic
// programming over (clue, position); the work is linear in the line's length
// times its colours plus its clues times its slack.
#pragma once

#include <cstdint>
#include <vector>

namespace kit {

// Whether a non-empty set of possible colours holds a single colour (without
// a population count, which is a library call on baseline x86-64).
inline bool one_colour(uint64_t colours) { return (colours & (colours - 1)) == 0; }

// One clue of a line, ready for placement.
struct LineClue {
  int32_t colour;  // 1 to SOLVER_MAX_COLOURS
  int32_t length;  // cells of the run, at least 1
  int32_t gap;     // 1 when the next clue has the same colour (a background cell must follow), else 0
};

// Working storage of the line solver, reused from call to call so that a
// solve allocates nothing once the longest line has been seen.
struct LineScratch {
  std::vector<uint8_t> reach_front;   // (clues + 1) x (length + 1): prefix reachable
  std::vector<uint8_t> reach_back;    // (clues + 1) x (length + 1): suffix completable
  std::vector<uint8_t> fits;          // clues x (length + 1): run may start here
  std::vector<int32_t> misses;        // per colour slot, prefix counts of cells barring it
  std::vector<int32_t> cover;         // per colour slot, difference array of placed runs
  std::vector<int32_t> first_start;   // per clue, its earliest start
  std::vector<int32_t> last_start;    // per clue, its latest start
  std::vector<int32_t> slot_of_clue;  // per clue, its colour slot
  std::vector<int32_t> slot_colour;   // per colour slot, the colour
  // Results beside the cell colours: per clue, its earliest and latest start
  // over all arrangements that fit.
  std::vector<int32_t> earliest_fit;
  std::vector<int32_t> latest_fit;
  std::vector<LineClue> middle_clues;  // the clues of the open middle for solve_line_middle
};

// Fills out[0 .. length) with the colours each cell takes in at least one
// arrangement of `clues` that respects `cells` (bit c set = colour c still
// possible, bit 0 the background). Returns false, leaving `out` unspecified,
// when no arrangement fits. `out` may not overlap `cells`.
bool solve_line(LineScratch& scratch, const LineClue* clues, int32_t clue_count, const uint64_t* cells, int32_t length,
                uint64_t* out);

// The clues of one line with the gap of each filled in.
std::vector<LineClue> line_clues(const int32_t* colours, const int32_t* lengths, int32_t count);

// For a line whose every cell has one colour: whether its runs are exactly
// the clues. The same answer solve_line gives, without the tables.
bool settled_line_fits(const LineClue* clues, int32_t clue_count, const uint64_t* cells, int32_t length);

// solve_line on the open middle of a line: a settled start that ends in a
// background cell, and a settled end that begins with one, are matched
// against the first and last clues and left out of the tables. Same result
// as solve_line (earliest_fit and latest_fit excepted).
bool solve_line_middle(LineScratch& scratch, const LineClue* clues, int32_t clue_count, const uint64_t* cells,
                       int32_t length, uint64_t* out);

}  // namespace kit
