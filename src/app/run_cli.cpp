// Start-up: prepares the process in a fixed order, then hands the parsed
// command line to the dispatch frame and turns its outcome into the exit
// status. Order: the allocator's settings (before any thread starts),
// crash reporting, panic hook, command line, the `cvn hook` fast path
// (before logging, so its standard output stays clean), logger, update
// check, dispatch.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <variant>

#include "cli/error_report.h"
#include "app/update_check.h"
#include "base/freed_memory.h"
#include "base/logging.h"
#include "base/output.h"
#include "base/panic.h"
#include "base/process_exit.h"
#include "base/project_cache.h"
#include "base/stop_signals.h"
#include "cli/args.h"
#include "cli/crash_reporting.h"
#include "cli/startup_rules.h"
#include "dispatch/frame.h"
#include "plan/dispatch.h"

#include <spdlog/spdlog.h>

namespace {

// A write to a closed pipe must fail with EPIPE rather than kill the
// process, and closed standard streams must not be reused by our own files.
void make_process_state_safe() {
  ::signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      int reopened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (reopened >= 0 && reopened != fd) {
        ::dup2(reopened, fd);
        ::close(reopened);
      }
    }
  }
}

// Every thread started from here on inherits the mask.
void block_stop_signals() {
  const sigset_t stop_signals = base::stop_signal_set();
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
}

base::Status run_cli(int argc, char** argv) {
  // A detached plan dispatch re-executes this program as the agent's waiter;
  // it runs before anything else starts a thread (it forks).
  if (std::getenv(plan::kDispatchWaiterEnv) != nullptr) std::_Exit(plan::run_dispatch_waiter());

  auto crash_guard = main::init_crash_reporting();

  base::PanicHook successor = base::take_panic_hook();
  base::set_panic_hook([successor](const base::PanicInfo& info) { main::panic_hook(info, successor); });

  cli::Args args = cli::Args::parse(argc, argv);

  if (args.command && std::holds_alternative<cli::cmd::Hook>(*args.command)) {
    return dispatch::run_command(args);
  }

  if (cli::takes_stop_signals_itself(args)) block_stop_signals();

  base::logging::install(cli::startup_log_level(args), base::logging::colours_enabled());
  spdlog::debug("cvn {} starting command={}", cli::kVersion,
                args.command ? cli::command_word(*args.command) : std::string("(none)"));

  update_check::register_startup_update_check();
  switch (cli::update_check_mode(args)) {
    case cli::UpdateCheckMode::None: break;
    case cli::UpdateCheckMode::Background: update_check::spawn_update_check(); break;
    case cli::UpdateCheckMode::Foreground: update_check::check_for_update(); break;
  }

  base::Status outcome = dispatch::run_command(args);
  // The parsed command line goes first, then the crash-report client, so
  // queued reports are sent before the error report is printed.
  { cli::Args released = std::move(args); }
  crash_guard.reset();
  return outcome;
}

}  // namespace

int run_main(int argc, char** argv) {
  base::settle_allocator();
  make_process_state_safe();
  base::pin_cache_root_to_start_directory();
  base::install_terminate_handler();
  base::Status outcome = run_cli(argc, argv);
  if (!outcome) base::write_stderr(cli::error_report(outcome.error()));
  // The update check may still be on its way to the registry: the command's
  // own status ends the process all the same.
  base::exit_process(outcome ? 0 : 1);
}
