/*
 * Writes text straight to descriptors 1 and 2, looping until all of it is out. An interrupted call
 * is retried and a closed pipe ends in a panic; only the checked variant reports other failures to
 * its caller.
 */
#include "base/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/panic.h"
#include "base/text.h"

namespace base {
namespace {

void write_fd(int fd, std::string_view text, const char* stream_name) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) panic(fmt::format("failed printing to {}: Broken pipe (os error 32)", stream_name));
      return;
    }
    // write may take only part of the text: after 3 of 10 bytes, the next round offers the other
    // 7.
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void write_stdout(std::string_view text) { write_fd(1, text, "stdout"); }

Status write_stdout_checked(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(1, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) panic("failed printing to stdout: Broken pipe (os error 32)");
      return fail("failed printing to stdout: {} (os error {})", std::strerror(errno), errno);
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}
void write_stderr(std::string_view text) { write_fd(2, text, "stderr"); }

void write_stderr_escaped(std::string_view text) {
  // The final line feed is set aside before escaping and put back after: in "a\nb\n" only the last
  // one still ends a line.
  const bool line_end = text.ends_with('\n');
  if (line_end) text.remove_suffix(1);
  write_stderr(escape_controls(text) + (line_end ? "\n" : ""));
}

}  // namespace base
