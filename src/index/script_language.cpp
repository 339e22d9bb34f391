#include "index/script_language.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

namespace indexing {

parser::Language language_of_file(std::string_view name, const std::filesystem::path& disk_path) {
  if (name_extension(name) || name == "go.mod") return language_of_name(name);
  // (Non-blocking: a FIFO put where a script was must not hang the walk.)
  const int fd = ::open(disk_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return parser::Language::Unknown;
  std::array<char, parser::kShebangBytes> head{};
  ssize_t got = -1;
  do {
    got = ::read(fd, head.data(), head.size());
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  if (got <= 0) return parser::Language::Unknown;
  return parser::language_from_shebang(std::string_view(head.data(), static_cast<std::size_t>(got)));
}

bool should_index_file(std::string_view relative, const IgnorePatterns& patterns,
                       const std::filesystem::path& disk_path) {
  if (!passes_index_filters(relative, patterns)) return false;
  if (language_of_name(path_name(relative)) != parser::Language::Unknown) return true;
  const parser::Language language = language_of_file(path_name(relative), disk_path);
  parser::remember_script_language("./" + std::string(relative), language);
  return language != parser::Language::Unknown;
}

}  // namespace indexing
