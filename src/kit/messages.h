// Messages about one input: errors and warnings as
// "kerolkit: FILE:LINE: what is wrong", gathered as text so that tests read
// them and the command line prints them once the work is done.
#pragma once

#include <string>

namespace kit {

struct Messages {
  std::string input_name;      // the file name as given, "-" for standard input
  std::string text;            // every message so far, one per line
  int errors = 0;              // errors reported (warnings are not counted)
  std::string first_error;     // what the first error said, without the file name and line
  int first_error_line = 0;    // its line, 0 for none
  bool output_failed = false;  // a write to standard output failed and was reported
};

// "kerolkit: NAME:LINE: what\n"; without a line number (0) "kerolkit: NAME: what\n".
// Returns -1, so that a reader can `return error(...)`.
int error(Messages& messages, int line, const std::string& what);
void warning(Messages& messages, int line, const std::string& what);
// A note on the whole input: "kerolkit: NAME: note: what\n".
void note(Messages& messages, const std::string& what);

// A message about the program itself, not an input: "kerolkit: what\n".
void program_message(Messages& messages, const std::string& what);

}  // namespace kit
