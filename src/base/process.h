// Running child processes: an explicit argument list (never a shell string),
// an optional working folder, environment changes and standard input, a
// time-out after which the child's whole process group is killed, and
// captured standard output and error.
//
// Thread-safe: each call owns its child; calls may run on several threads.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace base {

struct ProcessRequest {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  std::optional<std::filesystem::path> cwd;
  std::map<std::string, std::string> set_env;
  std::vector<std::string> unset_env;
  // Text written to the child's standard input; when absent it reads /dev/null.
  std::optional<std::string> stdin_data;
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
  // Output beyond this many bytes per stream is read and dropped.
  size_t max_output_bytes = 64 * 1024 * 1024;
  // Told the child's pid (also its process group) once it runs, before any
  // output is read; for owners that must be able to stop it from outside.
  std::function<void(int pid)> on_started;
};

struct ProcessOutput {
  int exit_code = -1;       // -1 when the child was ended by a signal
  int term_signal = 0;      // the signal that ended it, or 0
  bool timed_out = false;   // killed because the time-out ran out
  std::string stdout_text;
  std::string stderr_text;

  bool success() const { return exit_code == 0 && !timed_out; }
};

// Fails only when the child cannot be started (program missing, no fork);
// a child that runs and fails is a successful call with its exit code.
Result<ProcessOutput> run_process(const ProcessRequest& request);

// True when `program` names an executable file on PATH (or is a path to one).
bool program_on_path(const std::string& program);

// The executable file that `program` names on PATH now (itself when it is a
// path to one); none when there is no such file.
std::optional<std::string> program_path(const std::string& program);

}  // namespace base
