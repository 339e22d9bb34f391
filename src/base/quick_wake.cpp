// The short slice of a sleeping thread; see quick_wake.h.
#include "base/quick_wake.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace base {

namespace {

// The kernel's sched_attr (linux/sched/types.h), which glibc 2.36 does not
// declare.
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

// The shortest the kernel allows (0.1 ms): a waking thread then comes
// before a neighbour with the usual slice (0.75 ms times 1 + log2 of the
// processors, 3 ms on 15).
constexpr std::uint64_t kShortSliceNs = 100'000;

// Cleared at the first refusal: the kernel has no slice of its own for an
// ordinary thread, or refuses it, and nothing is asked again.
std::atomic<bool> slices_work{true};
thread_local bool short_now = false;

bool ask_slice(std::uint64_t runtime_ns) {
  if (!slices_work.load(std::memory_order_relaxed)) return false;
  const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
  // Only a thread under the ordinary policy: a batch or idle one (chrt)
  // keeps what it was given.
  if (::sched_getscheduler(self) != SCHED_OTHER) return false;
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(self));
  if (nice == -1 && errno != 0) return false;
  // The thread's own nice value goes with the call (the call sets it too),
  // so a niced process stays as niced as it was.
  SchedAttr attr{.size = sizeof(SchedAttr),
                 .sched_policy = SCHED_OTHER,
                 .sched_flags = 0,
                 .sched_nice = nice,
                 .sched_priority = 0,
                 .sched_runtime = runtime_ns,
                 .sched_deadline = 0,
                 .sched_period = 0};
  if (::syscall(SYS_sched_setattr, 0, &attr, 0) == 0) return true;
  slices_work.store(false, std::memory_order_relaxed);
  return false;
}

}  // namespace

QuickWake::QuickWake() {
  if (!short_now && ask_slice(kShortSliceNs)) {
    short_now = true;
    asked_ = true;
  }
}

QuickWake::~QuickWake() { awake(); }

void QuickWake::awake() {
  if (!asked_) return;
  asked_ = false;
  // (0: the kernel's usual slice.)
  (void)ask_slice(0);
  short_now = false;
}

bool has_quick_wake_slice() { return short_now; }

}  // namespace base
