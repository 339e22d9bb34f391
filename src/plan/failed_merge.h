// Merging into the user's checkout without leaving it mid-merge: a merge
// that stopped on conflicts would refuse every later merge and hand the
// user a half merge, and a merge the user has in progress is theirs to
// finish.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/process.h"

namespace plan {

// True when the checkout at `root` is in the middle of a merge.
bool merge_in_progress(const std::filesystem::path& root);

// The commit id `revision` names in `root`, when it names one.
std::optional<std::string> commit_of(const std::filesystem::path& root, const std::string& revision);

struct FailedMerge {
  // git's CONFLICT lines (it prints them on standard output), then its
  // standard error, each trimmed.
  std::vector<std::string> reasons;
  bool was_mid_merge = false;  // the failed merge stopped with MERGE_HEAD set
  bool aborted = false;        // and `git merge --abort` put the checkout back
  std::string abort_error;     // why it was not put back, when it was not
};

// Reads the failed merge's output and, when it left its own merge of
// `merged_commit` in progress in `root`, aborts it (which keeps the user's
// changes to files the merge did not touch: git refuses a merge that would
// overwrite any other). A merge in progress of another commit is left be.
FailedMerge settle_failed_merge(const std::filesystem::path& root, const base::ProcessOutput& merged,
                                const std::optional<std::string>& merged_commit);

}  // namespace plan
