// Locks the full -p -v output of example puzzles that need levels 0 to 3 (and
// of the contradictory one): every step of the sweep and the search, the
// report and the picture must stay byte for byte what tests/golden/ holds, so
// that no change of speed can change a single step. The report's time line is
// masked.
//
// After a deliberate change of behaviour, regenerate the files with
//   KEROL_UPDATE_GOLDEN=1 build/<dir>/tests/kerol_tests --gtest_filter='TraceLock*'
// and review the difference before committing it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

void write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

// "===== time 00:00:00.001=====" -> "===== time --:--:--.---====="
std::string mask_time(const std::string& out) {
  const std::string head = "===== time ";
  std::string masked = out;
  for (size_t at = 0; (at = masked.find(head, at)) != std::string::npos;) {
    const size_t start = at + head.size();
    const size_t end = masked.find("=====", start);
    if (end == std::string::npos) break;
    masked.replace(start, end - start, "--:--:--.---");
    at = start;
  }
  return masked;
}

bool updating() {
  const char* value = std::getenv("KEROL_UPDATE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

struct Locked {
  const char* name;    // golden files tests/golden/<name>.out and .err
  const char* puzzle;  // below the source tree
  const char* level;   // value for -l
  int status;
};

const Locked LOCKED[] = {
    {"small", "examples/small.txt", "1", 0},                          // line logic alone
    {"quilt-30x30", "examples/quilt-30x30.txt", "1", 0},              // level 1
    {"twin-knots-10x10", "examples/twin-knots-10x10.txt", "2", 0},    // level 2
    {"three-knots-10x10", "examples/three-knots-10x10.txt", "3", 0},  // level 3
    {"clash-10x10", "examples/clash-10x10.txt", "3", 1},              // contradiction at depth 0
};

TEST(TraceLock, TracesMatchTheGoldenFiles) {
  for (const Locked& lock : LOCKED) {
    SCOPED_TRACE(lock.name);
    const RunResult run = run_kerol({"-p", "-v", "-l", lock.level, source_path(lock.puzzle)});
    EXPECT_EQ(run.status, lock.status);
    const std::string out = mask_time(run.out);
    const std::string out_path = source_path(std::string("tests/golden/") + lock.name + ".out");
    const std::string err_path = source_path(std::string("tests/golden/") + lock.name + ".err");
    if (updating()) {
      write_file(out_path, out);
      write_file(err_path, run.err);
      continue;
    }
    const std::string golden_out = read_file(out_path);
    const std::string golden_err = read_file(err_path);
    ASSERT_FALSE(golden_err.empty()) << "missing " << err_path;
    EXPECT_TRUE(out == golden_out) << "standard output differs from " << out_path;
    if (run.err != golden_err) {
      // Name the first differing trace line rather than dumping the trace.
      size_t at = 0;
      while (at < run.err.size() && at < golden_err.size() && run.err[at] == golden_err[at]) ++at;
      const size_t line_start = golden_err.rfind('\n', at == 0 ? 0 : at - 1);
      const size_t from = line_start == std::string::npos ? 0 : line_start + 1;
      ADD_FAILURE() << "standard error differs from " << err_path << " at byte " << at
                    << ":\n  golden: " << golden_err.substr(from, golden_err.find('\n', from) - from)
                    << "\n  now:    " << run.err.substr(from, run.err.find('\n', from) - from);
    }
  }
}

TEST(TraceLock, TimeMaskKeepsEverythingElse) {
  EXPECT_EQ(mask_time("allsteps=9\n===== time 00:00:01.046=====\n rrr \n"),
            "allsteps=9\n===== time --:--:--.---=====\n rrr \n");
  EXPECT_EQ(mask_time("no report\n"), "no report\n");
}

}  // namespace
