// What a failed `git merge` in the user's checkout said, and the checkout
// put back: a merge that stopped on conflicts would leave it mid-merge,
// with every later merge refused and the user's next commit a half merge.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/process.h"

namespace plan {

struct FailedMerge {
  // git's CONFLICT lines (it prints them on standard output), then its
  // standard error, each trimmed.
  std::vector<std::string> reasons;
  bool was_mid_merge = false;  // the merge stopped with MERGE_HEAD set
  bool aborted = false;        // and `git merge --abort` put the checkout back
  std::string abort_error;     // why the abort failed, when it did
};

// Reads the failed merge's output and, when it left a merge in progress in
// `root`, aborts it (which keeps the user's changes to files the merge did
// not touch: git refuses a merge that would overwrite any other).
FailedMerge settle_failed_merge(const std::filesystem::path& root, const base::ProcessOutput& merged);

}  // namespace plan
