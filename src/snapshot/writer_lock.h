// The per-project writer lock of the edit tools: every tool that writes
// project files (batch, revert, rename, move, fixes), every history append
// and the history prune hold it from their first read to their last write,
// so two writers never interleave on one file or one log, whether they are
// two clients of one daemon (the in-process mutex) or two processes (an
// advisory lock on `<root>/.cvn/writer.lock`).
//
// Not re-entrant: a holder calls only routines that expect the lock held.
// Safe from any thread; acquiring waits for the current holder.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "base/error.h"
#include "workspace/file_lock.h"

namespace snapshot {

class WriterLock {
 public:
  // Waits for the lock of the project; creates `.cvn` when missing, and
  // rolls back an operation a killed writer left unfinished
  // (unfinished_ops.h) before it returns. Error "writer lock: {reason}".
  static base::Result<WriterLock> acquire(const std::filesystem::path& root);

  WriterLock(WriterLock&&) noexcept = default;
  WriterLock& operator=(WriterLock&&) noexcept = default;

 private:
  WriterLock(std::unique_lock<std::mutex> held, workspace::FileLock file)
      : held_(std::move(held)), file_(std::move(file)) {}
  // Declared in this order so the file lock is released before the mutex.
  std::unique_lock<std::mutex> held_;
  workspace::FileLock file_;
};

}  // namespace snapshot
