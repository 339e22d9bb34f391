/*
 * Builds a fresh set for each caller and blocks nothing itself.
 */
#include "base/stop_signals.h"

namespace base {

sigset_t stop_signal_set() {
  sigset_t set;
  // sigaddset needs a set that has been initialised.
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace base
