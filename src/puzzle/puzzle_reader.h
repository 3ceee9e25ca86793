// The puzzle file reader: clue lines, the ':' column switch, 'color:' lines,
// '#' comments and the '/' end line, read as text in pieces of 299 bytes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "puzzle/puzzle_model.h"

// Bytes of one line piece, the newline included; a longer line is read as
// several pieces, each a line of its own.
constexpr int LINE_PIECE_BYTES = 299;

// Result of read_puzzle when the input stream reported a read error (not end
// of file); no message is printed, the caller names the input.
constexpr int READ_STREAM_ERROR = -2;

// Reads the whole puzzle from `input` into `table` and `color_names`.
// line_counts[ORIENT_ROW] and line_counts[ORIENT_COLUMN] (passed as 0) end as
// the rows and columns read. Returns 0 when the data ended (a '/' line or end
// of file), -1 after a format error (message printed), READ_STREAM_ERROR when
// reading failed.
int read_puzzle(std::FILE* input, LineRecord* table, int32_t line_counts[2]);
