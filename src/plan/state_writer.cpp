// The project state file; see state_writer.h.
#include "plan/state_writer.h"

#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/state_files.h"
#include "records/codec.h"
#include "records/json_writer.h"
#include "plan/plan_files.h"
#include "workspace/file_lock.h"

namespace state_writer {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Builds the state document and turns clock values into UTC text. `write_state` makes a new
// document from the listed plans and takes the notification queue from the old file, while
// `queue_notification` edits the old document in place. Both read and write within one hold of the
// same lock. The date functions convert between day counts and calendar dates with integer
// arithmetic alone.
constexpr std::string_view kStateName = "state.json";

// Days since 1970-01-01 of a civil date (proleptic Gregorian), in 64 bits
// so that years far beyond what std::chrono::year holds still work.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last. 1970-01-01 becomes year 1969: era 4, year 369 of the era, day 306, day 135080 of
  // the era. 4 * 146097 + 135080 - 719468 is then 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted to round down; `yoe` then stays
  // within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

// The inverse of `days_from_civil`. Day 0 becomes 719468, which is era 4 and day 135080 of it;
// that gives year 369, day 306, month index 10 and so 1 January. The year is 369 + 1600, plus 1
// because January was counted with the year before.
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365, so the last day of a leap year does not fall
  // into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

std::uint64_t now_millis() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives 0; the cast would turn a negative value into a huge one.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

json text_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// Values that are not known are written as null, so a reader finds the same keys in every record.
// The status text comes from the plan's JSON form, not from the enum.
json dispatch_record(const plan::SubPlan& sub, const json& stored) {
  return json{{"dispatch_pid", sub.dispatch_pid ? json(*sub.dispatch_pid) : json(nullptr)},
              {"dispatched_at", nullptr},
              {"exit_code", nullptr},
              {"exited_at", nullptr},
              {"log_path", text_or_null(sub.dispatch_log)},
              {"name", sub.name},
              {"status", stored.value("status", "")},
              {"worktree", text_or_null(sub.worktree_path)}};
}

json active_plans(const fs::path& root) {
  json plans = json::array();
  auto listed = plan::list_plans(root);
  // A failed listing gives an empty array, so the state file is still written.
  if (!listed) return plans;
  for (const auto& plan : *listed) {
    if (plan.status == plan::PlanStatus::Completed) continue;
    const json stored = plan::plan_value(plan);
    json subs = json::array();
    // Pairs the two lists by index, which relies on `plan_value` keeping the sub-plans in order
    // and leaving none out.
    for (size_t i = 0; i < plan.sub_plans.size(); ++i)
      subs.push_back(dispatch_record(plan.sub_plans[i], stored["sub_plans"][i]));
    plans.push_back(json{{"created_at", format_utc_millis(plan.created_at)},
                         {"plan_id", plan.id},
                         {"sub_plans", std::move(subs)},
                         {"title", plan.title}});
  }
  return plans;
}

// Takes no lock itself; the caller must hold `state.lock` from this read until the write. A file
// that is missing or is not a JSON object counts as an empty queue.
json carried_notifications(const fs::path& root) {
  auto text = base::read_state_file(root, kStateName);
  if (!text) return json::array();
  auto value = records::parse_dynamic(*text);
  if (!value || !value->is_object()) return json::array();
  auto it = value->find("pending_notifications");
  return it == value->end() ? json::array() : *it;
}

}  // namespace

std::string format_utc_millis(std::uint64_t millis) {
  static const std::int64_t kFirstSecondTooLate = days_from_civil(262144, 1, 1) * 86400;
  std::uint64_t seconds = millis / 1000;
  // Checked while still unsigned, before the conversion to signed days. The last accepted second
  // is the end of year 262143.
  if (seconds >= static_cast<std::uint64_t>(kFirstSecondTooLate)) seconds = 0;
  const auto days = static_cast<std::int64_t>(seconds / 86400);
  const auto in_day = seconds % 86400;
  const Civil date = civil_from_days(days);
  // For 90061999 ms there are 90061 whole seconds: day 1 with 3661 seconds left, printed as
  // 1970-01-02T01:01:01Z.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", date.year, date.month, date.day, in_day / 3600,
                     in_day / 60 % 60, in_day % 60);
}

fs::path state_path(const fs::path& root) { return base::state_folder(root) / kStateName; }

base::Status write_state(const fs::path& root) {
  // Writers take turns: a rewrite carries over the queue it read, so a
  // notification queued by another writer in between would be dropped.
  auto lock = workspace::FileLock::acquire_state(root, "state.lock");
  if (!lock) return std::unexpected(lock.error());
  json document{{"active_plans", active_plans(root)},
                {"pending_notifications", carried_notifications(root)},
                {"schema_version", 1},
                {"updated_at", format_utc_millis(now_millis())}};
  // Each writer uses a temporary name of its own, so writers in several
  // processes never write into each other's half-done file.
  return base::write_state_file(root, kStateName, records::write_dynamic(document, true));
}

}  // namespace state_writer

namespace state_writer {

base::Status queue_notification(const fs::path& root, const json& notification) {
  auto lock = workspace::FileLock::acquire_state(root, "state.lock");
  if (!lock) return std::unexpected(lock.error());
  // Starts as an empty object, so a missing or unusable file still ends up with a queue.
  json document = json::object();
  if (auto text = base::read_state_file(root, kStateName)) {
    auto value = records::parse_dynamic(*text);
    if (value && value->is_object()) document = *value;
  }
  // Replaces a queue that is not an array, since appending to a string or an object would throw.
  // The other keys keep their old values: `active_plans` and `updated_at` are not refreshed here.
  if (!document.contains("pending_notifications") || !document["pending_notifications"].is_array())
    document["pending_notifications"] = json::array();
  document["pending_notifications"].push_back(notification);
  return base::write_state_file(root, kStateName, records::write_dynamic(document, true));
}

}  // namespace state_writer
