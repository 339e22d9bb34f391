// See writer_lock.h.
#include "snapshot/writer_lock.h"

#include "snapshot/unfinished_ops.h"

#include <map>
#include <string>
#include <system_error>

#include "workspace/project_files.h"

namespace snapshot {

namespace fs = std::filesystem;

namespace {

// One mutex per project root, kept for the life of the process (roots are
// few: one per served project).
std::mutex& project_mutex(const fs::path& root) {
  static std::mutex table_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> table;
  std::error_code ec;
  fs::path key = fs::weakly_canonical(fs::absolute(root, ec), ec);
  std::lock_guard guard(table_mutex);
  auto& slot = table[key.string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

}  // namespace

base::Result<WriterLock> WriterLock::acquire(const fs::path& root) {
  std::unique_lock held(project_mutex(root));
  auto file = workspace::FileLock::acquire_state(root, workspace::kWriterLockName);
  if (!file) return base::fail("writer lock: {}", file.error().one_line());
  // No writer of this project is under way now: an operation still marked
  // unfinished was cut short, and is put back before anyone writes again.
  (void)recover_unfinished(root);
  return WriterLock(std::move(held), std::move(*file));
}

}  // namespace snapshot
