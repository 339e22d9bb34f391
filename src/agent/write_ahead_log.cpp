#include "agent/write_ahead_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/folders.h"
#include "base/os_error.h"

namespace agent {

namespace fs = std::filesystem;

std::expected<std::uint64_t, std::string> scan_wal_descriptor(int fd) {
  std::uint64_t highest = 0;
  std::string line;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(base::os_error_text(errno));
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] != '\n') {
        line.push_back(buffer[i]);
        continue;
      }
      highest = std::max(highest, highest_wal_sequence(line));
      line.clear();
    }
  }
  if (!line.empty()) highest = std::max(highest, highest_wal_sequence(line));
  return highest;
}

WriteAheadLog::WriteAheadLog(fs::path path, std::shared_ptr<HybridLogicalClock> clock, int fd, std::uint64_t seq)
    : path_(std::move(path)), clock_(std::move(clock)), sequence_(seq), fd_(fd) {}

WriteAheadLog::~WriteAheadLog() { close(); }

std::expected<std::unique_ptr<WriteAheadLog>, std::string> WriteAheadLog::open(
    const fs::path& wal_dir, std::shared_ptr<HybridLogicalClock> clock) {
  fs::path path = wal_dir / wal_file_name;
  std::error_code made;
  if (path.has_parent_path()) base::make_folders(path.parent_path(), base::kPrivateFolderMode, made);
  if (made) return std::unexpected(base::os_error_text(made.value()));
  int append_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (append_fd < 0) return std::unexpected(base::os_error_text(errno));
  int read_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (read_fd < 0) {
    int number = errno;
    ::close(append_fd);
    return std::unexpected(base::os_error_text(number));
  }
  auto highest = scan_wal_descriptor(read_fd);
  ::close(read_fd);
  if (!highest) {
    ::close(append_fd);
    return std::unexpected(highest.error());
  }
  return std::unique_ptr<WriteAheadLog>(new WriteAheadLog(std::move(path), std::move(clock), append_fd, *highest));
}

std::expected<void, std::string> WriteAheadLog::sync() const {
  std::shared_lock lock(file_lock_);
  if (fd_ < 0) return {};
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return std::unexpected(base::os_error_text(errno));
  }
  return {};
}

void WriteAheadLog::close() {
  std::unique_lock lock(file_lock_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace agent
