// The puzzle file reader: clue lines, the ':' column switch, 'color:' lines,
// '#' comments and the '/' end line, read as text in pieces of 299 bytes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "puzzle/puzzle_messages.h"
#include "puzzle/puzzle_model.h"

namespace kerol {

// Bytes of one line piece, the newline included; a longer line is read as
// several pieces, each a line of its own.
constexpr int LINE_PIECE_BYTES = 299;

// Result of read_puzzle when the input stream reported a read error (not end
// of file); the sink gets MSG_READ_FAILED without text, the caller names the
// input.
constexpr int READ_STREAM_ERROR = -MSG_READ_FAILED;

// Reads the whole puzzle from `input` into `table` (all zero) and `names`,
// which starts as DEFAULT_COLOR_NAMES. line_counts[ORIENT_ROW] and
// line_counts[ORIENT_COLUMN] (passed as 0) end as the rows and columns read.
// Returns 0 when the data ended (a '/' line or end of file), else the
// negative code of the error reported to `sink` (MSG_PICTURE_TOO_BIG,
// MSG_INVALID_CLUE, MSG_NO_CLUE, or READ_STREAM_ERROR when reading failed).
// Warnings go to `sink` too.
int read_puzzle(std::FILE* input, LineRecord* table, int32_t line_counts[2], ColorNames& names, MessageSink& sink);

}  // namespace kerol
