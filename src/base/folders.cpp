// See folders.h.
#include "base/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace base {
namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Status make_folders(const fs::path& path, fs::perms mode) {
  if (path.empty() || is_folder(path)) return {};
  // The missing folders, outermost last.
  std::vector<fs::path> missing;
  fs::path at = path.lexically_normal();
  if (at.filename().empty() && at.has_parent_path()) at = at.parent_path();  // "a/b/" names "a/b"
  while (!at.empty() && !is_folder(at)) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) return fail("creating {}: {} is not a folder", path.string(), at.string());
    missing.push_back(at);
    fs::path parent = at.parent_path();
    if (parent == at) break;
    at = std::move(parent);
  }
  const auto bits = static_cast<mode_t>(mode);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), bits) != 0) {
      // Another process may have made it meanwhile.
      if (errno == EEXIST && is_folder(*it)) continue;
      return fail("creating {}: {}", it->string(), std::strerror(errno));
    }
    // The umask narrowed (or, at 000, did not narrow) the mode asked for.
    if (::chmod(it->c_str(), bits) != 0) return fail("creating {}: {}", it->string(), std::strerror(errno));
  }
  return {};
}

}  // namespace base
