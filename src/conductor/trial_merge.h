// A merge tried without touching any checkout, index or ref: git's
// merge-tree writes the merged tree and names the files it could not
// merge. A preview weighs each branch by it against what the merges before
// it would have made of the base, so "safe to merge" means git will merge.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace conductor {

struct TrialMerge {
  // The files git could not merge; empty when the merge is clean.
  std::vector<std::string> conflicted;
  // When clean: a commit of the merged tree with both sides as parents. No
  // ref names it; it only stands for "the base after this merge".
  std::string commit;
};

// Tries merging commit `theirs` into commit `ours` (both full commit ids).
// Fails when git cannot try it (too old a git, an unreadable object).
base::Result<TrialMerge> trial_merge(const std::filesystem::path& root, const std::string& ours,
                                     const std::string& theirs);

}  // namespace conductor
