// Where a project's own files live outside the project: one folder per
// project under the per-user cache root, named from the project folder's
// name and a hash of its canonical path. The graph, the index state and,
// for a tree that cannot be written, the configuration and the structure
// cache are kept there.
//
// The hash is SipHash-1-3 with both keys zero over the path's components
// and a rotating length counter, so paths that differ only in doubled
// separators or "." components hash alike. The value is part of every
// folder name already on disk and must not change.
#include "base/project_cache.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "base/canonical_path.h"
#include "base/folders.h"
#include "base/home_folder.h"
#include "base/siphash.h"
#include "base/state_files.h"
#include "base/text.h"

namespace base {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> user_cache_dir() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return fs::path(xdg);
  if (auto home = home_folder()) return *home / ".cache";
  return std::nullopt;
}


// The last component that names something, as the hash walks them.
std::string folder_name(std::string_view path) {
  std::string_view last;
  bool first = true;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(start, end - start);
    if (!component.empty() && !(component == "." && !first)) last = component;
    first = false;
    start = end + 1;
  }
  if (last.empty() || last == "." || last == ".." || !is_valid_utf8(last)) return "unnamed";
  std::string sanitised;
  for (size_t at = 0; at < last.size();) {
    unsigned char c = static_cast<unsigned char>(last[at]);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    sanitised.push_back(keep ? static_cast<char>(c) : '_');
    at += c < 0x80 ? 1 : utf8_sequence_length(last, at);  // one "_" per character
  }
  return sanitised;
}

}  // namespace

std::uint64_t project_path_hash(std::string_view path) {
  base::SipHash13 hasher;
  std::uint64_t counter = 0;
  bool first = true;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(start, end - start);
    // A "." right after a separator names nothing; one at the very start
    // (a relative "./x") is kept.
    if (!component.empty() && !(component == "." && !first)) {
      hasher.update(component);
      counter = std::rotr(counter + component.size(), 2);
    }
    first = false;
    start = end + 1;
  }
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((counter >> (8 * i)) & 0xff);
  hasher.update(std::string_view(bytes, 8));
  return hasher.finish();
}

fs::path project_cache_root() {
  if (const char* root = std::getenv("CVN_CACHE_ROOT"); root && base::is_valid_utf8(root))
    return fs::path(root) / "projects";
  if (auto cache = user_cache_dir()) return *cache / "cvn" / "projects";
  // Without a home folder the cache is still the user's own: a folder named
  // for the user id, which the store opens only when it is the user's.
  return fs::path(fmt::format("/tmp/cvn-cache-{}", ::getuid())) / "projects";
}

void pin_cache_root_to_start_directory() {
  const char* root = std::getenv("CVN_CACHE_ROOT");
  if (root == nullptr || !base::is_valid_utf8(root) || fs::path(root).is_absolute()) return;
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(root), error);
  if (error) return;  // no working directory to pin it to: left as given
  ::setenv("CVN_CACHE_ROOT", absolute.c_str(), 1);
}

std::string project_cache_folder_name(const fs::path& project_root) {
  std::string canonical = canonical_or_same(project_root).native();
  std::string hash = fmt::format("{:x}", project_path_hash(canonical)).substr(0, 8);
  return fmt::format("{}-{}", folder_name(canonical), hash);
}

fs::path project_cache_folder(const fs::path& project_root) {
  return project_cache_root() / project_cache_folder_name(project_root);
}

bool folder_is_read_only(const fs::path& folder) {
  if (::access(folder.c_str(), W_OK) == 0) return false;
  return errno == EROFS || errno == EACCES || errno == EPERM;
}

StateFolderPlace state_folder_place(const fs::path& root) {
  std::error_code ec;
  const fs::path own = root / kStateFolderName;
  // A planted `.cvn` link is judged by the root: the writers refuse the link.
  const bool has_own = fs::is_directory(fs::symlink_status(own, ec));
  if (!folder_is_read_only(has_own ? own : root)) return {root, std::string(kStateFolderName), false};
  fs::path anchor = project_cache_root();
  (void)make_folders(anchor, kPrivateFolderMode);
  return {anchor, project_cache_folder_name(root), true};
}

}  // namespace base
