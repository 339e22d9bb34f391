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

// Makes the missing folders; 0, or the system's error number with the
// folder it concerns in `failed`.
int make_missing(const fs::path& path, fs::perms mode, fs::path& failed) {
  if (path.empty() || is_folder(path)) return 0;
  // The missing folders, outermost last.
  std::vector<fs::path> missing;
  fs::path at = path.lexically_normal();
  if (at.filename().empty() && at.has_parent_path()) at = at.parent_path();  // "a/b/" names "a/b"
  // One look at each: a folder another process makes between two looks is
  // no file in the way.
  while (!at.empty()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) break;
      failed = at;
      return ENOTDIR;
    }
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
      failed = *it;
      return errno;
    }
    // The umask narrowed (or, at 000, did not narrow) the mode asked for.
    if (::chmod(it->c_str(), bits) != 0) {
      failed = *it;
      return errno;
    }
  }
  return 0;
}

}  // namespace

Status make_folders(const fs::path& path, fs::perms mode) {
  fs::path failed;
  const int error = make_missing(path, mode, failed);
  if (error == 0) return {};
  if (error == ENOTDIR) return fail("creating {}: {} is not a folder", path.string(), failed.string());
  return fail("creating {}: {}", failed.string(), std::strerror(error));
}

bool make_folders(const fs::path& path, fs::perms mode, std::error_code& ec) {
  fs::path failed;
  const int error = make_missing(path, mode, failed);
  ec = error == 0 ? std::error_code() : std::error_code(error, std::generic_category());
  return error == 0;
}

Status require_folder(const fs::path& path, std::string_view doing) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return fail("cannot {} {}: {}", doing, path.string(),
                errno == ENOENT ? "no such file or directory" : std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return fail("cannot {} {}: not a directory", doing, path.string());
  return {};
}

}  // namespace base
