#include "terminal/screen_session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/panic.h"

namespace terminal {
namespace {

// The settings raw mode replaced, kept where the panic hook can reach them.
struct SavedState {
  std::atomic<bool> raw{false};
  std::atomic<bool> alternate{false};
  termios original{};
};

SavedState& saved() {
  static SavedState* state = new SavedState();
  return *state;
}

// Undoes whatever is still in force; safe to call more than once.
void undo_terminal() {
  auto& state = saved();
  if (state.alternate.exchange(false)) {
    static const char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
    (void)!::write(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
  }
  if (state.raw.exchange(false)) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &state.original);
}

void install_panic_hook_once() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  base::PanicHook previous = base::take_panic_hook();
  base::set_panic_hook([previous](const base::PanicInfo& info) {
    undo_terminal();
    if (previous) previous(info);
  });
}

}  // namespace

bool stdin_and_stdout_are_terminals() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

TerminalSize terminal_size() { return terminal_size(STDOUT_FILENO); }

TerminalSize terminal_size(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) return {size.ws_col, size.ws_row};
  return {};
}

base::Status write_out(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail("writing to the terminal: {}", std::strerror(errno));
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

base::Result<ScreenSession> ScreenSession::start() {
  install_panic_hook_once();
  auto& state = saved();
  if (::tcgetattr(STDIN_FILENO, &state.original) != 0)
    return base::fail("cannot read the terminal settings: {}", std::strerror(errno));
  termios raw = state.original;
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0)
    return base::fail("cannot enable raw mode: {}", std::strerror(errno));
  state.raw = true;
  ScreenSession session;
  session.active_ = true;
  state.alternate = true;
  if (auto ok = write_out("\x1b[?1049h\x1b[?25l\x1b[2J"); !ok) {
    undo_terminal();
    session.active_ = false;
    return base::fail(ok.error());
  }
  return session;
}

base::Status ScreenSession::restore() {
  if (!active_) return {};
  active_ = false;
  base::Status shown = write_out("\x1b[?25h");
  undo_terminal();
  if (!shown) return shown;
  return {};
}

}  // namespace terminal
