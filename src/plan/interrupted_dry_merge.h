// A dry merge works on a scratch branch in the user's own checkout. When cvn
// is stopped in the middle (killed, the machine down), the checkout is left
// on that branch, often mid-merge: every later merge would then land on the
// scratch branch, and the next dry merge could not even start. So a dry
// merge notes where it came from before it leaves, and the next dry merge
// or merge puts the checkout back first, when that provably loses nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"

namespace plan {

// Prefix of the scratch branches dry merges make ("cvn-dry-<plan id>").
inline constexpr std::string_view kDryMergeBranchPrefix = "cvn-dry-";
// Subject prefix of the trial commits made on a scratch branch.
inline constexpr std::string_view kDryMergeCommitPrefix = "dry-merge: ";

// Notes, before the checkout leaves for `scratch`, the branch (or, for a
// detached start, the commit) to return to and the commit the scratch
// branch starts from.
base::Status note_dry_merge_start(const std::filesystem::path& root, const std::string& scratch,
                                  const std::string& return_to, const std::string& start_commit);
// The dry merge is back where it started: the note goes.
void forget_dry_merge(const std::filesystem::path& root);

// Run under the merge lock before any dry merge or merge. When the checkout
// is on a scratch branch an interrupted dry merge left, aborts its trial
// merge, returns to the noted start and deletes the scratch branch; the text
// says so. Nothing when the checkout is not on a scratch branch. Refuses,
// changing nothing, when the scratch branch holds anything but trial merges
// or the checkout holds changes of its own, or when no note says where the
// checkout came from.
base::Result<std::optional<std::string>> recover_interrupted_dry_merge(const std::filesystem::path& root);

}  // namespace plan
