/*
 * Opens the task log, finds its highest sequence number and appends numbered, checksummed entries.
 * `open` scans the file once and hands the append descriptor to the new object; `append` scans it
 * again through a fresh read descriptor, since another process may have raised the number. Two
 * locks nest there: `file_lock_` orders the threads sharing `fd_`, and inside it `FileLock` holds
 * off other processes, because flock treats threads sharing one descriptor as a single holder.
 * Once `close` has set `fd_` to -1, `append` fails while `sync` succeeds.
 */
#include "agent/write_ahead_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    // `line` outlives the buffer, so an entry split between two reads is joined before it is
    // parsed.
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] != '\n') {
        line.push_back(buffer[i]);
        continue;
      }
      highest = std::max(highest, highest_wal_sequence(line));
      line.clear();
    }
  }
  // The last line may lack its line feed: it still counts if it reads as an entry, and a fragment
  // gives 0, which leaves the maximum alone.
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
  // A log that is a link is refused (ELOOP), never appended through.
  int append_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (append_fd < 0) return std::unexpected(base::os_error_text(errno));
  int read_fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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
  // Shared, so several syncs can overlap, yet `close` has to wait and cannot release the
  // descriptor during an fsync.
  std::shared_lock lock(file_lock_);
  if (fd_ < 0) return {};
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return std::unexpected(base::os_error_text(errno));
  }
  return {};
}

namespace {

// CRC-32 (IEEE) of the entry's line with a zero checksum: a reader may
// check an entry against it.
std::uint32_t crc32_of(std::string_view text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : text) {
    crc ^= byte;
    // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the polynomial
    // is XORed in only when a 1 is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Holds an exclusive advisory lock on the file for one append.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    while ((locked_ = ::flock(fd_, LOCK_EX) == 0) == false && errno == EINTR) {
    }
  }
  ~FileLock() {
    if (locked_) ::flock(fd_, LOCK_UN);
  }
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    text.remove_prefix(static_cast<size_t>(wrote));
  }
  return true;
}

}  // namespace

std::expected<WALEntry, std::string> WriteAheadLog::append(WALOperation operation, const Clock& clock) {
  std::unique_lock lock(file_lock_);
  if (fd_ < 0) return std::unexpected(std::string("the log is closed"));
  FileLock held(fd_);
  if (!held.locked()) return std::unexpected(base::os_error_text(errno));
  // Other processes may have appended since this one last looked.
  const int read_fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (read_fd < 0) return std::unexpected(base::os_error_text(errno));
  auto highest = scan_wal_descriptor(read_fd);
  struct stat info {};
  bool torn = false;
  if (highest && ::fstat(read_fd, &info) == 0 && info.st_size > 0) {
    char last = '\n';
    // In a 120-byte file this reads byte 119; pread takes its own offset, so the scan having
    // reached the end does not matter.
    torn = ::pread(read_fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
  }
  ::close(read_fd);
  if (!highest) return std::unexpected(highest.error());

  WALEntry entry;
  // If this object last wrote 5 and another process has since written 7, the new entry gets 8.
  entry.sequence = std::max(sequence_.load(), *highest) + 1;
  {
    std::unique_lock stamp(clock_->lock);
    const std::uint64_t now = clock.now_ms();
    // The stamp advances even when the wall clock steps back: from (100, 0), a reading of 90 gives
    // (100, 1), and 101 then gives (101, 0).
    if (now > clock_->physical) {
      clock_->physical = now;
      clock_->logical = 0;
    } else {
      ++clock_->logical;
    }
    entry.timestamp = HLCTimestamp{clock_->physical, clock_->logical, clock_->node_id};
  }
  entry.operation = std::move(operation);
  std::string line = wal_entry_line(entry);
  // The CRC covers the line with its zero checksum and its ending line feed, but not the extra
  // line feed put in front after a torn line.
  entry.checksum = crc32_of(line);
  line = (torn ? "\n" : "") + wal_entry_line(entry);
  if (!write_all(fd_, line)) return std::unexpected(base::os_error_text(errno));
  while (::fsync(fd_) != 0)
    if (errno != EINTR) return std::unexpected(base::os_error_text(errno));
  // Stored only after the flush; if that failed, the line may already be in the file, where the
  // next append's scan finds it.
  sequence_.store(entry.sequence);
  return entry;
}

void WriteAheadLog::close() {
  std::unique_lock lock(file_lock_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace agent
