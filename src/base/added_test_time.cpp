// Added test time; see added_test_time.h.
#include "base/added_test_time.h"

#include <cstdlib>
#include <thread>

namespace base {

// Reads a delay from the environment, which the second function sleeps for; unset, empty, zero and
// negative values add nothing.
std::chrono::milliseconds added_test_time(const char* variable) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return std::chrono::milliseconds(0);
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // For "20ms" strtol stops at the m, so *end is not the terminator and the result is 0.
  return *end == '\0' && value > 0 ? std::chrono::milliseconds(value) : std::chrono::milliseconds(0);
}

void stand_for_slow_step(const char* variable) {
  if (const auto added = added_test_time(variable); added.count() > 0) std::this_thread::sleep_for(added);
}

}  // namespace base
