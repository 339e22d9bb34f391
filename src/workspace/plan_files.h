// The least reading of the plan files in `<root>/.cvn/plans/` that the
// state file needs: each file as a dynamic JSON value, checked only for the
// members the state file shows. The plan record itself, with every field
// and its writer, belongs to the plans subsystem; this reader accepts the
// object form only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace workspace {

struct PlanFileSubPlan {
  std::string name;
  std::string status;
  std::optional<std::uint32_t> dispatch_pid;
  std::optional<std::string> dispatch_log;
  std::optional<std::string> worktree_path;
};

struct PlanFile {
  std::string id;
  std::string title;
  std::string status;
  std::uint64_t created_at = 0;  // milliseconds since 1970
  std::vector<PlanFileSubPlan> sub_plans;
};

// The `*.json` files directly inside `<root>/.cvn/plans` (not `archived/`),
// newest `created_at` first; empty when the folder does not exist. A file
// that does not read is reported on standard error and skipped; a folder
// that cannot be listed fails with "failed to read plans dir: ...".
base::Result<std::vector<PlanFile>> list_plan_files(const std::filesystem::path& root);

}  // namespace workspace
