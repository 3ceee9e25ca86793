/*
 * Runs programs for the kit tests and gives them scratch folders, file helpers, the corpus folder,
 * PNG decoding and a plain text form of a puzzle's clues. A run takes a folder from scratch_dir,
 * writes the input there, forks, waits, reads the outputs back and removes the folder. Scratch
 * folders lie under one root per process, which goes when the process exits normally. A missing
 * file reads as empty text and a missing corpus gives an empty path, so callers must tell those
 * cases apart themselves.
 */
#include "kit_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kit_test {

RunResult run_program(const std::string& binary, const std::vector<std::string>& args, const std::string& input,
                      Output output, size_t address_space) {
  // Files, not pipes, carry the three streams, so the parent can simply wait: a program with much
  // output cannot block on a full pipe.
  const std::string dir = scratch_dir();
  const std::string in_path = dir + "/stdin", out_path = dir + "/stdout", err_path = dir + "/stderr";
  write_text(in_path, input);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(in_path.c_str(), O_RDONLY);
    // Every write to /dev/full fails with ENOSPC. The stdout file is then never made, and
    // result.out is empty.
    const int out = output == Output::full ? ::open("/dev/full", O_WRONLY)
                                           : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (output == Output::closed) ::close(1);
    ::alarm(180);  // a program that hangs is ended, and the test fails
    if (address_space > 0) {
      // Set after the fork, so it binds the child alone, and it stays in force across execv.
      const rlimit limit{address_space, address_space};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunResult result;
  // A program ended by a signal, the alarm's included, gives -1; a failed execv gives 127.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  std::filesystem::remove_all(dir);
  return result;
}

RunResult run_kerolkit(const std::vector<std::string>& args, const std::string& input, Output output,
                       size_t address_space) {
  return run_program(KEROLKIT_BINARY, args, input, output, address_space);
}

// GCC announces sanitizers by macros, Clang through __has_feature. That test has an #if of its own
// because a compiler without __has_feature could not parse the line.
bool built_with_sanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

namespace {

// The folder of this test process's scratch folders, made on first use and
// removed with everything in it when the process ends, so that a test that
// does not remove its own leaves nothing behind.
class ScratchRoot {
 public:
  ScratchRoot() {
    path = (std::filesystem::temp_directory_path() / "kerolkit-test-XXXXXX").string();
    if (::mkdtemp(path.data()) == nullptr) std::abort();
  }
  // A copy's destructor would remove the folder while the other object still uses it.
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
  ~ScratchRoot() {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal, which in a destructor
    // would end the process.
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace

std::string scratch_dir() {
  // The child in run_program leaves by execv or _exit, and neither runs static destructors, so it
  // cannot delete this root under its parent.
  static const ScratchRoot root;
  std::string pattern = root.path + "/scratch-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

namespace {
std::string corpus_setting() {
  const char* env = std::getenv("KEROL_CORPUS_DIR");
  // An empty variable counts as unset and gives way to the path compiled in.
  return env != nullptr && env[0] != '\0' ? env : KEROL_CORPUS_DIR;
}
}  // namespace

std::string corpus_dir() {
  const std::string dir = corpus_setting();
  return std::filesystem::is_directory(dir) ? dir : "";
}

std::string corpus_missing() {
  return "the shared puzzle corpus is not at " + corpus_setting() +
         "; set KEROL_CORPUS_DIR to its folder to run this test";
}

std::vector<std::string> files_with_suffix(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> names;
  if (!std::filesystem::is_directory(dir)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The strict comparison leaves out a file whose whole name is the suffix.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      names.push_back(name);
    }
  }
  // Directory order is unspecified; sorting makes runs repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

int Image::pixel(int x, int y) const {
  // Three bytes a pixel, without a range check: at width 5, pixel (1, 2) starts at byte (2 * 5 +
  // 1) * 3 = 33.
  const unsigned char* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
  return (p[0] << 16) | (p[1] << 8) | p[2];
}

bool decode_png(const std::string& bytes, Image& image) {
  png_image decoded{};
  decoded.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&decoded, bytes.data(), bytes.size()) == 0) return false;
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
  decoded.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(decoded.width);
  image.height = static_cast<int>(decoded.height);
  image.rgb.assign(PNG_IMAGE_SIZE(decoded), 0);
  const bool ok = png_image_finish_read(&decoded, nullptr, image.rgb.data(), 0, nullptr) != 0;
  png_image_free(&decoded);
  return ok;
}

kit::Messages test_messages() {
  kit::Messages messages;
  messages.input_name = "in";
  return messages;
}

std::string clue_text(const kit::Puzzle& puzzle) {
  auto letter = [&](int color) -> std::string {
    const kit::Colour& colour = puzzle.palette[static_cast<size_t>(color)];
    // Black is known by its name, so its symbol never shows, whatever letter the file gave it.
    if (colour.name == "black") return "";
    return colour.symbol.empty() ? "?" : colour.symbol;
  };
  std::string text;
  auto lines = [&](const std::vector<kit::Line>& all) {
    for (const kit::Line& line : all) {
      std::string one;
      for (const kit::Run& run : line) {
        if (!one.empty()) one += ' ';
        one += letter(run.color) + std::to_string(run.length);
      }
      text += (one.empty() ? "-" : one) + "\n";
    }
  };
  lines(puzzle.rows);
  text += ":\n";
  lines(puzzle.columns);
  return text;
}

}  // namespace kit_test
