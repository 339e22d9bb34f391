// Git as the dashboard runs it: `git -C <folder> <args...>` with an explicit
// argument list, no terminal prompt (a credential question would hang the
// screen) and a time-out, so that a stuck git never freezes the dashboard
// for good. The outcome keeps "could not start" apart from "ran and failed",
// because the merge dialog words those two differently.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace squad_tui {

struct GitRun {
  bool started = false;     // git could be started
  int exit_code = -1;       // -1 after a signal or the time-out
  std::string out;          // standard output, invalid UTF-8 replaced
  std::string err;          // standard error, invalid UTF-8 replaced
  std::string start_error;  // why git could not start

  bool ok() const { return started && exit_code == 0; }
};

GitRun git_run(const std::filesystem::path& folder, const std::vector<std::string>& args);

// The folder as git's "-C" argument: its text, or "." when it is not UTF-8.
std::string git_folder_text(const std::filesystem::path& folder);

}  // namespace squad_tui
