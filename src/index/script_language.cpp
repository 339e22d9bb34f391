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
                       const std::filesystem::path& disk_path, const EntryLookup& exists) {
  if (!passes_index_filters(relative, patterns, exists)) return false;
  if (language_of_name(path_name(relative)) != parser::Language::Unknown) return true;
  const std::string key = "./" + std::string(relative);
  const parser::Language language = language_of_file(path_name(relative), disk_path);
  if (language != parser::Language::Unknown) {
    parser::remember_script_language(key, language);
    return true;
  }
  // A script the walk took in and that is gone now (deleted, renamed away)
  // has no first line left to read: its removal must still reach the graph.
  std::error_code missing;
  return parser::remembered_script_language(key) != parser::Language::Unknown &&
         !std::filesystem::exists(std::filesystem::symlink_status(disk_path, missing));
}

}  // namespace indexing
