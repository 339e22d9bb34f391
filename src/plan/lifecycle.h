// The plan lifecycle: update (replace or add sub-plans), archive, delete
// and the reconcile pass with its report of changed statuses. Each
// read-modify-write runs under the store lock (plan_store.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "plan/plan_record.h"

namespace plan {

struct SubPlanSpec {
  std::string name;
  std::string description;
  std::vector<std::string> claimed_files;  // already expanded
  std::vector<std::string> depends_on;
};

struct ReconcileReport {
  std::string plan_id;
  std::string title;
  // Sub-plan name and the display name of its new status.
  std::vector<std::pair<std::string, std::string>> changes;
};

// "updated: <name>" / "added: <name>" per spec, joined by line breaks.
base::Result<std::string> update_plan(const std::filesystem::path& root, const std::string& plan_id,
                                      const std::vector<SubPlanSpec>& specs,
                                      const std::optional<std::string>& worktree_root);
base::Status archive_plan(const std::filesystem::path& root, const std::string& plan_id,
                          const std::optional<std::string>& reason);
// The warnings of sub-plans whose teardown failed.
// The pid of the agent still at work in the sub-plan's worktree, if any.
// A dispatched sub-plan's agent counts until it is gone with no result to
// come. One whose status was set by hand (failed, completed) while its agent
// ran still has it there: its waiter holds the dispatch log, or its recorded
// process lives with its working folder in the worktree (a pid the system
// gave to another program since is not taken for it).
std::optional<std::uint32_t> agent_at_work(const SubPlan& sub);

base::Result<std::vector<std::string>> delete_plan(const std::filesystem::path& root, const std::string& plan_id);

base::Result<std::optional<ReconcileReport>> reconcile_plan_report(const std::filesystem::path& root,
                                                                   const std::string& plan_id);
std::vector<ReconcileReport> reconcile_all_plans(const std::filesystem::path& root);

}  // namespace plan
