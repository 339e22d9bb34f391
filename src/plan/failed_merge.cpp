/*
 * Cleans up after a failed git merge without touching a merge that is not its own. The reasons are
 * gathered from git's output first, then MERGE_HEAD, resolved to a commit id, decides whether
 * there is anything to abort. Only a match with the commit the caller tried to merge leads to an
 * abort.
 */
#include "plan/failed_merge.h"

#include "base/text.h"
#include "plan/worktrees.h"

namespace plan {
namespace {

std::string trimmed(const std::string& text) { return std::string(base::trim(base::lossy_utf8(text))); }

}  // namespace

std::optional<std::string> commit_of(const std::filesystem::path& root, const std::string& revision) {
  // The "^{commit}" suffix makes an annotated tag resolve to its commit and a blob fail;
  // "--end-of-options" keeps a revision starting with "-" from being read as an option.
  auto ran = run_git(root, {"rev-parse", "-q", "--verify", "--end-of-options", revision + "^{commit}"});
  if (!ran || !ran->success()) return std::nullopt;
  std::string id = trimmed(ran->stdout_text);
  if (id.empty()) return std::nullopt;
  return id;
}

bool merge_in_progress(const std::filesystem::path& root) { return commit_of(root, "MERGE_HEAD").has_value(); }

FailedMerge settle_failed_merge(const std::filesystem::path& root, const base::ProcessOutput& merged,
                                const std::optional<std::string>& merged_commit) {
  FailedMerge failed;
  for (auto line : base::split_lines(base::lossy_utf8(merged.stdout_text)))
    if (line.starts_with("CONFLICT")) failed.reasons.emplace_back(base::trim(line));
  if (std::string err = trimmed(merged.stderr_text); !err.empty()) failed.reasons.push_back(std::move(err));
  auto in_progress = commit_of(root, "MERGE_HEAD");
  failed.was_mid_merge = in_progress.has_value();
  // The merge stopped without leaving MERGE_HEAD, so there is nothing to abort and abort_error
  // stays empty.
  if (!in_progress) return failed;
  // With no merged_commit, ownership cannot be shown, so the merge is left in progress.
  if (!merged_commit || *in_progress != *merged_commit) {
    failed.abort_error = "the merge in progress is not this one";
    return failed;
  }
  auto aborted = run_git(root, {"merge", "--abort"});
  failed.aborted = aborted && aborted->success();
  if (!failed.aborted) failed.abort_error = aborted ? trimmed(aborted->stderr_text) : aborted.error().one_line();
  return failed;
}

}  // namespace plan
