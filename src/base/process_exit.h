// Ending the process while work that a command left running beside it is
// still in flight (the start-up update check's registry request, above
// all).
//
// A normal exit runs the static destructors and the libraries' exit
// handlers (OpenSSL frees its locks, libcurl its state) on the exiting
// thread while the background thread may still be inside those libraries:
// it then faults, and a command that had finished well ends by SIGSEGV.
// Background work therefore holds a token for as long as it runs; the
// process ends through `exit_process`, which runs the normal exit when no
// token is out and otherwise flushes the standard streams and the log and
// ends at once, so the work simply stops where it is.
//
// Thread-safe.
#pragma once

#include <cstddef>

namespace base {

class BackgroundWork {
 public:
  BackgroundWork();  // counts the work in
  ~BackgroundWork();
  BackgroundWork(BackgroundWork&& other) noexcept : active_(other.active_) { other.active_ = false; }
  BackgroundWork& operator=(BackgroundWork&&) = delete;
  BackgroundWork(const BackgroundWork&) = delete;

 private:
  bool active_ = true;
};

// How many tokens are out now.
std::size_t background_work_in_flight();

// Ends the process with `status`, safely whatever background work runs.
[[noreturn]] void exit_process(int status);

}  // namespace base
