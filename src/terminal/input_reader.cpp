/*
 * Merges terminal input and window-size changes into one stream of events. poll_event first hands
 * out what the parser already holds, then sleeps in poll() on the terminal and, in the reader that
 * owns resizing, on a pipe the signal handler writes to. Bytes read go to the parser and the loop
 * returns to its top, so one read can serve several calls. The pipe, the earlier handler and the
 * ownership flag are global because a signal handler has no object to work on.
 */
#include "terminal/input_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "terminal/screen_session.h"

namespace terminal {
namespace {

int g_resize_pipe[2] = {-1, -1};
struct sigaction g_previous_winch {};
std::atomic<bool> g_resize_owned{false};

// The pipe does not block, so a full one just drops the byte; those already in it wake poll()
// anyway. errno is put back because the interrupted code may be about to read it.
void on_winch(int signal, siginfo_t* info, void* context) {
  int saved = errno;
  if (g_resize_pipe[1] >= 0) (void)!::write(g_resize_pipe[1], "w", 1);
  if (g_previous_winch.sa_flags & SA_SIGINFO) {
    if (g_previous_winch.sa_sigaction) g_previous_winch.sa_sigaction(signal, info, context);
  } else if (g_previous_winch.sa_handler != SIG_DFL && g_previous_winch.sa_handler != SIG_IGN &&
             g_previous_winch.sa_handler) {
    g_previous_winch.sa_handler(signal);
  }
  errno = saved;
}

bool open_resize_pipe() {
  if (g_resize_pipe[0] >= 0) return true;
  if (::pipe2(g_resize_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_resize_pipe[0] = g_resize_pipe[1] = -1;
    return false;
  }
  return true;
}

void drain_resize_pipe() {
  char buffer[64];
  while (::read(g_resize_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

InputReader::InputReader(int fd, bool watch_resize) : fd_(fd) {
  // A later reader finds the flag set and leaves owns_resize_ false, so it neither watches the
  // pipe nor restores the handler.
  if (!watch_resize || g_resize_owned.exchange(true)) return;
  if (!open_resize_pipe()) {
    g_resize_owned = false;
    return;
  }
  // Bytes left from an earlier owner would otherwise show up as a resize.
  drain_resize_pipe();
  struct sigaction action {};
  action.sa_sigaction = on_winch;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGWINCH, &action, &g_previous_winch);
  owns_resize_ = true;
}

InputReader::~InputReader() {
  if (!owns_resize_) return;
  ::sigaction(SIGWINCH, &g_previous_winch, nullptr);
  g_resize_owned = false;
}

base::Result<std::optional<Event>> InputReader::poll_event(std::optional<std::chrono::milliseconds> timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  bool quiet_seen = false;  // a quiet pause has passed since the last bytes
  for (;;) {
    if (auto event = parser_.next()) return event;
    const auto now = Clock::now();
    int wait = -1;
    if (timeout) {
      // Bytes of an unfinished key get their quiet pause even past the time.
      if (now >= deadline && (!parser_.has_pending() || quiet_seen)) return std::optional<Event>();
      // Rounded up: with 0.4 ms left, a wait of 0 would spin until the deadline.
      wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
      wait = std::max(wait, 0);
    }
    const bool awaiting_rest = parser_.has_pending();
    if (awaiting_rest) wait = wait < 0 ? static_cast<int>(kEscQuiet.count()) : std::min<int>(wait, kEscQuiet.count());
    // Past the deadline the wait would be 0; quiet_seen limits this extra pause to one.
    if (awaiting_rest && timeout && now >= deadline) wait = static_cast<int>(kEscQuiet.count());
    pollfd watch[2] = {{fd_, POLLIN, 0}, {g_resize_pipe[0], POLLIN, 0}};
    nfds_t count = owns_resize_ ? 2 : 1;
    int ready = ::poll(watch, count, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return base::fail("waiting for terminal input: {}", std::strerror(errno));
    }
    if (ready == 0) {
      if (awaiting_rest) {
        parser_.input_went_quiet();
        quiet_seen = true;
      }
      continue;
    }
    if (count == 2 && (watch[1].revents & POLLIN)) {
      // Emptied before the size is read, so a change after this point writes a new byte and is
      // reported by the next call.
      drain_resize_pipe();
      TerminalSize size = terminal_size(fd_);
      return std::optional<Event>(ResizeEvent{size.columns, size.rows});
    }
    if (watch[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return base::fail("reading terminal input: {}", std::strerror(errno));
      }
      if (n == 0) return base::fail("reading terminal input: the terminal closed");
      parser_.feed(std::string_view(buffer, static_cast<size_t>(n)));
      quiet_seen = false;
    }
  }
}

}  // namespace terminal
