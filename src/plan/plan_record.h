// The plan records: a `Plan` divides one piece of work among coding agents,
// each `SubPlan` owning a set of files, a git branch and a worktree. One
// plan is one pretty JSON file (`.cvn/plans/<id>.json`, or under
// `archived/` once archived); see plan_files.h for the files themselves.
//
// All times are milliseconds since the Unix epoch. `worktree_path` is the
// one optional key written as null; every other optional key is left out
// while unset, so a plan file written back holds exactly the keys it needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/codec.h"

namespace plan {

enum class PlanStatus { Pending, InProgress, Completed, Failed };

enum class SubPlanStatus { Pending, InProgress, Dispatched, Completed, Merged, Failed };

// The enumerator name ("InProgress"), which is what people are shown; the
// files hold the lower-case form.
std::string_view display_name(SubPlanStatus status);
std::string_view display_name(PlanStatus status);

// Milliseconds since the Unix epoch; 0 when the clock reads earlier.
std::uint64_t now_millis();

struct SubPlan {
  std::string name;
  std::string description;
  std::vector<std::string> claimed_files;
  std::vector<std::string> depends_on;
  SubPlanStatus status = SubPlanStatus::Pending;
  std::optional<std::string> worktree_path;
  std::string branch;
  std::uint64_t updated_at = 0;
  std::optional<std::uint32_t> dispatch_pid;
  std::optional<std::string> dispatch_log;
  std::optional<std::uint64_t> dispatched_at_ms;
  std::optional<std::uint64_t> completed_at_ms;
  std::optional<std::string> cost_note;

  // A fresh sub-plan: branch "plan/<plan id>/<name>", pending, stamped now,
  // no worktree and no dispatch fields. The name is not checked here.
  static SubPlan create(std::string_view plan_id, std::string name, std::string description,
                        std::vector<std::string> claimed_files, std::vector<std::string> depends_on);

  friend bool operator==(const SubPlan&, const SubPlan&) = default;
};

struct Plan {
  std::string id;
  std::string title;
  std::string description;
  std::vector<SubPlan> sub_plans;
  PlanStatus status = PlanStatus::Pending;
  std::uint64_t created_at = 0;
  std::uint64_t updated_at = 0;
  std::optional<std::uint64_t> archived_at;
  std::optional<std::string> archive_reason;

  // The first sub-plan whose name equals `name` byte for byte, or null.
  SubPlan* find_sub_plan(std::string_view name);
  const SubPlan* find_sub_plan(std::string_view name) const;

  friend bool operator==(const Plan&, const Plan&) = default;
};

// The whole text of a plan file in; the plan or the reader's error out.
base::Result<Plan> read_plan(std::string_view text);
// The plan file's text: pretty layout, no final line feed.
std::string plan_text(const Plan& plan);
// The plan as a dynamic value (keys sorted once written), with the same
// keys present and left out as in the file.
nlohmann::json plan_value(const Plan& plan);

}  // namespace plan

template <>
struct records::EnumSchema<plan::PlanStatus> {
  static constexpr std::string_view name = "PlanStatus";
  static constexpr std::array<std::pair<plan::PlanStatus, std::string_view>, 4> variants{{
      {plan::PlanStatus::Pending, "pending"},
      {plan::PlanStatus::InProgress, "in_progress"},
      {plan::PlanStatus::Completed, "completed"},
      {plan::PlanStatus::Failed, "failed"},
  }};
};

template <>
struct records::EnumSchema<plan::SubPlanStatus> {
  static constexpr std::string_view name = "SubPlanStatus";
  static constexpr std::array<std::pair<plan::SubPlanStatus, std::string_view>, 6> variants{{
      {plan::SubPlanStatus::Pending, "pending"},
      {plan::SubPlanStatus::InProgress, "in_progress"},
      {plan::SubPlanStatus::Dispatched, "dispatched"},
      {plan::SubPlanStatus::Completed, "completed"},
      {plan::SubPlanStatus::Merged, "merged"},
      {plan::SubPlanStatus::Failed, "failed"},
  }};
};

template <>
struct records::RecordSchema<plan::SubPlan> {
  static constexpr std::string_view name = "SubPlan";
  static auto fields() {
    using R = plan::SubPlan;
    return std::make_tuple(field("name", &R::name), field("description", &R::description),
                           field("claimed_files", &R::claimed_files), field("depends_on", &R::depends_on),
                           field("status", &R::status), field("worktree_path", &R::worktree_path).optional(),
                           field("branch", &R::branch), field("updated_at", &R::updated_at),
                           field("dispatch_pid", &R::dispatch_pid).optional().skip_when_absent(),
                           field("dispatch_log", &R::dispatch_log).optional().skip_when_absent(),
                           field("dispatched_at_ms", &R::dispatched_at_ms).optional().skip_when_absent(),
                           field("completed_at_ms", &R::completed_at_ms).optional().skip_when_absent(),
                           field("cost_note", &R::cost_note).optional().skip_when_absent());
  }
};

template <>
struct records::RecordSchema<plan::Plan> {
  static constexpr std::string_view name = "Plan";
  static auto fields() {
    using R = plan::Plan;
    return std::make_tuple(field("id", &R::id), field("title", &R::title), field("description", &R::description),
                           field("sub_plans", &R::sub_plans), field("status", &R::status),
                           field("created_at", &R::created_at), field("updated_at", &R::updated_at),
                           field("archived_at", &R::archived_at).optional().skip_when_absent(),
                           field("archive_reason", &R::archive_reason).optional().skip_when_absent());
  }
};
