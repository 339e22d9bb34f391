// Unrecoverable program faults ("panics").
//
// A panic is never caught or unwound: the process-wide hook runs on the
// faulting thread and the process then aborts. The hook chain is installed
// once at start-up (crash reporting, then the closed-pipe rule); an uncaught
// C++ exception and std::terminate become panics with the exception's text.
#pragma once

#include <functional>
#include <source_location>
#include <string>

namespace base {

struct PanicInfo {
  std::string message;  // empty when the fault carried no text
  std::string file;
  unsigned line = 0;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Replaces the process-wide hook and returns the one that was in force
// (initially the standard message printer).
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);

// The standard panic message on standard error: thread, location, message.
void print_standard_panic_message(const PanicInfo& info);

// Runs the hook, then aborts.
[[noreturn]] void panic(std::string message,
                        std::source_location where = std::source_location::current());

// Routes std::terminate (uncaught exceptions) into `panic`.
void install_terminate_handler();

}  // namespace base
