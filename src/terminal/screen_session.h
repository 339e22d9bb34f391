// A full-screen terminal session: raw mode on standard input, the
// alternate screen and a hidden cursor on standard output, undone by
// `restore` on every way out: an explicit call, the destructor, and a panic
// (a hook placed in front of the previous panic hook, which stays in the
// chain for the rest of the process and does nothing once restored).
//
// One session at a time per process; not thread-safe.
#pragma once

#include <optional>
#include <string>
#include <termios.h>

#include "base/error.h"

namespace terminal {

// True when both standard input and standard output are terminals.
bool stdin_and_stdout_are_terminals();

struct TerminalSize {
  int columns = 80;
  int rows = 24;
};
// The size of standard output's terminal (80×24 when unknown).
TerminalSize terminal_size();
// The size of the terminal open on `fd` (80×24 when unknown).
TerminalSize terminal_size(int fd);

class ScreenSession {
 public:
  // Raw mode, alternate screen, cursor hidden; on failure everything done
  // so far is undone and the error returned.
  static base::Result<ScreenSession> start();
  ScreenSession(ScreenSession&& other) noexcept : active_(other.active_) { other.active_ = false; }
  ScreenSession& operator=(ScreenSession&&) = delete;
  ScreenSession(const ScreenSession&) = delete;
  ~ScreenSession() { restore(); }

  // Shows the cursor, leaves the alternate screen and raw mode; a failure to
  // show the cursor is returned (the rest is undone all the same).
  base::Status restore();

 private:
  ScreenSession() = default;
  bool active_ = false;
};

// Writes all of `text` to standard output.
base::Status write_out(std::string_view text);

}  // namespace terminal
