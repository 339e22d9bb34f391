#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace base {
namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::strerror(errno); }

fs::path temp_sibling(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  return fs::path(target.string() + fmt::format(".tmp.{}.{}", ::getpid(), counter++));
}

Status write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text());
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

Status write_file_atomically(const fs::path& target, std::string_view content,
                             const AtomicWriteOptions& options) {
  std::error_code ec;
  if (options.create_parents && target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail("creating {}: {}", target.parent_path().string(), ec.message());
  }
  mode_t mode = 0644;
  if (options.mode) {
    mode = static_cast<mode_t>(*options.mode);
  } else {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  }
  const fs::path temp = temp_sibling(target);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail("writing {}: {}", target.string(), errno_text());
  // The umask may have narrowed the mode; an explicit mode is meant exactly.
  if (options.mode) ::fchmod(fd, mode);
  Status written = write_all(fd, content);
  if (written && ::fsync(fd) != 0) written = fail(errno_text());
  if (::close(fd) != 0 && written) written = fail(errno_text());
  if (!written) {
    ::unlink(temp.c_str());
    return fail(written.error().context(fmt::format("writing {}", target.string())));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    std::string reason = errno_text();
    ::unlink(temp.c_str());
    return fail("writing {}: {}", target.string(), reason);
  }
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("reading {}: {}", path.string(), errno_text());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return fail("reading {}: {}", path.string(), errno_text());
  return buffer.str();
}

}  // namespace base
