// check at its limits: threads it cannot start, an input whose reading
// needs more memory than is left, and the time limit.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "kit/check.h"
#include "kit_support.h"

namespace {

TEST(KitCheckLimits, WorkersCarryOnWithTheThreadsThatStarted) {
  for (const size_t allowed : {size_t{0}, size_t{1}, size_t{3}, size_t{8}}) {
    SCOPED_TRACE(allowed);
    size_t started = 0;
    const kit::ThreadStarter start = [&](const std::function<void()>& run) {
      if (started == allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      ++started;
      return std::thread(run);
    };
    std::atomic<int> runs{0};
    std::vector<std::thread> pool;
    const size_t got = kit::start_workers(
        pool, 5, [&] { ++runs; }, start);
    EXPECT_EQ(got, std::min<size_t>(allowed, 5));
    EXPECT_EQ(pool.size(), got);
    for (std::thread& thread : pool) thread.join();
    EXPECT_EQ(runs.load(), static_cast<int>(got));
  }
}

// Under a small address-space limit no worker thread gets its stack, and
// reading the large input runs out of memory: the small inputs before and
// after it are still checked, and the large one is reported as such.
TEST(KitCheckLimits, AnInputOutOfMemoryIsThatInputsError) {
  if (kit_test::built_with_sanitizer()) GTEST_SKIP() << "a sanitizer's shadow memory does not fit the limit";
  const std::string dir = kit_test::scratch_dir();
  const std::string small = dir + "/small.txt", large = dir + "/large.non";
  kit_test::write_text(small, "1\n3\n1\n:\n1\n3\n1\n");
  {
    std::ofstream out(large, std::ios::binary);
    const std::string blanks(1 << 20, ' ');
    for (int i = 0; i < 32; ++i) out << blanks;
  }
  const size_t limit = size_t{24} << 20;
  const kit_test::RunResult run =
      kit_test::run_kerolkit({"check", "-j", "2", small, large, small}, "", kit_test::Output::captured, limit);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(run.status, 2) << run.err;
  const std::string fine = small + "\tline\tsolutions=1 ";
  ASSERT_EQ(run.out.rfind(fine, 0), 0u) << run.out;
  const size_t second = run.out.find('\n') + 1;
  EXPECT_EQ(run.out.substr(second, large.size() + 9), large + "\terror\t-\n") << run.out;
  EXPECT_NE(run.out.find("\n" + fine), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "kerolkit: " + large + ": out of memory while reading\n");
}

// An endless input of NUL bytes is refused after its first block, as
// convert and show refuse it, not read to the 1 GiB limit (which the
// address-space limit here would not hold).
TEST(KitCheckLimits, EndlessBinaryInputIsRefusedAtItsFirstBlock) {
  const size_t limit = kit_test::built_with_sanitizer() ? 0 : size_t{64} << 20;
  const kit_test::RunResult run = kit_test::run_kerolkit({"check", "/dev/zero"}, "", kit_test::Output::captured, limit);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "/dev/zero\terror\t-\n");
  EXPECT_EQ(run.err,
            "kerolkit: /dev/zero:1: a NUL byte: puzzle files are text (a binary file, or text in UTF-16, is "
            "not read)\n");
}

// Counting every solution (--max 0) of the 30 x 30 puzzle with one cell
// per row and column means telling 30! pictures apart, over 2^30 states of
// the used columns: far beyond a fifth of a second on any machine. The time
// limit stops the count, and the line says timeout with the solutions found
// so far, not 'multiple'.
TEST(KitCheckLimits, CountStoppedByTheTimeLimitIsATimeout) {
  const std::string dir = kit_test::scratch_dir();
  const std::string path = dir + "/permutations.txt";
  std::string clues;
  for (int i = 0; i < 60; ++i) clues += i == 30 ? ":\n1\n" : "1\n";
  kit_test::write_text(path, clues);
  const kit_test::RunResult run = kit_test::run_kerolkit({"check", "--max", "0", "--timeout", "0.2", path});
  const kit_test::RunResult json = kit_test::run_kerolkit({"check", "--json", "--max", "0", "--timeout", "0.2", path});
  std::filesystem::remove_all(dir);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out.rfind(path + "\ttimeout\tsolutions=", 0), 0u) << run.out;
  const size_t count = path.size() + std::string("\ttimeout\tsolutions=").size();
  const size_t plus = run.out.find_first_not_of("0123456789", count);
  EXPECT_TRUE(run.out.compare(plus, 2, "+ ") == 0 || run.out.compare(count, 2, "0 ") == 0) << run.out;
  EXPECT_NE(json.out.find("\"verdict\": \"timeout\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"complete\": false"), std::string::npos) << json.out;
}

// The solver takes 63 colours besides the background. A .non file always
// declares black; unused, it takes none of them.
TEST(KitCheckLimits, SixtyThreeColoursBesidesTheBackground) {
  const std::string dir = kit_test::scratch_dir();
  for (const int colours : {63, 64}) {
    SCOPED_TRACE(colours);
    std::string text = "width " + std::to_string(colours) + "\nheight 1\n";
    std::string row, columns;
    for (int i = 0; i < colours; ++i) {
      char rgb[16];
      std::snprintf(rgb, sizeof rgb, "%06x", 0x010101 * (i + 1));
      text += "color c" + std::to_string(i) + " " + rgb + "\n";
      row += (i == 0 ? "c" : " c") + std::to_string(i) + " 1";
      columns += "c" + std::to_string(i) + " 1\n";
    }
    text += "rows\n" + row + "\ncolumns\n" + columns;
    const std::string path = dir + "/colours" + std::to_string(colours) + ".non";
    kit_test::write_text(path, text);
    const kit_test::RunResult run = kit_test::run_kerolkit({"check", path});
    if (colours == 63) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out.rfind(path + "\tline\t", 0), 0u) << run.out;
    } else {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "kerolkit: " + path +
                             ": the puzzle has 64 colours besides the background; the solver takes at most 63\n");
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(KitCheckLimits, TimeoutAboveTheLimitNamesIt) {
  const kit_test::RunResult run = kit_test::run_kerolkit({"check", "--timeout", "1e308", "x"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "kerolkit: check: --timeout takes a number of seconds above 0 and at most 1000000000, not '1e308'\n");
}

}  // namespace
