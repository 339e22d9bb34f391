// The dry merge of a plan's sub-plans (every branch tried in dependency
// order on a throw-away branch, then the main worktree put back) and the
// real merge of one sub-plan.
//
// Both run git in the main worktree, so they are serialised per project by
// the lock file `.cvn/plans/.merge.lock`. The dry merge records the
// starting commit and returns to the starting branch, or to the same
// detached commit; a clean-up step that fails is reported with where HEAD
// was left.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "plan/plan_record.h"

namespace plan {

base::Result<std::string> dry_merge_plan(const std::filesystem::path& root, const std::string& plan_id);

// `git merge --no-ff <branch> -m "plan/<id>/<name>: merge"`, under the
// author "Name <address>" when one is given.
base::Status merge_sub_plan(const std::filesystem::path& root, const std::string& plan_id, const SubPlan& sub,
                            const std::optional<std::string>& author);

}  // namespace plan
