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
base::Result<std::vector<std::string>> delete_plan(const std::filesystem::path& root, const std::string& plan_id);

base::Result<std::optional<ReconcileReport>> reconcile_plan_report(const std::filesystem::path& root,
                                                                   const std::string& plan_id);
std::vector<ReconcileReport> reconcile_all_plans(const std::filesystem::path& root);

}  // namespace plan
