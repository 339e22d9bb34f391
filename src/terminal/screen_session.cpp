/*
 * Puts a terminal into raw mode and onto the alternate screen, and undoes both from whichever way
 * out comes first. start records the original settings and the leave sequence in one process-wide
 * state, switches the terminal, then installs the signal handlers. restore, the panic hook, the
 * terminate handler and the signal handler all go through undo_terminal, where atomic flags are
 * cleared as each part is undone, so later calls find nothing left to do. The settings and the
 * leave sequence must be filled in before the flags are set, since those paths read them.
 */
#include "terminal/screen_session.h"

#include <signal.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>

#include "base/panic.h"

namespace terminal {
namespace {

constexpr int kRestoreSignals[] = {SIGTERM, SIGHUP};

// What the session changed, kept where the panic hook, the terminate
// handler and the signal handlers can reach it. Everything the signal
// handler touches is a lock-free atomic or fixed memory written before
// the handlers are installed.
struct SavedState {
  std::atomic<bool> raw{false};
  std::atomic<bool> alternate{false};
  std::atomic<bool> signals{false};
  int input_fd = STDIN_FILENO;
  int output_fd = STDOUT_FILENO;
  termios original{};
  char leave[128] = {};
  size_t leave_length = 0;
  struct sigaction previous[2] = {};
  bool handled[2] = {false, false};
};

SavedState& saved() {
  static SavedState* state = new SavedState();  // never destroyed: handlers may run during exit
  return *state;
}

void write_raw(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void put_back_signal_handlers() {
  auto& state = saved();
  if (!state.signals.exchange(false)) return;
  for (int i = 0; i < 2; ++i)
    if (state.handled[i]) ::sigaction(kRestoreSignals[i], &state.previous[i], nullptr);
}

// Undoes whatever is still in force; safe to call more than once and from
// a signal handler.
void undo_terminal() {
  auto& state = saved();
  // The code a signal interrupts may be about to read errno, so the calls below must not change
  // it.
  int saved_errno = errno;
  // The exchange gives this step to one caller, even when a signal lands during another undo, so
  // the leave sequence is not sent twice.
  if (state.alternate.exchange(false)) write_raw(state.output_fd, state.leave, state.leave_length);
  if (state.raw.exchange(false)) ::tcsetattr(state.input_fd, TCSAFLUSH, &state.original);
  errno = saved_errno;
}

void on_stop_signal(int signal) {
  undo_terminal();
  put_back_signal_handlers();
  // Blocked while this handler runs: delivered again, under the previous
  // handling, as soon as it returns.
  ::raise(signal);
}

void install_signal_handlers() {
  auto& state = saved();
  for (int i = 0; i < 2; ++i) {
    struct sigaction current {};
    state.handled[i] = false;
    if (::sigaction(kRestoreSignals[i], nullptr, &current) != 0) continue;
    // sa_handler is meaningful only while SA_SIGINFO is clear, since the two handler fields may
    // share storage; hence the flag is tested first.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;  // stays ignored
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    if (::sigaction(kRestoreSignals[i], &action, &state.previous[i]) == 0) state.handled[i] = true;
  }
  state.signals = true;
}

void install_fault_hooks_once() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  base::PanicHook previous = base::take_panic_hook();
  base::set_panic_hook([previous](const base::PanicInfo& info) {
    undo_terminal();
    if (previous) previous(info);
  });
  // set_terminate takes a plain function pointer, which a capturing lambda cannot become, so the
  // earlier handler is kept in a static.
  static std::terminate_handler previous_terminate = nullptr;
  previous_terminate = std::set_terminate([] {
    undo_terminal();
    if (previous_terminate) previous_terminate();
    std::abort();
  });
}

// Copies no more than still fits in the fixed buffer. With every option on, the leave sequence
// takes 58 of its 128 bytes.
void append(SavedState& state, std::string_view text) {
  size_t room = sizeof state.leave - state.leave_length;
  size_t n = std::min(room, text.size());
  std::memcpy(state.leave + state.leave_length, text.data(), n);
  state.leave_length += n;
}

}  // namespace

bool stdin_and_stdout_are_terminals() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

TerminalSize terminal_size() { return terminal_size(STDOUT_FILENO); }

TerminalSize terminal_size(int fd) {
  winsize size{};
  // A call that succeeds but reports zero columns or rows also falls through to the default size.
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) return {size.ws_col, size.ws_row};
  return {};
}

base::Status write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail("writing to the terminal: {}", std::strerror(errno));
    }
    // write may take only part of the text, so the loop goes on with what remains.
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

base::Status write_out(std::string_view text) { return write_all(STDOUT_FILENO, text); }

base::Result<ScreenSession> ScreenSession::start(const SessionOptions& options) {
  auto& state = saved();
  if (state.raw || state.alternate) return base::fail("a full-screen session is already active");
  install_fault_hooks_once();
  state.input_fd = options.input_fd;
  state.output_fd = options.output_fd;
  if (::tcgetattr(options.input_fd, &state.original) != 0)
    return base::fail("cannot read the terminal settings: {}", std::strerror(errno));

  // What leaving takes, in the reverse order of entering.
  std::string enter = "\x1b[?1049h\x1b[?25l\x1b[2J";
  state.leave_length = 0;
  if (options.mouse) enter += "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
  if (options.paste) enter += "\x1b[?2004h";
  if (options.focus) enter += "\x1b[?1004h";
  if (options.focus) append(state, "\x1b[?1004l");
  if (options.paste) append(state, "\x1b[?2004l");
  if (options.mouse) append(state, "\x1b[?1006l\x1b[?1002l\x1b[?1000l");
  append(state, "\x1b[0m\x1b[?25h\x1b[?1049l");

  termios raw = state.original;
  ::cfmakeraw(&raw);
  // A read waits for at least one byte, with no timeout.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(options.input_fd, TCSAFLUSH, &raw) != 0)
    return base::fail("cannot enable raw mode: {}", std::strerror(errno));
  // Both flags are set before the enter sequence is written, so a write that fails halfway is
  // still undone by restore.
  state.raw = true;
  state.alternate = true;
  install_signal_handlers();
  ScreenSession session;
  session.active_ = true;
  if (auto ok = write_all(options.output_fd, enter); !ok) {
    session.restore();
    return base::fail(ok.error());
  }
  return session;
}

base::Status ScreenSession::restore() {
  if (!active_) return {};
  active_ = false;
  auto& state = saved();
  // Written here (not only by undo_terminal) so a failure can be reported.
  base::Status written;
  if (state.alternate.exchange(false)) written = write_all(state.output_fd, std::string_view(state.leave, state.leave_length));
  // The alternate flag is already clear here, so this puts back only the input settings.
  undo_terminal();
  put_back_signal_handlers();
  return written;
}

}  // namespace terminal
