// A pseudo-terminal pair for tests: the program side (slave) in raw mode
// unless asked otherwise, the test writes and reads on the master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace terminal_testing {

struct Pty {
  int master = -1;
  int slave = -1;
  explicit Pty(bool raw = true, int columns = 80, int rows = 24) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
    if (raw) {
      termios mode{};
      ::tcgetattr(slave, &mode);
      ::cfmakeraw(&mode);
      ::tcsetattr(slave, TCSANOW, &mode);
    }
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  bool ok() const { return master >= 0 && slave >= 0; }
  void send(std::string_view bytes) const { (void)!::write(master, bytes.data(), bytes.size()); }
  void resize(int columns, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master, TIOCSWINSZ, &size);
  }
};

// Reads from `fd` until `done(text)` holds or the time is up.
template <typename Done>
std::string read_until(int fd, Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done(text) && std::chrono::steady_clock::now() < deadline) {
    pollfd watch{fd, POLLIN, 0};
    if (::poll(&watch, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace terminal_testing
