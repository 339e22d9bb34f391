// An advisory exclusive lock (flock) held for the life of the value.
//
// The user's registry and a project's configuration are read, changed and
// written back by several processes (`cvn init` and `cvn watch` in two
// terminals); holding this lock around the read-modify-write keeps one
// process's change from being overwritten by the other's stale copy.
// Readers that only read need no lock: writers replace files by rename.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace workspace {

class FileLock {
 public:
  // Opens (creating when missing, 0600) the lock file `path`, which must
  // not be a link, and waits for the exclusive lock.
  static base::Result<FileLock> acquire(const std::filesystem::path& path);
  // The same, waiting at most `limit`: a holder that keeps it longer (a
  // process stopped while it held it) is an error naming the lock, never
  // a wait beyond what the caller's own caller waits for.
  static base::Result<FileLock> acquire_within(const std::filesystem::path& path, std::chrono::milliseconds limit);
  // The same for the lock file `rel` of the project's `.cvn` folder,
  // opened like every file there (no link followed, created 0600).
  static base::Result<FileLock> acquire_state(const std::filesystem::path& root, const std::filesystem::path& rel);
  // The same for the lock file `rel` of the project's folder `folder` that
  // cvn owns (base::open_owned_file).
  static base::Result<FileLock> acquire_owned(const std::filesystem::path& root, std::string_view folder,
                                              const std::filesystem::path& rel);
  // Locks the folder `<root>/<folder>` itself, made when missing; a link
  // there is refused like every path into such a folder.
  static base::Result<FileLock> acquire_owned_folder(const std::filesystem::path& root, std::string_view folder);
  // Locks an existing folder itself; fails when there is none (nothing is
  // created).
  static base::Result<FileLock> acquire_folder(const std::filesystem::path& folder);

  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  static base::Result<FileLock> lock_descriptor(int fd, const std::filesystem::path& path);
  int fd_ = -1;
};

}  // namespace workspace
