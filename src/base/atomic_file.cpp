#include "base/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/folders.h"

namespace base {
namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::strerror(errno); }

int (*mode_setter)(int, mode_t) = ::fchmod;

fs::path temp_sibling(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  return fs::path(target.string() + fmt::format(".tmp.{}.{}", ::getpid(), counter++));
}

bool is_link(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool lies_within(const fs::path& path, const fs::path& folder) {
  auto [folder_end, path_end] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end();
}

// The real path of a file that may not exist yet: its folder resolved, its
// name kept.
Result<fs::path> real_path_of(const fs::path& path) {
  std::error_code ec;
  fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  fs::path folder = fs::canonical(parent, ec);
  if (ec) return fail("resolving {}: {}", parent.string(), ec.message());
  return folder / path.filename();
}

// Temporary siblings to remove should a stop signal end the process: a
// fixed table, since the handler may use only async-signal-safe calls (a
// slot's path is written before it is marked in use, and read only then).
struct StopSlot {
  std::atomic<bool> used{false};
  char path[PATH_MAX] = {};
};
constexpr int kStopSlots = 16;
StopSlot stop_slots[kStopSlots];
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void remove_siblings_and_stop(int signal) {
  for (StopSlot& slot : stop_slots)
    if (slot.used.load(std::memory_order_acquire)) ::unlink(slot.path);
  // Ending as the signal would have ended the process: the default action,
  // taken once the handler returns (the signal is blocked until then).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

// Installs the handler where the signal still has its default action: a
// program that handles or ignores a signal itself keeps its own way.
void install_stop_handler_once() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (int signal : kStopSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = remove_siblings_and_stop;
      sigemptyset(&action.sa_mask);
      for (int other : kStopSignals) sigaddset(&action.sa_mask, other);
      ::sigaction(signal, &action, nullptr);
    }
  });
}

// The slot now holding `path`, or -1 when all are taken (the sibling is
// then only removed by the writer itself) or the path is too long.
int hold_for_stop(const fs::path& path) {
  const std::string& text = path.native();
  if (text.size() >= PATH_MAX) return -1;
  install_stop_handler_once();
  static std::mutex claiming;
  std::lock_guard lock(claiming);
  for (int i = 0; i < kStopSlots; ++i) {
    StopSlot& slot = stop_slots[i];
    if (slot.used.load(std::memory_order_relaxed)) continue;
    std::memcpy(slot.path, text.c_str(), text.size() + 1);
    slot.used.store(true, std::memory_order_release);
    return i;
  }
  return -1;
}

void release_for_stop(int& slot) {
  if (slot < 0) return;
  stop_slots[slot].used.store(false, std::memory_order_release);
  slot = -1;
}

}  // namespace

// File systems that cannot flush a folder say EINVAL; that is not a failure.
Status sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail("opening {}: {}", folder.string(), errno_text());
  Status synced;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) synced = fail("flushing {}: {}", folder.string(), errno_text());
  ::close(fd);
  return synced;
}

namespace {

// The rule of resolve_write_target for a `verb` ("write", "read").
Result<fs::path> resolve_target(const fs::path& target, const std::optional<fs::path>& links_within,
                                std::string_view verb) {
  const bool linked = is_link(target);
  if (!links_within) {
    if (linked) return fail("refusing to {} {}: it is a symbolic link", verb, target.string());
    return target;
  }
  std::error_code ec;
  const fs::path folder = fs::canonical(*links_within, ec);
  if (ec) return fail("resolving {}: {}", links_within->string(), ec.message());

  fs::path current = target;
  for (int hops = 0; is_link(current); ++hops) {
    if (hops >= 40) return fail("refusing to {} {}: too many levels of symbolic links", verb, target.string());
    fs::path next = fs::read_symlink(current, ec);
    if (ec) return fail("reading the link {}: {}", current.string(), ec.message());
    current = next.is_absolute() ? next : (current.parent_path() / next).lexically_normal();
  }
  auto real = real_path_of(current);
  if (!real) {
    if (linked)
      return fail("refusing to {} {}: its link target {} cannot be resolved", verb, target.string(), current.string());
    return std::unexpected(real.error());
  }
  if (!lies_within(*real, folder)) {
    if (linked)
      return fail("refusing to {} {}: it is a symbolic link to {}, outside {}", verb, target.string(), real->string(),
                  folder.string());
    return fail("refusing to {} {}: it lies outside {}", verb, target.string(), folder.string());
  }
  return linked ? *real : target;
}

}  // namespace

