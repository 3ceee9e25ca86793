// Olšák's .g files (colour) and the .mk files (black and white).
#include "kit/formats.h"

namespace kit {

int read_g(const std::string&, Puzzle& puzzle, Messages& messages) {
  puzzle = Puzzle{};
  return error(messages, 0, ".g files are not read yet");
}

int read_mk(const std::string&, Puzzle& puzzle, Messages& messages) {
  puzzle = Puzzle{};
  return error(messages, 0, ".mk files are not read yet");
}

}  // namespace kit
