/*
 * Takes a built orchestrator through one session in the foreground: flush the log, show the
 * banner, start the timers, block until interrupted, then signal the stop.
 */
#include "agent/run_loop.h"

#include <spdlog/spdlog.h>

#include "base/output.h"
#include "base/panic.h"
#include "base/text.h"

namespace agent {

void run_start_sequence(Orchestrator& orchestrator, const std::function<bool()>& listen,
                        const std::function<bool()>& wait_for_interrupt) {
  // Listening starts before anything is shown, so an interrupt sent as soon
  // as the banner appears is not lost.
  const bool listening = listen();
  // Null when the log is disabled; a failed sync is only logged and does not prevent the start.
  if (WriteAheadLog* wal = orchestrator.wal()) {
    spdlog::info("Recovering from WAL...");
    if (auto synced = wal->sync())
      spdlog::info("WAL recovery complete");
    else
      spdlog::warn("WAL recovery warning: {}", synced.error());
  }
  base::print("Agent orchestrator started.\n  WAL: {}\n\nCommands:\n  cvn agent submit 'task name' -t implement\n"
              "  cvn agent status\n  cvn agent worker\n",
              base::debug_quoted(orchestrator.config().wal_dir.string()));
  orchestrator.start();
  spdlog::info("Orchestrator running. Press Ctrl+C to stop.");
  // When listening failed, the wait is never entered and the process aborts here, after the banner
  // and the start.
  if (!listening || !wait_for_interrupt()) base::panic("Failed to listen for ctrl+c");
  spdlog::info("Shutting down orchestrator...");
  // Only signals the periodic threads; the orchestrator's destructor joins them.
  orchestrator.stop();
}

}  // namespace agent
