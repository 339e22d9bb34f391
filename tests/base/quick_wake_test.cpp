// The short slice a sleeping thread asks for: asked in the scope, the usual
// slice again once awake, and never a change of the thread's nice value (a
// niced process must stay as niced as it was; the call that sets the slice
// sets the nice value too).
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "base/quick_wake.h"

namespace {

struct SchedAttr {
  std::uint32_t size;
  std::uint32_t sched_policy;
  std::uint64_t sched_flags;
  std::int32_t sched_nice;
  std::uint32_t sched_priority;
  std::uint64_t sched_runtime;
  std::uint64_t sched_deadline;
  std::uint64_t sched_period;
};

// The calling thread's slice (ns) and nice value.
bool read_attr(SchedAttr& attr) {
  attr = SchedAttr{};
  return ::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0;
}

int own_nice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); }

TEST(QuickWake, AShortSliceWhileAsleepTheUsualOneAwakeAndTheNiceValueKept) {
  // On a thread of its own, niced first as `nice cvn` would be.
  std::thread([] {
    ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 5), 0);
    SchedAttr before{};
    ASSERT_TRUE(read_attr(before));
    {
      base::QuickWake waking;
      if (!base::has_quick_wake_slice()) GTEST_SKIP() << "this kernel gives an ordinary thread no slice of its own";
      SchedAttr asleep{};
      ASSERT_TRUE(read_attr(asleep));
      EXPECT_EQ(asleep.sched_runtime, 100'000u);
      EXPECT_EQ(asleep.sched_nice, 5);
      EXPECT_EQ(own_nice(), 5);
      {
        base::QuickWake nested;  // already short: left as it is
        EXPECT_TRUE(base::has_quick_wake_slice());
      }
      EXPECT_TRUE(base::has_quick_wake_slice()) << "the inner scope did not ask, so it gives nothing back";
      waking.awake();
      EXPECT_FALSE(base::has_quick_wake_slice());
      SchedAttr awake{};
      ASSERT_TRUE(read_attr(awake));
      EXPECT_EQ(awake.sched_runtime, before.sched_runtime) << "the usual slice again";
      EXPECT_EQ(awake.sched_nice, 5);
    }  // (awake already: the end of the scope asks nothing more)
    EXPECT_EQ(own_nice(), 5);
  }).join();
}

}  // namespace
