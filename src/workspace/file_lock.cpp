/*
 * Takes exclusive flock locks on files and folders and hands each back as a FileLock that owns the
 * descriptor. The acquire functions differ in how they open the path; all but acquire_within end
 * in lock_descriptor, which waits without limit. The lock lasts until that FileLock is destroyed
 * or assigned over. It is advisory, so it holds back only code that locks the same file.
 */
#include "workspace/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "base/project_cache.h"
#include "base/state_files.h"

namespace workspace {

// Takes over fd and closes it on failure. A negative fd is reported through errno, so nothing may
// run between the open and this call. flock ties the lock to the open file, so a thread that
// acquires a path it already holds through another FileLock waits for ever.
base::Result<FileLock> FileLock::lock_descriptor(int fd, const std::filesystem::path& path) {
  if (fd < 0) return base::fail("cannot open lock {}: {}", path.string(), std::strerror(errno));
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int saved = errno;
    ::close(fd);
    return base::fail("cannot lock {}: {}", path.string(), std::strerror(saved));
  }
  return FileLock(fd);
}

base::Result<FileLock> FileLock::acquire(const std::filesystem::path& path) {
  // A lock file holds nothing, but one that is a link would be created
  // wherever the link leads: refused (ELOOP) instead.
  return lock_descriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600), path);
}

base::Result<FileLock> FileLock::acquire_within(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return base::fail("cannot open lock {}: {}", path.string(), std::strerror(errno));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // flock has no time-out of its own, so the lock is tried every 20 ms. The first try comes before
  // any deadline check, so a limit of zero still takes a free lock.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int saved = errno;
    if (saved == EINTR) continue;
    if (saved != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      // The limit is shown in whole units: 1500 ms reads as 1 s, 500 ms as 500 ms.
      if (saved == EWOULDBLOCK)
        return base::fail("{} is held by another process, which kept it for more than {}", path.string(),
                          limit >= std::chrono::seconds(1)
                              ? fmt::format("{} s", std::chrono::duration_cast<std::chrono::seconds>(limit).count())
                              : fmt::format("{} ms", limit.count()));
      return base::fail("cannot lock {}: {}", path.string(), std::strerror(saved));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return FileLock(fd);
}

base::Result<FileLock> FileLock::acquire_state(const std::filesystem::path& root, const std::filesystem::path& rel) {
  // Beside the files it guards, which a tree that cannot be written keeps
  // in its cache folder.
  const base::StateFolderPlace place = base::state_folder_place(root);
  return acquire_owned(place.anchor, place.folder, rel);
}

base::Result<FileLock> FileLock::acquire_owned(const std::filesystem::path& root, std::string_view folder,
                                               const std::filesystem::path& rel) {
  auto fd = base::open_owned_file(root, folder, rel, O_RDWR | O_CREAT);
  if (!fd) return std::unexpected(fd.error());
  return lock_descriptor(*fd, root / folder / rel);
}

base::Result<FileLock> FileLock::acquire_owned_folder(const std::filesystem::path& root, std::string_view folder) {
  auto fd = base::open_owned_folder(root, folder);
  if (!fd) return std::unexpected(fd.error());
  return lock_descriptor(*fd, root / folder);
}

// Locks the folder itself, so no lock file is made. The folder must exist, and O_DIRECTORY refuses
// anything else; flock needs no write access, so read-only is enough.
base::Result<FileLock> FileLock::acquire_folder(const std::filesystem::path& folder) {
  return lock_descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), folder);
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    // Without this the source's destructor would close the descriptor and release the lock just
    // moved.
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  // Closing the descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace workspace
