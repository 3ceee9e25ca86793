#include "kit/messages.h"

namespace kit {

namespace {

// A message is one line of text for a terminal: the bytes of file names and
// of quoted input that would end it early (NUL), break it (newlines) or act
// on the terminal (escape sequences) are written as '?'.
void append_printable(std::string& text, const std::string& part) {
  for (char c : part) {
    const unsigned char byte = static_cast<unsigned char>(c);
    text += byte < 0x20 || byte == 0x7f ? '?' : c;
  }
}

void add(Messages& messages, int line, const char* kind, const std::string& what) {
  messages.text += "kerolkit: ";
  append_printable(messages.text, messages.input_name);
  if (line > 0) {
    messages.text += ':';
    messages.text += std::to_string(line);
  }
  messages.text += ": ";
  messages.text += kind;
  append_printable(messages.text, what);
  messages.text += '\n';
}

}  // namespace

int error(Messages& messages, int line, const std::string& what) {
  add(messages, line, "", what);
  ++messages.errors;
  return -1;
}

void warning(Messages& messages, int line, const std::string& what) { add(messages, line, "warning: ", what); }

void note(Messages& messages, const std::string& what) { add(messages, 0, "note: ", what); }

void program_message(Messages& messages, const std::string& what) {
  messages.text += "kerolkit: ";
  append_printable(messages.text, what);
  messages.text += '\n';
}

}  // namespace kit
