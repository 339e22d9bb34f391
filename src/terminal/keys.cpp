#include "terminal/keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/text.h"

namespace terminal {
namespace {

KeyEvent plain(Key key) { return KeyEvent{.key = key}; }

}  // namespace

std::optional<KeyEvent> decode_key(std::string_view bytes, size_t& used) {
  used = 0;
  if (bytes.empty()) return std::nullopt;
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (first == 0x1b) {
    if (bytes.size() >= 3 && (bytes[1] == '[' || bytes[1] == 'O')) {
      size_t end = 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
      if (end >= bytes.size()) {
        used = bytes.size();
        return plain(Key::Unknown);
      }
      used = end + 1;
      std::string_view body = bytes.substr(2, end - 2);
      switch (bytes[end]) {
        case 'A': return plain(Key::Up);
        case 'B': return plain(Key::Down);
        case 'C': return plain(Key::Right);
        case 'D': return plain(Key::Left);
        case 'H': return plain(Key::Home);
        case 'F': return plain(Key::End);
        case '~':
          if (body == "5") return plain(Key::PageUp);
          if (body == "6") return plain(Key::PageDown);
          if (body == "1" || body == "7") return plain(Key::Home);
          if (body == "4" || body == "8") return plain(Key::End);
          return plain(Key::Unknown);
        default: return plain(Key::Unknown);
      }
    }
    used = 1;
    return plain(Key::Esc);
  }
  if (first == '\r' || first == '\n') {
    used = 1;
    return plain(Key::Enter);
  }
  if (first == '\t') {
    used = 1;
    return plain(Key::Tab);
  }
  if (first == 0x7f || first == 0x08) {
    used = 1;
    return plain(Key::Backspace);
  }
  if (first < 0x20) {
    used = 1;
    return KeyEvent{.key = Key::Char, .ch = static_cast<char32_t>('a' + first - 1), .ctrl = true};
  }
  size_t length = base::utf8_sequence_length(bytes, 0);
  if (length == 0) {
    used = 1;
    return plain(Key::Unknown);
  }
  used = length;
  return KeyEvent{.key = Key::Char, .ch = base::decode_utf8(bytes, 0, length)};
}

base::Result<KeyEvent> read_key() {
  static std::string pending;
  for (;;) {
    if (!pending.empty()) {
      // A lone Esc may be the start of a sequence still on its way.
      if (pending == "\x1b" || (pending.size() == 2 && pending[0] == '\x1b' && (pending[1] == '[' || pending[1] == 'O'))) {
        pollfd watch{STDIN_FILENO, POLLIN, 0};
        if (::poll(&watch, 1, 40) > 0) {
          char buffer[64];
          ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
          if (n > 0) pending.append(buffer, static_cast<size_t>(n));
          continue;
        }
      }
      size_t used = 0;
      auto key = decode_key(pending, used);
      pending.erase(0, used == 0 ? pending.size() : used);
      if (key) return *key;
      continue;
    }
    char buffer[64];
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail("reading a key: {}", std::strerror(errno));
    }
    if (n == 0) return base::fail("reading a key: the terminal closed");
    pending.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace terminal
