// check when the system runs short: threads it cannot start.

#include <gtest/gtest.h>

#include <atomic>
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
    const size_t got = kit::start_workers(pool, 5, [&] { ++runs; }, start);
    EXPECT_EQ(got, std::min<size_t>(allowed, 5));
    EXPECT_EQ(pool.size(), got);
    for (std::thread& thread : pool) thread.join();
    EXPECT_EQ(runs.load(), static_cast<int>(got));
  }
}

}  // namespace
