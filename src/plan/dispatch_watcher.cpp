// The dispatch watcher; see dispatch_watcher.h.
#include "plan/dispatch_watcher.h"

#include <pthread.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "plan/plan_files.h"
#include "plan/plan_store.h"
#include "plan/reconcile.h"
#include "plan/state_writer.h"

namespace plan {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json text_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace

// Uses the unlocked listing only to pick plans worth locking, then settles each one inside
// modify_plan. The state file is written once after all plans, ahead of the queued notifications.
bool dispatch_watcher_pass(const fs::path& root) {
  auto listed = list_plans(root);
  if (!listed) return false;
  bool active = false;
  std::vector<json> notifications;
  for (const auto& listed_plan : *listed) {
    bool any_dispatched = false;
    for (const auto& sub : listed_plan.sub_plans) any_dispatched |= sub.status == SubPlanStatus::Dispatched;
    if (!any_dispatched) continue;
    active = true;
    // Re-read under the store lock: the listing may already be stale.
    std::vector<json> found;
    (void)modify_plan(root, listed_plan.id, [&](Plan& plan) -> base::Status {
      // Starting empty keeps a repeated run of this callback from reporting the same failure
      // twice.
      found.clear();
      bool changed = false;
      for (auto& sub : plan.sub_plans) {
        // A dispatched sub-plan with no pid yet is left alone here, though it still counts towards
        // the activity flag.
        if (sub.status != SubPlanStatus::Dispatched || !sub.dispatch_pid) continue;
        std::optional<std::int32_t> code;
        // The exit code is looked up before the process: an agent that ended normally is gone too,
        // and would otherwise be taken for stranded.
        if (sub.dispatch_log) code = read_exit_code(*sub.dispatch_log);
        if (code) {
          sub.status = *code == 0 ? SubPlanStatus::Completed : SubPlanStatus::Failed;
          sub.updated_at = now_millis();
          changed = true;
          // Exit code 0 gives Completed and no notification; exit code 3 gives Failed and a
          // "failed" event carrying 3.
          if (*code != 0)
            found.push_back(json{{"event", "failed"}, {"exit_code", *code}, {"log_path", text_or_null(sub.dispatch_log)},
                                 {"plan_id", plan.id}, {"sub_plan", sub.name}});
        } else if (dispatch_stranded(*sub.dispatch_pid, sub.dispatch_log)) {
          sub.status = SubPlanStatus::Failed;
          sub.updated_at = now_millis();
          changed = true;
          found.push_back(json{{"event", "stranded"}, {"exit_code", nullptr}, {"log_path", text_or_null(sub.dispatch_log)},
                               {"plan_id", plan.id}, {"sub_plan", sub.name}});
        }
      }
      // Nothing to record: leave the file untouched.
      if (!changed) return base::fail("unchanged");
      return {};
    });
    notifications.insert(notifications.end(), found.begin(), found.end());
  }
  if (active || !notifications.empty()) (void)state_writer::write_state(root);
  for (const auto& notification : notifications) (void)state_writer::queue_notification(root, notification);
  // The flag comes from the listing, so a pass that settles the last dispatched sub-plan still
  // returns true; the next pass can then return false.
  return active;
}

DispatchWatcher::DispatchWatcher(fs::path root) : root_(std::move(root)) {
  try {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "dispatch-watcher");
      loop();
    });
  } catch (...) {
  }
}

DispatchWatcher::~DispatchWatcher() { stop(); }

void DispatchWatcher::stop() {
  {
    // Set under the mutex so the change cannot fall between the loop's check of the flag and its
    // going to sleep; the wake-up would be missed and the join held up until the timeout.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Not joinable when the thread never started or an earlier stop() joined it, so the destructor
  // can follow an explicit stop().
  if (thread_.joinable()) thread_.join();
}

void DispatchWatcher::loop() {
  for (;;) {
    // Runs without the mutex, so stop() can set the flag during a pass; the wait below tests the
    // flag before sleeping and returns at once.
    bool active = dispatch_watcher_pass(root_);
    std::unique_lock lock(mutex_);
    // The steady clock, so a clock change never shortens or stretches a wait.
    if (wake_.wait_for(lock, active ? std::chrono::seconds(2) : std::chrono::seconds(5), [&] { return stopping_; }))
      return;
  }
}

}  // namespace plan
