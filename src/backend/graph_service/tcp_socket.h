// The TCP side of the graph service client: a non-blocking, close-on-exec
// socket connected within a deadline, and writes and reads bounded by one.
// Thin wrappers over the POSIX calls; errors are values with the system's
// text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace backend {

using Deadline = std::chrono::steady_clock::time_point;

// A connected socket (its descriptor, owned by the caller), or the error of
// the last address tried; a deadline that passes counts as an error.
base::Result<int> tcp_connect(const std::string& host, std::uint16_t port, Deadline deadline);

// Writes all bytes, waiting for the socket while it is full.
base::Status write_all(int fd, std::string_view bytes, Deadline deadline);

// Waits until the socket is readable or the deadline passes (an error),
// then reads what is there; the empty text when the peer closed.
base::Result<std::string> read_some(int fd, Deadline deadline);

// As read_some, waiting without a deadline (the reader thread, which a
// shutdown of the socket wakes).
base::Result<std::string> read_some_blocking(int fd);

}  // namespace backend