Result<fs::path> resolve_write_target(const fs::path& target, const std::optional<fs::path>& links_within) {
  return resolve_target(target, links_within, "write");
}

Result<std::string> read_file_within(const fs::path& path, const std::optional<fs::path>& links_within) {
  auto resolved = resolve_target(path, links_within, "read");
  if (!resolved) return std::unexpected(resolved.error());
  return read_file(*resolved);
}

Status write_file_atomically(const fs::path& target, std::string_view content, const AtomicWriteOptions& options) {
  return write_file_atomically(target, std::span<const std::string_view>(&content, 1), options);
}

Result<AtomicFileWriter> AtomicFileWriter::open(const fs::path& given_target, const AtomicWriteOptions& options) {
  std::error_code ec;
  if (options.create_parents && given_target.has_parent_path()) {
    const bool private_file = options.mode && (*options.mode & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
    const fs::perms folder_mode = options.parent_mode.value_or(private_file ? kPrivateFolderMode : kProjectFolderMode);
    if (!make_folders(given_target.parent_path(), folder_mode, ec))
      return fail("creating {}: {}", given_target.parent_path().string(), ec.message());
  }
  auto resolved = resolve_write_target(given_target, options.links_within);
  if (!resolved) return std::unexpected(resolved.error());
  AtomicFileWriter writer;
  writer.target_ = *resolved;
  writer.sync_folder_ = options.sync_folder;
  writer.drop_written_pages_ = options.drop_written_pages;
  const fs::path& target = writer.target_;

  // A pipe or a character device (`-o /dev/null`, a FIFO a reader waits
  // on) is written into, never replaced: a file renamed over it would
  // destroy the device for every other program (as root, /dev/null itself).
  // Its mode is left alone. A block device is refused: writing a document
  // over a disk is never what was meant.
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    if (S_ISDIR(existing.st_mode)) return fail("writing {}: it is a folder", target.string());
    if (S_ISBLK(existing.st_mode)) return fail("refusing to write {}: it is a block device", target.string());
    writer.fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (writer.fd_ < 0) return fail("writing {}: {}", target.string(), errno_text());
    return writer;
  }
  // A rename replaces a file whatever its mode says, and root may write
  // any file: a file without a single write bit (a client's settings the
  // user locked with chmod a-w) would lose its lock and its content.
  if (::stat(target.c_str(), &existing) == 0 && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return fail("refusing to write {}: it is read-only", target.string());

  mode_t mode = 0644;
  bool kept_mode = false;
  if (options.mode) {
    mode = static_cast<mode_t>(*options.mode);
  } else {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
      kept_mode = true;
    }
  }
  writer.temp_ = temp_sibling(target);
  writer.fd_ = ::open(writer.temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (writer.fd_ < 0) return fail("writing {}: {}", target.string(), errno_text());
  if (options.removed_when_stopped) writer.stop_slot_ = hold_for_stop(writer.temp_);
  // The umask may have narrowed the mode. An explicit mode is meant
  // exactly: a file that cannot get it (a secret left readable) is not put
  // in place. A kept mode is restored where the file system allows it.
  if (options.mode) {
    if (mode_setter(writer.fd_, mode) != 0)
      return fail(Error(fmt::format("setting the mode {:o}: {}", mode, errno_text()))
                      .context(fmt::format("writing {}", target.string())));
  } else if (kept_mode) {
    (void)mode_setter(writer.fd_, mode);
  }
  return writer;
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept { *this = std::move(other); }

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
  if (this == &other) return *this;
  abandon();
  fd_ = std::exchange(other.fd_, -1);
  target_ = std::move(other.target_);
  temp_ = std::move(other.temp_);
  sync_folder_ = other.sync_folder_;
  failure_ = std::move(other.failure_);
  appended_ = other.appended_;
  flushing_from_ = other.flushing_from_;
  drop_written_pages_ = other.drop_written_pages_;
  dropped_to_ = other.dropped_to_;
  stop_slot_ = std::exchange(other.stop_slot_, -1);
  return *this;
}

AtomicFileWriter::~AtomicFileWriter() { abandon(); }

void AtomicFileWriter::abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  release_for_stop(stop_slot_);
}

