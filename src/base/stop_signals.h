// The signals that ask a process to stop (SIGTERM, SIGINT): the commands
// that take them themselves block them, read them from a descriptor or
// hand them to their own listeners, and their children start without them.
#pragma once

#include <signal.h>

namespace base {

sigset_t stop_signal_set();

}  // namespace base
