// Work run at a lower priority runs lowered and hands back its value or
// its fault, while the caller keeps its own priority.
#include "base/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

int own_nice() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

TEST(ThreadPriority, WorkRunsLoweredAndTheCallerKeepsItsPriority) {
  const int before = own_nice();
  const int seen = base::run_at_lower_priority([] { return own_nice(); }, 12);
  EXPECT_EQ(seen, std::max(before, 12));
  EXPECT_EQ(own_nice(), before);

  bool ran = false;
  base::run_at_lower_priority([&] { ran = true; });
  EXPECT_TRUE(ran);

  EXPECT_THROW(base::run_at_lower_priority([]() -> int { throw std::runtime_error("stopped"); }),
               std::runtime_error);
  EXPECT_EQ(own_nice(), before);
}

}  // namespace
