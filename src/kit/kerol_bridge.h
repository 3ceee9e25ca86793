// Every call kerolkit makes into kerol's own libraries: reading a kerol file
// with kerol's reader and clue checks, so that both programs take and refuse
// the same files, and solving a puzzle with kerol's line logic and trial
// search. Nothing else in kerolkit includes a kerol header.
#pragma once

#include <string>
#include <vector>

#include "kit/messages.h"
#include "kit/model.h"

namespace kit {

// Limits of kerol's format and solver.
inline constexpr int KEROL_MAX_LINES = 300;    // rows, and columns
inline constexpr int KEROL_MAX_LETTERS = 52;   // colours besides black
inline constexpr int KEROL_MAX_NAME = 30;      // bytes of a colour name, in Shift_JIS
inline constexpr int KEROL_MAX_RUN = 32767;    // cells of one run
inline constexpr int KEROL_DEFAULT_LEVEL = 9;  // deepest trial level kerol allows

// Run first, as kerol does: a closed standard output or standard error gets
// a descriptor that cannot be written in its place, so no file opened later
// takes its number and every write to it fails; SIGPIPE has its default.
void prepare_streams();

// Reads a kerol clue file. The palette is white, black, then each letter in
// the order the clues first use it, named by its `color:` entry or kerol's
// default name (b blue, c cyan, g green, m magenta, r red, y yellow); the
// symbol is the letter. Comment lines "# title: …", "# author: …",
// "# copyright: …" and "# source: …" fill those fields. Names and text are
// decoded from Shift_JIS, kerol's encoding, into UTF-8; bytes that are no
// Shift_JIS character become U+FFFD with one warning. 0 or -1.
int kerol_read(const std::string& bytes, Puzzle& puzzle, Messages& messages);

// Why kerol's solver cannot take `puzzle` ("row 7 is empty"), or "" when it can.
std::string kerol_cannot_take(const Puzzle& puzzle);

// The outcome of one solve.
struct KerolSolve {
  std::vector<int> cells;      // width * height palette indices; -1 for a cell left open
  bool complete = false;       // every cell decided
  bool contradiction = false;  // the clues have no solution
};

// Solves with kerol's line logic and trial search up to `level` (0 to 9).
// 0, or -1 after a message when the puzzle is one kerol cannot take.
int kerol_solve(const Puzzle& puzzle, int level, KerolSolve& result, Messages& messages);

}  // namespace kit
