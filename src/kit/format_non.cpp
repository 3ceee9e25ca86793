// Simpson's .non files and their extensions.
#include "kit/formats.h"

namespace kit {

int read_non(const std::string&, Puzzle& puzzle, Messages& messages) {
  puzzle = Puzzle{};
  return error(messages, 0, ".non files are not read yet");
}

int write_non(const Puzzle&, std::string& out, Messages& messages) {
  out.clear();
  return error(messages, 0, ".non files are not written yet");
}

}  // namespace kit