Status AtomicFileWriter::append(std::string_view piece) {
  if (failure_) return fail(*failure_);
  if (fd_ < 0) return fail("writing {}: the file is already closed", target_.string());
  if (auto written = write_all(fd_, piece); !written) {
    failure_ = written.error().context(fmt::format("writing {}", target_.string()));
    abandon();
    return fail(*failure_);
  }
  // Starting the disk's writes of what is here while more is made (no
  // waiting): otherwise they would all wait for the flush of commit. A file
  // system that cannot is no failure; commit's flush does it then.
  constexpr std::uint64_t kFlushStep = std::uint64_t{32} << 20;
  appended_ += piece.size();
  if (appended_ - flushing_from_ >= kFlushStep) {
    // The step sent before this one has had a step's time to reach the
    // disk: once it has, its pages are let go (a write the disk has not
    // finished is waited for; the file cannot be written faster anyway).
    if (drop_written_pages_ && flushing_from_ > dropped_to_) {
      const auto from = static_cast<off_t>(dropped_to_);
      const auto length = static_cast<off_t>(flushing_from_ - dropped_to_);
      if (::sync_file_range(fd_, from, length,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0)
        (void)::posix_fadvise(fd_, from, length, POSIX_FADV_DONTNEED);
      dropped_to_ = flushing_from_;
    }
    (void)::sync_file_range(fd_, static_cast<off_t>(flushing_from_), static_cast<off_t>(appended_ - flushing_from_),
                            SYNC_FILE_RANGE_WRITE);
    flushing_from_ = appended_;
  }
  return {};
}

Status AtomicFileWriter::commit() {
  if (failure_) return fail(*failure_);
  if (fd_ < 0) return fail("writing {}: the file is already closed", target_.string());
  if (temp_.empty()) {  // a pipe or device written in place: nothing to rename or flush
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed) return fail("writing {}: {}", target_.string(), errno_text());
    return {};
  }
  Status written;
  if (::fsync(fd_) != 0) written = fail(errno_text());
  if (::close(fd_) != 0 && written) written = fail(errno_text());
  fd_ = -1;
  if (!written) {
    ::unlink(temp_.c_str());
    release_for_stop(stop_slot_);
    return fail(written.error().context(fmt::format("writing {}", target_.string())));
  }
  // Released after the rename: a signal in between only fails to unlink
  // a name that is gone.
  const bool renamed = ::rename(temp_.c_str(), target_.c_str()) == 0;
  std::string reason = renamed ? std::string() : errno_text();
  if (!renamed) ::unlink(temp_.c_str());
  release_for_stop(stop_slot_);
  if (!renamed) return fail("writing {}: {}", target_.string(), reason);
  if (!sync_folder_) return {};
  if (auto synced = sync_folder(target_.has_parent_path() ? target_.parent_path() : fs::path(".")); !synced)
    return fail(synced.error().context(fmt::format("writing {}", target_.string())));
  return {};
}

Status write_file_atomically(const fs::path& given_target, std::span<const std::string_view> parts,
                             const AtomicWriteOptions& options) {
  auto writer = AtomicFileWriter::open(given_target, options);
  if (!writer) return std::unexpected(writer.error());
  for (std::string_view part : parts)
    if (auto appended = writer->append(part); !appended) return appended;
  return writer->commit();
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

namespace {

// Takes back the first `count` bytes of `text` that a failed append left
// at the end of the file, when they are still its last bytes (no other
// appender wrote after them): the log keeps no half record.
void take_back_partial_append(int fd, std::string_view text, size_t count) {
  struct stat info {};
  if (count == 0 || ::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(count)) return;
  const off_t start = info.st_size - static_cast<off_t>(count);
  std::string tail(count, '\0');
  if (::pread(fd, tail.data(), count, start) != static_cast<ssize_t>(count) || tail != text.substr(0, count)) return;
  (void)::ftruncate(fd, start);
}

// write_all for one record, which a failure never leaves half written.
Status append_whole(int fd, std::string_view text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string reason = errno_text();
      take_back_partial_append(fd, text, written);
      return fail(reason);
    }
    written += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

Status append_log_line(int fd, std::string_view line) {
  struct stat info {};
  char last = '\n';
  if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') {
    std::string text;
    text.reserve(line.size() + 1);
    text.push_back('\n');
    text.append(line);
    return append_whole(fd, text);
  }
  return append_whole(fd, line);
}

void set_mode_setter_for_testing(int (*set_mode)(int fd, mode_t mode)) {
  mode_setter = set_mode ? set_mode : ::fchmod;
}

Result<std::string> read_file(const fs::path& path) {
  // Every read is checked: a stream copy swallows a failed read, so a folder
  // given for a file (read fails with EISDIR) or an I/O error came back as
  // empty or cut content, and callers took it for the file's text.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("reading {}: {}", path.string(), errno_text());
  std::string text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    text.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string reason = errno_text();
      ::close(fd);
      return fail("reading {}: {}", path.string(), reason);
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace base
