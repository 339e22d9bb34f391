// The plan-file store shared by the plan tools and the plan engine: the
// store lock, fresh plan ids, the sub-plan name rule, run-time claims, the
// dependency order of sub-plans and a few selections.
//
// Several processes (MCP servers, the dispatch waiter, `cvn watch`) load,
// change and save the same plan file. Every such read-modify-write runs
// under `lock_plans`, an advisory lock on `.cvn/plans/.lock`, so that one
// writer's change is never overwritten by another's stale copy.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "plan/plan_record.h"
#include "workspace/file_lock.h"

namespace plan {

// Waits for the project's plan-store lock (creating `.cvn/plans`).
base::Result<workspace::FileLock> lock_plans(const std::filesystem::path& root);

// A new plan: pending, no sub-plans, created_at = updated_at = now. The id
// is now modulo 2^32 as 8 lower-case hex digits; an id already used by an
// active or archived plan, or reserved by another new plan, is skipped by
// taking the next value. The id is reserved (`.cvn/plans/<id>.reserved`,
// removed by the first save) under the store lock, so two plans made in the
// same millisecond, even by two processes, get two ids.
base::Result<Plan> new_plan(const std::filesystem::path& root, std::string title, std::string description);
// Gives up a plan whose creation failed: drops its reservation and the file
// saved for it before its worktrees were made.
void release_plan_id(const std::filesystem::path& root, std::string_view id);

// Loads the active plan `id`, lets `change` edit it and saves it, all under
// the store lock. Nothing when there is no such plan (nothing is saved);
// `change` failing saves nothing and returns its error.
base::Result<std::optional<Plan>> modify_plan(const std::filesystem::path& root, std::string_view id,
                                              const std::function<base::Status(Plan&)>& change);

// The same for the archived plan `id`.
base::Result<std::optional<Plan>> modify_archived_plan(const std::filesystem::path& root, std::string_view id,
                                                       const std::function<base::Status(Plan&)>& change);

// Each sub-plan is a git branch and a worktree, made while the caller
// waits: a plan may hold at most this many. Plans already stored with more
// still read; only making or growing one past it is refused.
inline constexpr std::size_t kMaxSubPlans = 64;
// "too many sub-plans: {} ..." when `count` exceeds kMaxSubPlans.
base::Status check_sub_plan_count(std::size_t count);

// "name must not be empty", or "invalid character '{}' in name '{}'; only
// [A-Za-z0-9_-] allowed" naming the first other character (whole UTF-8).
base::Status validate_sub_plan_name(std::string_view name);

// Claims one more path for one sub-plan (exact texts): "file '{}' already
// claimed by '{}'" when another sub-plan holds it, "sub-plan '{}' not
// found"; a path it already holds changes nothing. The caller saves.
base::Status claim_file(Plan& plan, std::string_view sub_plan, const std::string& file);
// The same for each of `files` in order, up to the first refused (the
// claims before it stay in `plan`, which the caller then does not save).
base::Status claim_files(Plan& plan, std::string_view sub_plan, const std::vector<std::string>& files);

// Sub-plan names with every sub-plan after its dependencies (Kahn's
// algorithm, plan order among equals): "sub-plan name '{}' is given twice;
// each sub-plan needs a name of its own", "'{}' depends on unknown sub-plan
// '{}'" or "cycle detected: [\"a\", \"b\"]".
base::Result<std::vector<std::string>> topo_order_sub_plans(const std::vector<SubPlan>& sub_plans);

// The sub-plans named `name` (all of them when no name is given).
std::vector<const SubPlan*> find_sub_plans(const std::vector<SubPlan>& sub_plans,
                                           const std::optional<std::string>& name);
// The names of `names` that name a sub-plan that is not merged, in input order.
std::vector<std::string> completed_matching(const Plan& plan, const std::vector<std::string>& names);
// The string `name` of each object element of a JSON array.
std::vector<std::string> plan_names(const nlohmann::json& array);
// The string elements of a JSON array.
std::vector<std::string> json_string_array(const nlohmann::json& array);

}  // namespace plan
