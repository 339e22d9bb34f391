// Reconciliation of dispatched sub-plans; see reconcile.h.
#include "plan/reconcile.h"

#include <charconv>

#include "base/atomic_file.h"
#include "base/text.h"
#include "plan/plan_files.h"
#include "plan/plan_store.h"

namespace plan {

namespace fs = std::filesystem;

fs::path exit_file_for(const fs::path& log) {
  if (!log.has_filename()) return log;
  fs::path out = log;
  out.replace_extension("exit");
  return out;
}

std::optional<std::int32_t> read_exit_code(const std::string& log_path) {
  auto text = base::read_file(exit_file_for(log_path));
  if (!text) return std::nullopt;
  std::string_view number = base::trim(*text);
  if (number.starts_with('+')) {
    number.remove_prefix(1);
    if (number.starts_with('-')) return std::nullopt;
  }
  if (number.empty()) return std::nullopt;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

bool pid_alive(std::uint32_t pid) {
  auto status = base::read_file(fs::path("/proc") / std::to_string(pid) / "status");
  if (!status) return false;
  for (auto line : base::split_lines(*status))
    if (line.size() >= 6 && line.starts_with("State:") && line.find('Z') != std::string_view::npos) return false;
  return true;
}

base::Result<bool> reconcile_dispatched(const fs::path& root, const std::string& plan_id) {
  auto lock = lock_plans(root);
  if (!lock) return std::unexpected(lock.error());
  auto loaded = load_plan(root, plan_id);
  if (!loaded) return std::unexpected(loaded.error());
  if (!loaded->has_value()) return false;
  Plan& plan = **loaded;
  bool changed = false;
  for (auto& sub : plan.sub_plans) {
    if (sub.status != SubPlanStatus::Dispatched) continue;
    std::optional<std::int32_t> code;
    if (sub.dispatch_log) code = read_exit_code(*sub.dispatch_log);
    bool settle = code.has_value();
    if (!code && sub.dispatch_pid && !pid_alive(*sub.dispatch_pid)) settle = true;
    if (!settle) continue;
    sub.status = code == 0 ? SubPlanStatus::Completed : SubPlanStatus::Failed;
    const std::uint64_t now = now_millis();
    if (!sub.completed_at_ms) sub.completed_at_ms = now;
    sub.updated_at = now;
    changed = true;
  }
  if (!changed) return false;
  if (auto ok = save_plan(root, plan); !ok) return std::unexpected(ok.error());
  return true;
}

}  // namespace plan
