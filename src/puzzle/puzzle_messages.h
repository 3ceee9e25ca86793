// How the reader and the clue checks report. Each message goes to a sink as
// a code, the number of the puzzle-file line it concerns and kerol's own
// text in Shift_JIS bytes; a failing operation returns the negative of its
// message's code. kerol's driver writes the text to standard error, a
// library caller may keep the code and word it in its own way.
#pragma once

#include <string_view>

namespace kerol {

// Message codes. Errors end the reading or the checks; warnings do not.
enum PuzzleMessageCode : int {
  MSG_PICTURE_TOO_BIG = 1,  // a 301st row or column (reader)
  MSG_INVALID_CLUE = 2,     // a clue whose number is missing, below 1 or above 32767 (reader)
  MSG_NO_CLUE = 3,          // a clue line without a clue (reader)
  MSG_READ_FAILED = 4,      // the input stream failed; no text, the caller names the input
  MSG_EMPTY_PICTURE = 5,    // no row or no column (check_color_totals)
  MSG_COLOR_TOTALS = 6,     // a colour with different row and column totals (check_color_totals)
  MSG_CLUES_TOO_LONG = 7,   // a line whose spans exceed its length (prepare_lines)
  MSG_BAD_COLOR_ENTRY = 8,  // warning: a colour token too short, without its letter or its '='
  MSG_LONG_COLOR_NAME = 9,  // warning: a colour name of 31 characters or more
};

// One message. `line` is the file line (from 1) for the reader's errors, 0
// otherwise; `text` is the whole message as kerol prints it, "\n" included,
// and lives only for the call that receives it.
struct PuzzleMessage {
  PuzzleMessageCode code;
  int line;
  std::string_view text;
};

// Receives the messages of one reading or check.
class MessageSink {
 public:
  virtual void report(const PuzzleMessage& message) = 0;

 protected:
  ~MessageSink() = default;
};

// A sink that writes each message's text to standard error, as kerol does.
MessageSink& standard_error_sink();

// A sink that drops every message.
MessageSink& silent_sink();

}  // namespace kerol
