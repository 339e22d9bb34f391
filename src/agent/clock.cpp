/*
 * Supplies one process-wide wall clock, which cuts system time down to whole milliseconds.
 */
#include "agent/clock.h"

#include <chrono>

namespace agent {
namespace {

class SystemClock final : public Clock {
 public:
  std::uint64_t now_ms() const override {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    // Cast to unsigned, a negative count would become a huge time.
    if (since.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }
};

}  // namespace

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace agent
