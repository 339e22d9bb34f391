/*
 * Keeps one process-wide hook behind a mutex and runs it before aborting. Both panic and the
 * terminate handler fill a PanicInfo and end in run_hook_and_abort. Taking the hook puts the
 * standard printer back, so a new hook that wraps the old one is made by taking first and setting
 * afterwards.
 */
#include "base/panic.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <mutex>

#include <fmt/format.h>

namespace base {
namespace {

// Built on first use, so a panic during static initialisation finds it ready.
std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}

PanicHook& current_hook() {
  static PanicHook hook = print_standard_panic_message;
  return hook;
}

[[noreturn]] void run_hook_and_abort(const PanicInfo& info) {
  // The hook is copied under the lock but run outside it: one that takes or sets the hook itself
  // would otherwise deadlock.
  PanicHook hook;
  {
    std::lock_guard lock(hook_mutex());
    hook = current_hook();
  }
  if (hook) hook(info);
  std::abort();
}

}  // namespace

PanicHook take_panic_hook() {
  std::lock_guard lock(hook_mutex());
  PanicHook previous = std::move(current_hook());
  current_hook() = print_standard_panic_message;
  return previous;
}

void set_panic_hook(PanicHook hook) {
  std::lock_guard lock(hook_mutex());
  current_hook() = std::move(hook);
}

void print_standard_panic_message(const PanicInfo& info) {
  char name[64] = "unnamed";
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::string text = fmt::format("\nthread '{}' panicked at {}:{}:\n{}\n", name,
                                 info.file.empty() ? "<unknown>" : info.file, info.line,
                                 info.message.empty() ? "Box<dyn Any>" : info.message);
  (void)!::write(2, text.data(), text.size());
}

void panic(std::string message, std::source_location where) {
  run_hook_and_abort(PanicInfo{std::move(message), where.file_name(), where.line()});
}

void install_terminate_handler() {
  std::set_terminate([] {
    // File and line stay unset here, which the standard printer shows as "<unknown>:0"; an
    // exception not derived from std::exception leaves the message empty as well.
    PanicInfo info;
    if (auto current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        info.message = e.what();
      } catch (...) {
      }
    }
    run_hook_and_abort(info);
  });
}

}  // namespace base
