// See state_folder_ignore.h.
#include "base/state_folder_ignore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <spdlog/spdlog.h>

#include "base/project_cache.h"
#include "base/state_files.h"

namespace base {

Status keep_state_folder_out_of_git(const std::filesystem::path& root) {
  const StateFolderPlace place = state_folder_place(root);
  if (place.off_tree) return {};
  // When this call makes `.cvn`, the walk also writes the ignore file through
  // write_state_folder_ignore_at, and the lstat below then finds it. The write at the end serves a
  // folder that already existed without one, or one where that first try failed.
  auto file = owned_path(place.anchor, place.folder, ".gitignore", StateAccess::Write);
  if (!file) return std::unexpected(file.error());
  struct stat status {};
  if (::lstat(file->c_str(), &status) == 0) return {};
  return write_owned_file(place.anchor, place.folder, ".gitignore", kStateFolderIgnoreText);
}

Status write_state_folder_ignore_at(int folder) {
  // An O_PATH descriptor cannot be written through; "." reopens the very
  // folder it names.
  const int dir = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail("opening the state folder: {}", std::strerror(errno));
  constexpr const char* kTemporary = ".gitignore.tmp";
  // O_TRUNC reuses a temporary left by an interrupted run; O_NOFOLLOW makes the open fail if that
  // name is a link.
  const int file = ::openat(dir, kTemporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) {
    const int number = errno;
    ::close(dir);
    return fail("writing .gitignore in the state folder: {}", std::strerror(number));
  }
  const std::string_view text = kStateFolderIgnoreText;
  const bool written = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(file) == 0;
  // The rename runs only after a full write and a successful close, so a partly written text never
  // takes the final name; a short write counts as a failure.
  const bool renamed = written && closed && ::renameat(dir, kTemporary, dir, ".gitignore") == 0;
  // Saved before unlinkat and close, which may overwrite errno.
  const int number = errno;
  if (!renamed) ::unlinkat(dir, kTemporary, 0);
  ::close(dir);
  if (!renamed) return fail("writing .gitignore in the state folder: {}", std::strerror(number));
  return {};
}

void try_keep_state_folder_out_of_git(const std::filesystem::path& root) {
  if (auto kept = keep_state_folder_out_of_git(root); !kept)
    spdlog::warn("cvn's state folder is not kept out of git: {}", kept.error().one_line());
}

}  // namespace base
