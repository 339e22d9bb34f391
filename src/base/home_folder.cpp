// See home_folder.h.
#include "base/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace base {

std::optional<std::filesystem::path> home_folder() {
  // An empty HOME counts as unset.
  if (const char* env = std::getenv("HOME"); env && *env) return std::filesystem::path(env);
  // The entry lies in storage a later getpwuid may overwrite, so its text is copied into a path at
  // once.
  if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir && *account->pw_dir)
    return std::filesystem::path(account->pw_dir);
  return std::nullopt;
}

}  // namespace base
