// Lowering the calling thread's priority; see thread_priority.h.
#include "base/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace base {

void lower_own_priority(int nice) {
  const auto thread_id = static_cast<id_t>(::syscall(SYS_gettid));
  // Only ever lower: a thread of a process the user started niced stays
  // as niced as it was (a privileged one could otherwise raise itself).
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, thread_id);
  if (errno == 0 && now >= nice) return;
  (void)::setpriority(PRIO_PROCESS, thread_id, nice);
}

}  // namespace base
