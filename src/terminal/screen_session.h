// A full-screen terminal session: raw mode on the input, the alternate
// screen and a hidden cursor on the output, and on request mouse reports
// (SGR, so columns past 223 work), bracketed paste and focus reports.
// `restore` undoes all of it on every way out: an explicit call, the
// destructor, a panic (a hook placed in front of the previous panic hook,
// which stays in the chain for the rest of the process and does nothing
// once restored), std::terminate and uncaught exceptions (a terminate
// handler in front of the previous one), and SIGTERM and SIGHUP (the
// terminal is restored, the previous handling put back and the signal
// raised again, so the process ends as the signal would have ended it; a
// signal that was ignored stays ignored).
//
// One session at a time per process; not thread-safe.
#pragma once

#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "base/error.h"

namespace terminal {

// True when both standard input and standard output are terminals.
bool stdin_and_stdout_are_terminals();

struct TerminalSize {
  int columns = 80;
  int rows = 24;
  bool operator==(const TerminalSize&) const = default;
};
// The size of standard output's terminal (80×24 when unknown).
TerminalSize terminal_size();
// The size of the terminal open on `fd` (80×24 when unknown).
TerminalSize terminal_size(int fd);

struct SessionOptions {
  bool mouse = false;  // button, drag and wheel reports
  bool paste = false;  // bracketed paste
  bool focus = false;  // focus in/out reports
  int input_fd = STDIN_FILENO;
  int output_fd = STDOUT_FILENO;
};

class ScreenSession {
 public:
  // Raw mode, alternate screen, cursor hidden, the asked-for reports; on
  // failure everything done so far is undone and the error returned. A
  // second session while one is active is refused.
  static base::Result<ScreenSession> start(const SessionOptions& options = {});
  ScreenSession(ScreenSession&& other) noexcept : active_(other.active_) { other.active_ = false; }
  ScreenSession& operator=(ScreenSession&&) = delete;
  ScreenSession(const ScreenSession&) = delete;
  ~ScreenSession() { restore(); }

  // Turns the reports off, shows the cursor, leaves the alternate screen
  // and raw mode, and puts the signal handling back; a failure to write is
  // returned (the rest is undone all the same).
  base::Status restore();

 private:
  ScreenSession() = default;
  bool active_ = false;
};

// Writes all of `text` to standard output, or to `fd`.
base::Status write_out(std::string_view text);
base::Status write_all(int fd, std::string_view text);

}  // namespace terminal
