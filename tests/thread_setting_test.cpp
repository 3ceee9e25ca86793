// How KEROL_THREADS is read, as the manual page says: a whole number from 1
// up with blanks before it, at most 256; anything else means the default.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "search/trial_pool.h"
#include "support.h"

using namespace kerol;

namespace {

TEST(ThreadSetting, KerolThreadsAsTheManualPageSays) {
  unsetenv("KEROL_THREADS");
  const int by_default = trial_threads_for_run();
  struct Case {
    const char* text;
    int threads;  // 0: the default
  };
  const Case cases[] = {
      {"1", 1},  {"4", 4},  {" 4", 4}, {"256", 256}, {"257", 256}, {"100000", 256},
      {"4 ", 0}, {"4x", 0}, {"0", 0},  {"-2", 0},    {"", 0},      {"four", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    setenv("KEROL_THREADS", c.text, 1);
    EXPECT_EQ(trial_threads_for_run(), c.threads > 0 ? c.threads : by_default);
  }
  unsetenv("KEROL_THREADS");
  const std::string man = read_file(std::string(KEROL_SOURCE_DIR) + "/doc/kerol.1");
  EXPECT_NE(man.find("a number above 256 means 256"), std::string::npos);
}

}  // namespace
