// webpbn XML puzzle sets.
#include "kit/formats.h"

namespace kit {

int read_xml(const std::string&, int, Puzzle& puzzle, Messages& messages) {
  puzzle = Puzzle{};
  return error(messages, 0, "webpbn XML is not read yet");
}

int write_xml(const Puzzle&, std::string& out, Messages& messages) {
  out.clear();
  return error(messages, 0, "webpbn XML is not written yet");
}

}  // namespace kit
