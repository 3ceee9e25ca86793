// The inputs of the check verb: the files named, and with -r the puzzle
// files under each directory named.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "kit/check.h"
#include "kit/formats.h"

namespace kit {

namespace {

bool is_directory(const std::string& path, bool follow) {
  struct stat st {};
  const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return rc == 0 && S_ISDIR(st.st_mode);
}

// Adds the puzzle files under `dir` to `inputs`, each directory's entries in
// byte order of their names, a subdirectory where its name sorts. Symbolic
// links to directories are not followed, so no loop of links is walked.
int add_directory(const std::string& dir, std::vector<std::string>& inputs, Messages& messages) {
  std::error_code failed;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(dir, failed), end; !failed && it != end; it.increment(failed)) {
    names.push_back(it->path().filename().string());
  }
  if (failed) {
    program_message(messages, "check: cannot read the directory " + dir + ": " + failed.message());
    return -1;
  }
  std::sort(names.begin(), names.end());
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    if (is_directory(path, false)) {
      if (add_directory(path, inputs, messages) < 0) return -1;
    } else if (format_by_extension(name) != Format::unknown && !is_directory(path, true)) {
      inputs.push_back(path);
    }
  }
  return 0;
}

}  // namespace

int expand_inputs(const std::vector<std::string>& operands, bool recursive, std::vector<std::string>& inputs,
                  Messages& messages) {
  inputs.clear();
  for (const std::string& operand : operands) {
    if (operand == "-" || !is_directory(operand, true)) {
      inputs.push_back(operand);
    } else if (!recursive) {
      program_message(messages, "check: " + operand + " is a directory; -r checks the puzzle files under it");
      return -1;
    } else {
      const size_t before = inputs.size();
      if (add_directory(operand, inputs, messages) < 0) return -1;
      if (inputs.size() == before) {
        program_message(messages, "check: " + operand + " holds no puzzle file (.txt, .xml, .non, .g, .mk)");
        return -1;
      }
    }
  }
  return 0;
}

}  // namespace kit
