// The idle watchdog; see idle_watchdog.h.
#include "mcp/idle_watchdog.h"

#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "base/output.h"
#include "mcp/kept_copy_file.h"
#include "mcp/server_settings.h"

namespace mcp {

std::uint64_t idle_timeout_from_env() { return unsigned_env_or("CV_IDLE_TIMEOUT_SECS", default_idle_timeout_secs); }

WatchdogStep watchdog_step(std::chrono::seconds timeout, std::chrono::steady_clock::duration elapsed) {
  WatchdogStep step;
  if (elapsed >= timeout) {
    step.shut_down = true;
    return step;
  }
  auto remaining = timeout - elapsed;
  if (remaining > idle_warning_lead) {
    step.sleep = remaining - idle_warning_lead;
  } else {
    step.warn_seconds_left = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(remaining).count());
    step.sleep = remaining;
  }
  return step;
}

void start_idle_watchdog(std::uint64_t timeout_secs, std::filesystem::path pid_file, const ActivitySignal& activity) {
  std::thread([timeout_secs, pid_file = std::move(pid_file), &activity] {
    const std::chrono::seconds timeout(static_cast<std::chrono::seconds::rep>(
        std::min<std::uint64_t>(timeout_secs, std::chrono::seconds::max().count() / 2)));
    for (;;) {
      WatchdogStep step = watchdog_step(timeout, std::chrono::steady_clock::now() - activity.latest());
      if (step.shut_down) {
        base::eprint("MCP idle for {}s — shutting down (pid {}). Restart your AI client to reconnect.\n", timeout_secs,
                     ::getpid());
        std::error_code ignored;
        std::filesystem::remove(pid_file, ignored);
        (void)KeptCopyWrites::of_process().close(std::chrono::steady_clock::now() + std::chrono::seconds(10));
        std::_Exit(0);
      }
      if (step.warn_seconds_left)
        base::eprint("MCP server will shut down in {}s due to inactivity. Send any tool call to reset the timer.\n",
                     *step.warn_seconds_left);
      std::this_thread::sleep_for(step.sleep);
    }
  }).detach();
}

}  // namespace mcp
