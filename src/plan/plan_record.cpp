// Reading and writing plan records; see plan_record.h.
#include "plan/plan_record.h"

#include <chrono>

#include <fmt/format.h>

namespace plan {

// There is no default case, so a compiler can warn when an enumerator is added without a name. The
// empty text is for a value outside the enumeration.
std::string_view display_name(SubPlanStatus status) {
  switch (status) {
    case SubPlanStatus::Pending: return "Pending";
    case SubPlanStatus::InProgress: return "InProgress";
    case SubPlanStatus::Dispatched: return "Dispatched";
    case SubPlanStatus::Completed: return "Completed";
    case SubPlanStatus::Merged: return "Merged";
    case SubPlanStatus::Failed: return "Failed";
  }
  return "";
}

std::string_view display_name(PlanStatus status) {
  switch (status) {
    case PlanStatus::Pending: return "Pending";
    case PlanStatus::InProgress: return "InProgress";
    case PlanStatus::Completed: return "Completed";
    case PlanStatus::Failed: return "Failed";
  }
  return "";
}

// A negative count is clamped, as the cast to unsigned would turn it into a huge time.
std::uint64_t now_millis() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

SubPlan SubPlan::create(std::string_view plan_id, std::string name, std::string description,
                        std::vector<std::string> claimed_files, std::vector<std::string> depends_on) {
  SubPlan sub;
  // Must come before `name` is moved from on the next line. Plan "p1" and name "parser" give
  // "plan/p1/parser".
  sub.branch = fmt::format("plan/{}/{}", plan_id, name);
  sub.name = std::move(name);
  sub.description = std::move(description);
  sub.claimed_files = std::move(claimed_files);
  sub.depends_on = std::move(depends_on);
  sub.updated_at = now_millis();
  return sub;
}

// The pointer leads into `sub_plans`, so adding or removing entries there can leave it dangling.
SubPlan* Plan::find_sub_plan(std::string_view name) {
  for (auto& sub : sub_plans)
    if (sub.name == name) return &sub;
  return nullptr;
}

const SubPlan* Plan::find_sub_plan(std::string_view name) const {
  // The cast only shares the search: the other overload changes nothing, and the result is const
  // again.
  return const_cast<Plan*>(this)->find_sub_plan(name);
}

// The fields and their optional keys come from the `RecordSchema` specialisations in the header,
// which writing uses too.
base::Result<Plan> read_plan(std::string_view text) { return records::from_text<Plan>(text); }

std::string plan_text(const Plan& plan) { return records::to_pretty(plan); }

nlohmann::json plan_value(const Plan& plan) { return records::to_value(plan); }

}  // namespace plan
