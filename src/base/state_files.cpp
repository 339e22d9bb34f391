// See state_files.h.
#include "base/state_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/project_cache.h"
#include "base/state_folder_ignore.h"

namespace base {
namespace fs = std::filesystem;

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string errno_text() { return std::strerror(errno); }

auto refuse_link(const fs::path& path) {
  return fail("refusing {}: it is a symbolic link (cvn keeps its files in real folders inside the project)",
              path.string());
}

// The components of a plain relative path, "." and empty ones left out.
Result<std::vector<std::string>> components_of(const fs::path& rel) {
  if (rel.is_absolute()) return fail("{} is not a relative path", rel.string());
  std::vector<std::string> parts;
  for (const fs::path& part : rel) {
    const std::string& text = part.native();
    if (text.empty() || text == ".") continue;
    if (text == "..") return fail("{} leads out of its folder", rel.string());
    parts.push_back(text);
  }
  return parts;
}

// Why `name` in `dir` could not be opened as a folder: a link, something
// else, or the system's reason.
auto folder_refusal(int dir, const std::string& name, const fs::path& shown, int error) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return refuse_link(shown);
    if (!S_ISDIR(st.st_mode)) return fail("refusing {}: it is not a folder", shown.string());
  }
  return fail("opening {}: {}", shown.string(), std::strerror(error));
}

struct Folders {
  Descriptor dir;      // the last folder reached; -1 when one was missing
  fs::path shown;      // anchor joined with every component
  std::string leaf;    // the last component, not yet looked at ("" for none)
};

