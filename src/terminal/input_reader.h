// Waits for terminal input with poll(): one event at a time, with a
// time-out, a lone Esc told from the start of a sequence by 40 ms of quiet,
// and window-size changes (SIGWINCH, passed through a self-pipe so the
// wait wakes at once) as resize events.
#pragma once

#include <chrono>
#include <optional>
#include <unistd.h>

#include "base/error.h"
#include "terminal/input_parser.h"
#include "terminal/keys.h"

namespace terminal {

class InputReader {
 public:
  static constexpr std::chrono::milliseconds kEscQuiet{40};

  // `watch_resize`: install the SIGWINCH handler (one reader at a time owns
  // it; the handler in force before is called too, and put back by the
  // destructor).
  explicit InputReader(int fd = STDIN_FILENO, bool watch_resize = true);
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // The next event, waiting at most `timeout` (forever when absent);
  // nothing when the time ran out. The terminal closing is an error.
  base::Result<std::optional<Event>> poll_event(std::optional<std::chrono::milliseconds> timeout);

 private:
  int fd_;
  bool owns_resize_ = false;
  InputParser parser_;
};

}  // namespace terminal
