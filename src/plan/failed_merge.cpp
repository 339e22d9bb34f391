#include "plan/failed_merge.h"

#include "base/text.h"
#include "plan/worktrees.h"

namespace plan {
namespace {

std::string trimmed(const std::string& text) { return std::string(base::trim(base::lossy_utf8(text))); }

}  // namespace

FailedMerge settle_failed_merge(const std::filesystem::path& root, const base::ProcessOutput& merged) {
  FailedMerge failed;
  for (auto line : base::split_lines(base::lossy_utf8(merged.stdout_text)))
    if (line.starts_with("CONFLICT")) failed.reasons.emplace_back(base::trim(line));
  if (std::string err = trimmed(merged.stderr_text); !err.empty()) failed.reasons.push_back(std::move(err));
  failed.was_mid_merge =
      run_git(root, {"rev-parse", "-q", "--verify", "MERGE_HEAD"}).value_or(base::ProcessOutput{}).success();
  if (!failed.was_mid_merge) return failed;
  auto aborted = run_git(root, {"merge", "--abort"});
  failed.aborted = aborted && aborted->success();
  if (!failed.aborted) failed.abort_error = aborted ? trimmed(aborted->stderr_text) : aborted.error().one_line();
  return failed;
}

}  // namespace plan
