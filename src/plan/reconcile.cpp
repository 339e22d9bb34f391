// Reconciliation of dispatched sub-plans; see reconcile.h.
#include "plan/reconcile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>

#include "base/atomic_file.h"
#include "base/text.h"
#include "plan/plan_files.h"
#include "plan/plan_store.h"

namespace plan {

namespace fs = std::filesystem;

// Decides how a dispatched sub-plan ended and records it in the plan file. `reconcile_dispatched`
// takes the store lock, loads the plan and looks for an exit code first; without one it asks
// whether the process is gone and the log unlocked. The waiter's side is `hold_dispatch_log`,
// whose lock `dispatch_waiter_running` probes.
fs::path exit_file_for(const fs::path& log) {
  // A path ending in a slash would otherwise gain a file called ".exit". A normal one maps
  // "a/run.log" to "a/run.exit".
  if (!log.has_filename()) return log;
  fs::path out = log;
  out.replace_extension("exit");
  return out;
}

std::optional<std::int32_t> read_exit_code(const std::string& log_path) {
  auto text = base::read_file(exit_file_for(log_path));
  if (!text) return std::nullopt;
  std::string_view number = base::trim(*text);
  // `from_chars` does not take a leading plus, so it is removed by hand. "+-5" must then be
  // refused here, or it would read as -5.
  if (number.starts_with('+')) {
    number.remove_prefix(1);
    if (number.starts_with('-')) return std::nullopt;
  }
  if (number.empty()) return std::nullopt;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // The whole text must be used up: "12x" stops early and is refused, as is a number outside 32
  // bits.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

bool pid_alive(std::uint32_t pid) {
  auto status = base::read_file(fs::path("/proc") / std::to_string(pid) / "status");
  if (!status) return false;
  // A zombie keeps its /proc entry until its parent reaps it, so the entry alone does not prove
  // that the process still runs.
  for (auto line : base::split_lines(*status))
    if (line.size() >= 6 && line.starts_with("State:") && line.find('Z') != std::string_view::npos) return false;
  return true;
}

// The lock lasts while the descriptor is open, so the caller must keep it. O_CLOEXEC stops
// programs started by exec from inheriting it and holding the lock on.
int hold_dispatch_log(const fs::path& log) {
  int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  return fd;
}

bool dispatch_waiter_running(const std::string& log_path) {
  int fd = ::open(log_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // A shared request, so two probes at once don't take each other for a waiter. If it is granted,
  // the close below drops it again.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool dispatch_stranded(std::uint32_t pid, const std::optional<std::string>& log_path) {
  if (pid_alive(pid)) return false;
  return !log_path || !dispatch_waiter_running(*log_path);
}

base::Result<bool> reconcile_dispatched(const fs::path& root, const std::string& plan_id) {
  auto lock = lock_plans(root);
  if (!lock) return std::unexpected(lock.error());
  auto loaded = load_plan(root, plan_id);
  if (!loaded) return std::unexpected(loaded.error());
  // A plan archived while an agent of it ran has that sub-plan settled in
  // the archive, or it would read "dispatched" for ever.
  const bool archived = !loaded->has_value();
  if (archived) loaded = load_archived_plan(root, plan_id);
  if (!loaded) return std::unexpected(loaded.error());
  if (!loaded->has_value()) return false;
  Plan& plan = **loaded;
  bool changed = false;
  for (auto& sub : plan.sub_plans) {
    if (sub.status != SubPlanStatus::Dispatched) continue;
    std::optional<std::int32_t> code;
    if (sub.dispatch_log) code = read_exit_code(*sub.dispatch_log);
    bool settle = code.has_value();
    // Without an exit code, a sub-plan that has no recorded pid stays Dispatched.
    if (!code && sub.dispatch_pid && dispatch_stranded(*sub.dispatch_pid, sub.dispatch_log)) settle = true;
    if (!settle) continue;
    // An empty optional never equals 0, so a missing code gives Failed, as does any code other
    // than 0.
    sub.status = code == 0 ? SubPlanStatus::Completed : SubPlanStatus::Failed;
    const std::uint64_t now = now_millis();
    if (!sub.completed_at_ms) sub.completed_at_ms = now;
    sub.updated_at = now;
    changed = true;
  }
  if (!changed) return false;
  // Saved to the place it was loaded from, so an archived plan does not reappear among the active
  // ones.
  if (auto ok = archived ? save_archived_plan(root, plan) : save_plan(root, plan); !ok)
    return std::unexpected(ok.error());
  return true;
}

}  // namespace plan
