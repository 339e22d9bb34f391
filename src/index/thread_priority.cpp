// Thread priority; see thread_priority.h.
#include "index/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace indexing {

void lower_own_priority() {
  // PRIO_PROCESS given a kernel thread id affects that thread alone; the process id would select
  // the main thread instead.
  const auto thread_id = static_cast<id_t>(::syscall(SYS_gettid));
  (void)::setpriority(PRIO_PROCESS, thread_id, 10);
}

}  // namespace indexing
