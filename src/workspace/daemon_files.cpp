#include "workspace/daemon_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/atomic_file.h"
#include "base/text.h"

namespace workspace::daemon {
namespace {

std::string system_error(int error) { return std::strerror(error); }

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) return entry->pw_dir;
  return {};
}

std::string md5_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

bool fill_address(const std::filesystem::path& socket, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = socket.native();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.data(), text.size());
  return true;
}

}  // namespace

std::filesystem::path run_folder() {
  std::filesystem::path home = home_folder();
  if (home.empty()) {
    // A world-shared /tmp/.cvn/run would let another user plant the folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
      return std::filesystem::path(runtime) / "cvn" / "run";
    return std::filesystem::path("/tmp") / ("cvn-" + std::to_string(::getuid())) / "run";
  }
  return home / ".cvn" / "run";
}

std::string project_key(const std::filesystem::path& root) {
  std::string text = base::lossy_utf8(root.native());
  // A daemon serves the graph of the cache it was started with (its
  // CVN_CACHE_ROOT). A client of another cache must meet a daemon of its
  // own, not one that reads and writes the other cache's graph; without
  // the variable the key stays the path's alone, as daemons already
  // running expect.
  if (const char* cache = std::getenv("CVN_CACHE_ROOT"); cache && base::is_valid_utf8(cache))
    text += std::string("\ncache=") + cache;
  return md5_hex(text).substr(0, 16);
}

std::filesystem::path socket_path(const std::filesystem::path& root) {
  return run_folder() / (project_key(root) + ".sock");
}
std::filesystem::path lock_path(const std::filesystem::path& root) {
  return socket_path(root).replace_extension("lock");
}
std::filesystem::path pid_path(const std::filesystem::path& root) {
  return socket_path(root).replace_extension("pid");
}
std::filesystem::path health_path(const std::filesystem::path& root) {
  return run_folder() / (project_key(root) + ".health.json");
}

base::Status ensure_private_folder(const std::filesystem::path& folder) {
  // Every folder we create on the way is private too (~/.cvn included).
  std::vector<std::filesystem::path> missing;
  for (auto at = folder; !at.empty() && !std::filesystem::exists(at); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return base::fail(system_error(errno));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return base::fail(system_error(errno));
  if (!S_ISDIR(info.st_mode)) return base::fail("{} is not a folder", folder.string());
  if (info.st_uid != ::getuid()) return base::fail("{} is owned by another user", folder.string());
  // A sticky folder (`/tmp` itself, for a file put straight in it as root)
  // is shared on purpose: narrowing it would lock every other user out, so
  // it is left as it is, and what is made in it is the user's only.
  if ((info.st_mode & S_ISVTX) != 0) return {};
  if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
    return base::fail("cannot make {} private: {}", folder.string(), system_error(errno));
  return {};
}

base::Result<int> connect_unix(const std::filesystem::path& socket) {
  sockaddr_un address;
  if (!fill_address(socket, address)) return base::fail("socket path too long");
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::fail(system_error(errno));
  while (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    int saved = errno;
    ::close(fd);
    return base::fail(system_error(saved));
  }
  return fd;
}

bool socket_alive(const std::filesystem::path& socket) {
  auto fd = connect_unix(socket);
  if (!fd) return false;
  ::close(*fd);
  return true;
}

base::Result<int> bind_unix_listener(const std::filesystem::path& socket) {
  if (auto folder = ensure_private_folder(socket.parent_path()); !folder) return base::fail(folder.error());
  sockaddr_un address;
  if (!fill_address(socket, address)) return base::fail("socket path too long (107 bytes at most)");
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::fail(system_error(errno));
  // The socket file is created with the mode the umask leaves; fchmod before
  // bind sets 0600 on the inode bind creates on Linux.
  ::fchmod(fd, 0600);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(socket.c_str(), 0600) != 0 || ::listen(fd, 64) != 0) {
    int saved = errno;
    ::close(fd);
    return base::fail(system_error(saved));
  }
  return fd;
}

bool peer_is_same_user(int connection) {
  ucred credentials {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid();
}

pid_t peer_pid(int connection) {
  ucred credentials {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return 0;
  return credentials.pid;
}

bool process_is_stopped(pid_t pid) {
  if (pid <= 0) return false;
  auto stat = base::read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  // "pid (comm) state ...": the name may hold spaces and parentheses, so
  // the state is the field after the last ')'.
  const std::size_t close = stat->rfind(')');
  if (close == std::string::npos || close + 2 >= stat->size()) return false;
  const char state = (*stat)[close + 2];
  return state == 'T' || state == 't';
}

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

HeldLock::~HeldLock() {
  if (fd_ >= 0) ::close(fd_);
}

LockAttempt try_lock(const std::filesystem::path& lock_file) {
  if (lock_file.has_parent_path()) {
    if (auto folder = ensure_private_folder(lock_file.parent_path()); !folder) return folder.error();
  }
  int fd = ::open(lock_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return base::Error(system_error(errno));
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int saved = errno;
    ::close(fd);
    if (saved == EWOULDBLOCK) return LockHeldElsewhere{};
    return base::Error(system_error(saved));
  }
  return HeldLock(fd);
}

}  // namespace workspace::daemon
