// See free_name.h.
#include "base/free_name.h"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

namespace base {

std::optional<std::filesystem::path> first_free_name(const std::filesystem::path& wanted) {
  for (int n = 1; n <= 100; ++n) {
    std::filesystem::path candidate = wanted;
    if (n > 1) candidate += fmt::format(".{}", n);
    struct stat st {};
    // Only ENOENT proves a name free: lstat also finds a dangling link, and a failure such as a
    // denied permission counts the name as taken.
    if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate;
  }
  return std::nullopt;
}

}  // namespace base
