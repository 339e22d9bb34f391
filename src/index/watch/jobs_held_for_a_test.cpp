// The hold of a test; see jobs_held_for_a_test.h.
#include "index/watch/jobs_held_for_a_test.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace watcher {

namespace {

// Holds waiting callers back until the one path named in the environment has been routed; let_go
// carries that between threads and is never reset, and with no path named nothing waits.
const char* held_until() {
  static const char* const named = std::getenv("CVN_HOLD_JOBS_UNTIL");
  return named != nullptr && *named != '\0' ? named : nullptr;
}

std::atomic<bool> let_go{false};

}  // namespace

void note_routed_for_a_test(std::string_view path) {
  const char* named = held_until();
  if (named == nullptr || let_go.load(std::memory_order_acquire) || path != named) return;
  spdlog::warn("Jobs held for a test let go: {} was routed", path);
  let_go.store(true, std::memory_order_release);
}

void wait_while_jobs_held_for_a_test(const JobQueue& jobs) {
  if (held_until() == nullptr) return;
  // A closed queue ends the wait too, so a stop does not hang on a path that never comes.
  while (!let_go.load(std::memory_order_acquire) && !jobs.closed())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace watcher
