// Reading a source file for the index; see source_file_read.h.
#include "index/source_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace indexing {

namespace {

// Opens the path once and does the rest through that one descriptor: the kind check, the size
// guess and the read loop all see the same file, even if the name is replaced meanwhile. The
// descriptor's owner closes it on every return, and a failure part-way drops the bytes gathered so
// far.
std::string_view kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a folder";
  return "of an unknown kind";
}

// Sole owner of the descriptor: a copy would close the same number twice.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

base::Result<std::string> read_source_file(const std::filesystem::path& path, std::uint64_t most_bytes) {
  // (O_NONBLOCK: opening a FIFO waits for a writer otherwise.)
  OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (file.fd() < 0) {
    // O_NOFOLLOW makes open fail with ELOOP when the last component is a link.
    if (errno == ELOOP) return base::fail("a symbolic link, which the index does not follow");
    return base::fail(std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return base::fail(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return base::fail("not a regular file ({})", kind_of(info.st_mode));
  // With a limit of 10, wanted is 11: a 10-byte file gives 10 bytes, a longer one 11. At
  // UINT64_MAX the addition would wrap to 0 and nothing would be read.
  const std::uint64_t wanted = most_bytes == UINT64_MAX ? most_bytes : most_bytes + 1;
  std::string bytes;
  // The size it has now is a good first guess, no more: it may change.
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(info.st_size, wanted)));
  char buffer[1 << 16];
  while (bytes.size() < wanted) {
    // Keeps the total from passing wanted: for 70001, a full first read of 65536 leaves room for
    // 4465.
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, wanted - bytes.size()));
    const ssize_t got = ::read(file.fd(), buffer, room);
    if (got < 0) {
      // A signal came before any byte was read, so the same read is tried again.
      if (errno == EINTR) continue;
      return base::fail(std::strerror(errno));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace indexing
