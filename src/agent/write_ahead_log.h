// The orchestrator's hold on `<wal_dir>/tasks.wal`: opened for appending
// when the orchestrator is built, and scanned once for the highest
// sequence number among its valid lines (the line form is wal_records.h).
//
// `append` adds one entry. The file is opened with O_APPEND and never
// truncated or rewritten, so lines other writers appended are never lost;
// a torn last line (a writer that crashed mid-line) is simply not an entry,
// and an append after one starts on a fresh line so its entry does not
// join the torn one. Several processes append to one log (the started
// orchestrator, its workers, `cvn agent submit`): each append holds an
// exclusive lock on the file while it numbers, writes and flushes its
// entry, so sequence numbers never repeat and follow the file's order.
// Replay lives in task_records.h.
//
// Thread-safety: `sequence` is atomic; the clock and the file handle each
// sit behind their own reader-writer lock. The scan runs on the building
// thread before the log is shared.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "agent/clock.h"
#include "agent/wal_records.h"

namespace agent {

// One per orchestrator, shared with its log.
struct HybridLogicalClock {
  mutable std::shared_mutex lock;
  std::uint64_t physical = 0;  // wall-clock milliseconds
  std::uint32_t logical = 0;
  std::uint32_t node_id = 0;
};

class WriteAheadLog {
 public:
  static constexpr size_t kPendingLimit = 10000;

  // Creates the folder with its missing ancestors, opens (creating)
  // `tasks.wal` for appending, then scans it read-only. The error is the
  // operating-system error's text ("Not a directory (os error 20)").
  static std::expected<std::unique_ptr<WriteAheadLog>, std::string> open(const std::filesystem::path& wal_dir,
                                                                         std::shared_ptr<HybridLogicalClock> clock);
  ~WriteAheadLog();
  WriteAheadLog(const WriteAheadLog&) = delete;
  WriteAheadLog& operator=(const WriteAheadLog&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t sequence() const { return sequence_.load(); }
  const std::shared_ptr<HybridLogicalClock>& clock() const { return clock_; }

  // Numbers the operation after the highest sequence in the file (any
  // writer's), stamps it with the clock (physical time, or the next
  // logical tick when the wall clock has not moved on), writes its line
  // and flushes it to the device. The entry written, or the operating
  // system's error text.
  std::expected<WALEntry, std::string> append(WALOperation operation, const Clock& clock = system_clock());

  // Flushes the file's data and metadata to the device (fsync, repeated
  // after EINTR). Succeeds without touching anything once closed; the
  // error is the operating-system error's text.
  std::expected<void, std::string> sync() const;

  void close();

 private:
  WriteAheadLog(std::filesystem::path path, std::shared_ptr<HybridLogicalClock> clock, int fd, std::uint64_t seq);

  std::filesystem::path path_;
  std::shared_ptr<HybridLogicalClock> clock_;
  std::atomic<std::uint64_t> sequence_;
  std::mutex pending_lock_;
  std::deque<WALEntry> pending_;  // filled by no operation yet; at most kPendingLimit
  mutable std::shared_mutex file_lock_;
  int fd_ = -1;  // -1 once closed
};

// The highest sequence of the valid entries read from `fd` through an
// 8192-byte buffer, one line at a time.
std::expected<std::uint64_t, std::string> scan_wal_descriptor(int fd);

}  // namespace agent
