// What -o does to the file it names: standard output under another name is
// written in place.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/io.h"
#include "kit_support.h"

namespace {

const char* const CROSS = "1\n3\n1\n:\n1\n3\n1\n";
const char* const CONVERTED = "1\n3\n1\n:\n1\n3\n1\n/\n";

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A shell script around kerolkit; $0 is kerolkit, $1 the puzzle, $2 a log.
kit_test::RunResult run_script(const std::string& script, const std::string& puzzle, const std::string& log) {
  return kit_test::run_program("/bin/sh", {"-c", script, KEROLKIT_BINARY, puzzle, log});
}

TEST(KitOutputFile, StandardOutputUnderAnyNameIsWrittenInPlace) {
  const std::string dir = kit_test::scratch_dir();
  const std::string puzzle = dir + "/cross.txt", log = dir + "/log";
  kit_test::write_text(puzzle, CROSS);
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"dev_stdout", "{ echo H; \"$0\" convert -o /dev/stdout \"$1\"; echo T; } >> \"$2\""},
      {"own_name", "{ echo H; \"$0\" convert -o \"$2\" \"$1\"; echo T; } >> \"$2\""},
      {"dev_fd", "echo H >> \"$2\"; \"$0\" convert -o /dev/fd/3 \"$1\" 3>> \"$2\"; echo T >> \"$2\""},
      {"proc_fd", "{ echo H; \"$0\" convert -o /proc/self/fd/1 \"$1\"; echo T; } > \"$2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit_test::write_text(log, std::string("OLD\n"));
    const bool truncates = std::string(c.script).find("} > ") != std::string::npos;
    const kit_test::RunResult run = run_script(c.script, puzzle, log);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(kit_test::read_text(log), std::string(truncates ? "" : "OLD\n") + "H\n" + CONVERTED + "T\n");
  }
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"cross.txt", "log"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