// Opens `anchor` and every component of `rel` but the last, none through a
// link; makes the missing ones below `anchor` when `make`. The anchor (a
// project folder, a home) is never made: one that is gone was removed or
// renamed while a process still ran, and writing its state would bring it
// back. Without `make`, a missing folder ends the walk with no descriptor.
// With `leaf_too`, the last component is walked (and made) as a folder as
// well, and `leaf` stays empty.
Result<Folders> walk_folders(const fs::path& anchor, const fs::path& rel, bool make, bool leaf_too = false) {
  auto parts = components_of(rel);
  if (!parts) return std::unexpected(parts.error());
  fs::path full = anchor;
  for (const auto& part : *parts) full /= part;
  Folders out;
  out.shown = anchor;
  out.dir = Descriptor(::open(anchor.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (out.dir.get() < 0) {
    if (!make && errno == ENOENT) {
      out.shown = full;
      return out;
    }
    return fail("opening {}: {}", anchor.string(), errno_text());
  }
  if (parts->empty()) return out;
  if (!leaf_too) {
    out.leaf = parts->back();
    parts->pop_back();
  }
  for (const std::string& part : *parts) {
    out.shown /= part;
    const int parent = out.dir.get();
    int next = ::openat(parent, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && make) {
      const auto mode = static_cast<mode_t>(kPrivateFolderMode);
      bool made_here = false;
      if (::mkdirat(parent, part.c_str(), mode) == 0) {
        (void)::fchmodat(parent, part.c_str(), mode, 0);  // whatever the umask
        made_here = true;
      } else if (errno != EEXIST) {
        return fail("creating {}: {}", out.shown.string(), errno_text());
      }
      next = ::openat(parent, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The state folder of a tree is born with its ignore file, whichever
      // writer makes it (state_folder_ignore.h); a failure only loses that.
      if (made_here && next >= 0 && part == kStateFolderName && out.shown == anchor / part)
        (void)write_state_folder_ignore_at(next);
    }
    if (next < 0) {
      const int error = errno;
      if (error == ENOENT && !make) {
        out.dir = Descriptor();
        out.shown = full;
        out.leaf.clear();
        return out;
      }
      return folder_refusal(parent, part, out.shown, error);
    }
    out.dir = Descriptor(next);
  }
  out.shown = full;
  return out;
}

}  // namespace

Result<fs::path> path_without_links(const fs::path& anchor, const fs::path& rel, StateAccess access) {
  auto folders = walk_folders(anchor, rel, access == StateAccess::Write);
  if (!folders) return std::unexpected(folders.error());
  if (folders->dir.get() < 0 || folders->leaf.empty()) return folders->shown;
  struct stat st {};
  if (::fstatat(folders->dir.get(), folders->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    return refuse_link(folders->shown);
  return folders->shown;
}

Result<fs::path> owned_path(const fs::path& root, std::string_view folder, const fs::path& rel, StateAccess access) {
  return path_without_links(root, fs::path(folder) / rel, access);
}

Result<fs::path> make_owned_folder(const fs::path& root, std::string_view folder, const fs::path& rel) {
  auto folders = walk_folders(root, fs::path(folder) / rel, /*make=*/true, /*leaf_too=*/true);
  if (!folders) return std::unexpected(folders.error());
  return folders->shown;
}

Result<int> open_owned_folder(const fs::path& root, std::string_view folder, const fs::path& rel) {
  auto folders = walk_folders(root, fs::path(folder) / rel, /*make=*/true, /*leaf_too=*/true);
  if (!folders) return std::unexpected(folders.error());
  // The walk's descriptor is a bare reference (O_PATH), which cannot be
  // locked; "." reopens that very folder, not whatever its name leads to now.
  int fd = ::openat(folders->dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail("opening {}: {}", folders->shown.string(), errno_text());
  return fd;
}

// A tree that cannot be written keeps these files in the project's cache
// folder; every `state_` routine asks the same question, so a writer and
// the reader of its file (a pid file and whoever tells a replacing server
// from a crash by it) always meet in one place.
fs::path state_folder(const fs::path& root) {
  const StateFolderPlace place = state_folder_place(root);
  return place.anchor / place.folder;
}

std::string shown_state_path(const fs::path& root, const fs::path& rel) {
  const StateFolderPlace place = state_folder_place(root);
  if (place.off_tree) return (place.anchor / place.folder / rel).string();
  return (fs::path(kStateFolderName) / rel).string();
}

Result<fs::path> state_path(const fs::path& root, const fs::path& rel, StateAccess access) {
  const StateFolderPlace place = state_folder_place(root);
  return owned_path(place.anchor, place.folder, rel, access);
}

Result<fs::path> make_state_folder(const fs::path& root, const fs::path& rel) {
  const StateFolderPlace place = state_folder_place(root);
  return make_owned_folder(place.anchor, place.folder, rel);
}

std::optional<StatePath> split_state_path(const fs::path& path) {
  std::vector<fs::path> parts(path.begin(), path.end());
  for (size_t at = parts.size(); at-- > 0;) {
    if (parts[at] != kStateFolderName) continue;
    StatePath split;
    for (size_t i = 0; i < at; ++i) split.root /= parts[i];
    if (split.root.empty()) split.root = ".";
    for (size_t i = at + 1; i < parts.size(); ++i) split.rel /= parts[i];
    return split;
  }
  return std::nullopt;
}

Result<fs::path> checked_state_path(const fs::path& path, StateAccess access) {
  auto split = split_state_path(path);
  if (!split) return fail("{} is not inside a {} folder", path.string(), kStateFolderName);
  return state_path(split->root, split->rel, access);
}

namespace {

// Opens the file below `root/folder`; `error` keeps the system's number of
// a failed open (0 when the failure is a refusal).
Result<int> open_below(const fs::path& root, std::string_view folder, const fs::path& rel, int flags, int& error) {
  error = 0;
  const bool create = (flags & O_CREAT) != 0;
  auto folders = walk_folders(root, fs::path(folder) / rel, create);
  if (!folders) return std::unexpected(folders.error());
  if (folders->dir.get() < 0 || folders->leaf.empty()) {
    error = ENOENT;
    return fail("opening {}: {}", folders->shown.string(), std::strerror(ENOENT));
  }
  int fd = ::openat(folders->dir.get(), folders->leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(kStateFileMode));
  if (fd < 0) {
    const int number = errno;
    struct stat st {};
    if (number == ELOOP || (::fstatat(folders->dir.get(), folders->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(st.st_mode)))
      return refuse_link(folders->shown);
    error = number;
    return fail("opening {}: {}", folders->shown.string(), std::strerror(number));
  }
  return fd;
}

}  // namespace

Result<int> open_owned_file(const fs::path& root, std::string_view folder, const fs::path& rel, int flags) {
  int error = 0;
  return open_below(root, folder, rel, flags, error);
}

Status append_owned_file(const fs::path& root, std::string_view folder, const fs::path& rel, std::string_view text) {
  auto fd = open_owned_file(root, folder, rel, O_RDWR | O_APPEND | O_CREAT);
  if (!fd) return std::unexpected(fd.error());
  Descriptor held(*fd);
  Status written = append_log_line(held.get(), text);
  if (::close(held.release()) != 0 && written) written = fail(errno_text());
  if (!written) return fail("appending to {}: {}", (root / folder / rel).string(), written.error().message());
  return {};
}

Result<std::string> read_owned_file(const fs::path& root, std::string_view folder, const fs::path& rel) {
  int error = 0;
  auto fd = open_below(root, folder, rel, O_RDONLY, error);
  if (!fd) {
    // The form every reader of a missing file already knows.
    if (error != 0) return fail("reading {}: {}", (root / folder / rel).string(), std::strerror(error));
    return std::unexpected(fd.error());
  }
  Descriptor held(*fd);
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(held.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("reading {}: {}", (root / folder / rel).string(), errno_text());
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

Status write_owned_file(const fs::path& root, std::string_view folder, const fs::path& rel, std::string_view content,
                        bool sync_folder) {
  auto path = owned_path(root, folder, rel, StateAccess::Write);
  if (!path) return std::unexpected(path.error());
  // No `links_within`: a target that is a link is refused.
  return write_file_atomically(*path, content,
                               {.mode = kStateFileMode, .create_parents = false,
                                .sync_folder = sync_folder});
}

Result<int> open_state_file(const fs::path& root, const fs::path& rel, int flags) {
  const StateFolderPlace place = state_folder_place(root);
  return open_owned_file(place.anchor, place.folder, rel, flags);
}

Status append_state_file(const fs::path& root, const fs::path& rel, std::string_view text) {
  const StateFolderPlace place = state_folder_place(root);
  return append_owned_file(place.anchor, place.folder, rel, text);
}

Result<std::string> read_state_file(const fs::path& root, const fs::path& rel) {
  const StateFolderPlace place = state_folder_place(root);
  return read_owned_file(place.anchor, place.folder, rel);
}

Status write_state_file(const fs::path& root, const fs::path& rel, std::string_view content, bool sync_folder) {
  const StateFolderPlace place = state_folder_place(root);
  return write_owned_file(place.anchor, place.folder, rel, content, sync_folder);
}

}  // namespace base
