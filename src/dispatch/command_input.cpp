/*
 * Turns one command argument into text, taken from standard input, a file or the argument itself.
 * Both reading paths go through read_all and then as_utf8, which names the source in each error.
 */
#include "dispatch/command_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "base/text.h"

namespace main {
namespace {

base::Result<std::string> read_all(int fd) {
  std::string text;
  char buffer[64 * 1024];
  while (true) {
    // A read may return fewer bytes than asked for, so only 0 marks the end; a pipe can deliver
    // its text in many pieces.
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail("{}", std::strerror(errno));
    }
    text.append(buffer, static_cast<size_t>(n));
  }
}

base::Result<std::string> as_utf8(base::Result<std::string> bytes, const std::string& source) {
  if (!bytes) return base::fail("reading {}: {}", source, bytes.error().message());
  if (!base::is_valid_utf8(*bytes)) return base::fail("reading {}: the text is not valid UTF-8", source);
  return bytes;
}

}  // namespace

base::Result<std::string> read_command_input(const std::string& argument) {
  if (argument == "-") return as_utf8(read_all(STDIN_FILENO), "standard input");
  std::error_code ec;
  // A long text can exceed the system's name limit; the lookup then sets ec and the argument
  // counts as text.
  auto status = std::filesystem::status(argument, ec);
  // Nothing on disk by that name: the argument is the text itself.
  if (ec || status.type() == std::filesystem::file_type::not_found) return argument;
  int fd = ::open(argument.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::fail("reading {}: {}", argument, std::strerror(errno));
  // Opening a folder read-only succeeds, so its error comes from this read.
  auto bytes = read_all(fd);
  ::close(fd);
  return as_utf8(std::move(bytes), argument);
}

}  // namespace main
