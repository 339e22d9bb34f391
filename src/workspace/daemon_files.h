// Where a project's daemon lives: the per-user run folder and the socket,
// lock, pid and health files named after a key derived from the project
// root, plus the socket and lock primitives every process shares.
//
// The run folder is private (0700, owned by us, not writable by others) and
// sockets are 0600 with the peer's uid checked on accept: a daemon serves
// its own user only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <variant>

#include "base/error.h"

namespace workspace::daemon {

// HOME when set and not empty, else the user database's home. Without any
// home the run folder moves to $XDG_RUNTIME_DIR (never a shared /tmp).
std::filesystem::path run_folder();

// First 16 lowercase hex digits of the MD5 of the path's text, followed,
// when CVN_CACHE_ROOT is set, by a line naming that cache: one daemon per
// project and graph cache.
std::string project_key(const std::filesystem::path& root);

std::filesystem::path socket_path(const std::filesystem::path& root);
std::filesystem::path lock_path(const std::filesystem::path& root);
std::filesystem::path pid_path(const std::filesystem::path& root);
std::filesystem::path health_path(const std::filesystem::path& root);

// Creates the folder (and parents) and makes it 0700; refuses a folder
// owned by another user, and tightens one of ours that others could write.
base::Status ensure_private_folder(const std::filesystem::path& folder);

// True when a connection to the socket is accepted.
bool socket_alive(const std::filesystem::path& socket);

// A connected stream socket descriptor, or the connection error.
base::Result<int> connect_unix(const std::filesystem::path& socket);

// Binds and listens on `socket` in a private run folder; the socket file
// itself is 0600.
base::Result<int> bind_unix_listener(const std::filesystem::path& socket);

// True when the connected peer runs as our own uid.
bool peer_is_same_user(int connection);

// The process id of the connected peer, or 0 when the socket cannot tell.
pid_t peer_pid(int connection);

// True while the process is stopped (SIGSTOP, a debugger's stop), as
// /proc tells; false when it runs, sleeps, waits or cannot be read.
bool process_is_stopped(pid_t pid);

// The exclusive, non-blocking advisory lock on a lock file: a held
// descriptor, the answer that another process holds it, or an error.
struct LockHeldElsewhere {};
class HeldLock {
 public:
  explicit HeldLock(int fd) : fd_(fd) {}
  HeldLock(HeldLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  HeldLock& operator=(HeldLock&& other) noexcept;
  HeldLock(const HeldLock&) = delete;
  ~HeldLock();
  int fd() const { return fd_; }

 private:
  int fd_;
};
using LockAttempt = std::variant<HeldLock, LockHeldElsewhere, base::Error>;
LockAttempt try_lock(const std::filesystem::path& lock_file);

}  // namespace workspace::daemon
