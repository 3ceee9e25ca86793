/*
 * Builds each message as one line of text in the caller's Messages, prefixed with the program
 * name; nothing is printed here. Errors also count themselves and leave their details behind,
 * while warnings and notes add text alone.
 */
#include "kit/messages.h"

#include "kit/text_util.h"

namespace kit {

namespace {

void add(Messages& messages, int line, const char* kind, const std::string& what) {
  messages.text += "kerolkit: ";
  messages.text += printable(messages.input_name);
  if (line > 0) {
    messages.text += ':';
    messages.text += std::to_string(line);
  }
  messages.text += ": ";
  messages.text += kind;
  messages.text += printable(what);
  messages.text += '\n';
}

}  // namespace

int error(Messages& messages, int line, const std::string& what) {
  add(messages, line, "", what);
  // The old count is tested, so later errors leave the first one's text and line untouched.
  if (messages.errors++ == 0) {
    messages.first_error = what;
    messages.first_error_line = line;
  }
  return -1;
}

void warning(Messages& messages, int line, const std::string& what) { add(messages, line, "warning: ", what); }

void note(Messages& messages, const std::string& what) { add(messages, 0, "note: ", what); }

void program_message(Messages& messages, const std::string& what) {
  messages.text += "kerolkit: ";
  messages.text += printable(what);
  messages.text += '\n';
}

}  // namespace kit
