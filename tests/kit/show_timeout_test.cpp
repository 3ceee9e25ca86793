// show --timeout bounds either solver: kerol's search, which cannot be
// stopped from inside, ends with its time, and the limit is refused when it
// is no number of seconds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit_support.h"

namespace {

using kit_test::run_kerolkit;

// One black cell in each row and column of a 14 x 14 grid: 14! pictures,
// and trial levels up to 9 that find nothing to settle take kerol minutes.
std::string permutation_puzzle() {
  std::string lines;
  for (int i = 0; i < 14; ++i) lines += "1\n";
  return lines + ":\n" + lines;
}

TEST(KitShow, TimeoutEndsKerolsSearch) {
  const std::string dir = kit_test::scratch_dir();
  const std::string path = dir + "/permutation.txt";
  kit_test::write_text(path, permutation_puzzle());
  const kit_test::RunResult run = run_kerolkit({"show", "--kerol-level", "9", "--timeout", "0.5", path});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kerolkit: " + path + ": kerol's solver did not finish within 0.5 seconds\n");
  // Within its time the same solver draws what it settles.
  kit_test::write_text(path, "1\n3\n1\n:\n1\n3\n1\n");
  const kit_test::RunResult quick = run_kerolkit({"show", "--kerol-level", "9", "--timeout", "60", path});
  EXPECT_EQ(quick.status, 0) << quick.err;
  EXPECT_EQ(quick.out, ". ##. \n######\n. ##. \n");
  std::filesystem::remove_all(dir);
}

TEST(KitShow, TimeoutMustBeSeconds) {
  for (const char* value : {"0", "-1", "soon", "1e10"}) {
    SCOPED_TRACE(value);
    const kit_test::RunResult run = run_kerolkit({"show", "--timeout", value, "x.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, std::string("kerolkit: show: --timeout takes a number of seconds above 0 and at most "
                                   "1000000000, not '") +
                           value + "'\n");
  }
}

}  // namespace
