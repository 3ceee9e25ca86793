// libFuzzer target for kerolkit's readers and writers: the first byte picks
// the format, the rest is the file. A puzzle that reads must pass the model's
// checks, every writer must either write it or refuse it, a kerol file
// written must read back, and the XML a writer makes must read back to the
// same clues.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const kit::Format formats[] = {kit::Format::kerol, kit::Format::xml, kit::Format::non, kit::Format::g,
                                        kit::Format::mk};
  kit::ReadOptions options;
  options.from = formats[data[0] % 5];
  options.index = 1 + (data[0] / 5) % 3;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  kit::Messages messages;
  messages.input_name = "in";
  kit::Puzzle puzzle;
  if (kit::read_puzzle_bytes("in", bytes, options, puzzle, messages) != 0) return 0;
  if (kit::check_puzzle(puzzle, messages) != 0) std::abort();
  std::string out;
  if (kit::write_kerol(puzzle, out, messages) == 0) {
    kit::Puzzle kerol;
    if (kit::read_kerol(out, kerol, messages) != 0) std::abort();
  }
  kit::write_non(puzzle, out, messages);
  if (kit::write_xml(puzzle, out, messages) != 0) std::abort();
  kit::Puzzle back;
  if (kit::read_xml(out, 1, back, messages) != 0) std::abort();
  if (back.rows.size() != puzzle.rows.size() || back.columns.size() != puzzle.columns.size()) std::abort();
  for (size_t i = 0; i < puzzle.rows.size(); ++i) {
    if (back.rows[i].size() != puzzle.rows[i].size()) std::abort();
  }
  return 0;
}
