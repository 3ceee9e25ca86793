// Helpers shared by kerolkit's tests: running the program, reading and
// writing scratch files, and the corpus location.
#pragma once

#include <string>
#include <vector>

#include "kit/messages.h"
#include "kit/model.h"

namespace kit_test {

// The result of one run of a program.
struct RunResult {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Where a run's standard output goes: captured into RunResult::out, the
// device that is always full, or a closed descriptor.
enum class Output { captured, full, closed };

// Runs `binary` with `args` (no shell), `input` on standard input; with
// `address_space` above 0, the run may map at most that many bytes.
RunResult run_program(const std::string& binary, const std::vector<std::string>& args, const std::string& input = "",
                      Output output = Output::captured, size_t address_space = 0);
RunResult run_kerolkit(const std::vector<std::string>& args, const std::string& input = "",
                       Output output = Output::captured, size_t address_space = 0);

// Whether the tests (and the programs) are built with a sanitizer, whose
// shadow memory no address-space limit leaves room for.
bool built_with_sanitizer();

// A fresh, empty directory for one test's files.
std::string scratch_dir();
void write_text(const std::string& path, const std::string& text);
std::string read_text(const std::string& path);
bool file_exists(const std::string& path);

// The shared corpus: KEROL_CORPUS_DIR from the environment, else the folder
// the build was configured with. corpus_dir() is "" when it is absent, and
// corpus_missing() then says why, for the test's skip message.
std::string corpus_dir();
std::string corpus_missing();
// Files of `dir` whose names end in `suffix`, sorted.
std::vector<std::string> files_with_suffix(const std::string& dir, const std::string& suffix);

// A decoded PNG: 8-bit RGB pixels, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // width * height * 3 bytes
  // 0xRRGGBB of pixel (x, y).
  int pixel(int x, int y) const;
};
// Decodes PNG bytes (any colour type, converted to 8-bit RGB); false when
// they are no PNG.
bool decode_png(const std::string& bytes, Image& image);

// Messages named "in" for reader tests.
kit::Messages test_messages();

// The clue lines of a puzzle as kerol writes them ("r3", "1 2"), rows then
// ":" then columns, with each colour shown as `letter_of(colour)`.
std::string clue_text(const kit::Puzzle& puzzle);

}  // namespace kit_test
