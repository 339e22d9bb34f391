// Timing of a server's start and first calls; see start_trace.h.
#include "base/start_trace.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "base/output.h"

namespace start_trace {
namespace {

double milliseconds(std::chrono::nanoseconds span) { return std::chrono::duration<double, std::milli>(span).count(); }

// Seconds since boot when the process began (the kernel's count, in clock
// ticks), so that the figures match a client's that times from the spawn.
double process_began() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold spaces: fields are counted after its ')'.
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(text.substr(name_end + 2));
  std::string field;
  // The start time is the 22nd field; the state, the 3rd, follows the name.
  for (int at = 3; at < 22 && fields >> field;) ++at;
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return 0;
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double seconds_since_boot() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void tell(std::string_view line) {
  static const double began = process_began();
  const double since_start = seconds_since_boot() - began;
  base::write_stderr(fmt::format("start trace +{:.3f} s [{}] {}\n", since_start, ::syscall(SYS_gettid), line));
}

}  // namespace

bool enabled() {
  static const bool on = std::getenv("CVN_START_TRACE") != nullptr;
  return on;
}

void mark(std::string_view what) {
  if (enabled()) tell(what);
}

Step::Step(std::string_view what) : what_(what) {
  if (!enabled()) return;
  from_ = edit_trace::Clock::now();
  times_at_start_ = edit_trace::thread_times();
}

Step::~Step() {
  if (from_ == edit_trace::Clock::time_point{}) return;
  const edit_trace::ThreadTimes now = edit_trace::thread_times();
  tell(fmt::format("{}: {:.1f} ms (ran {:.1f} ms, waited for a processor {:.1f} ms, {} page faults)", what_,
                   milliseconds(edit_trace::Clock::now() - from_), milliseconds(now.ran - times_at_start_.ran),
                   milliseconds(now.waited - times_at_start_.waited), now.page_faults - times_at_start_.page_faults));
}

}  // namespace start_trace
