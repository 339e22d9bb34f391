// Recovery of a dry merge that was stopped midway; see interrupted_dry_merge.h.
#include "plan/interrupted_dry_merge.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/state_files.h"
#include "base/text.h"
#include "plan/failed_merge.h"
#include "plan/worktrees.h"

namespace plan {

namespace fs = std::filesystem;

namespace {

// Not a "*.json" name: the plans folder lists those as plans.
const fs::path kNoteFile = fs::path("plans") / ".dry-merge-start";

std::string trimmed(const std::string& text) { return std::string(base::trim(base::lossy_utf8(text))); }

struct StartNote {
  std::string scratch;
  std::string return_to;
  std::string start_commit;
};

std::optional<StartNote> read_note(const fs::path& root) {
  auto text = base::read_state_file(root, kNoteFile);
  if (!text) return std::nullopt;
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  StartNote note;
  for (auto [key, field] : {std::pair{"scratch", &note.scratch}, std::pair{"return_to", &note.return_to},
                            std::pair{"start_commit", &note.start_commit}}) {
    auto found = value.find(key);
    if (found == value.end() || !found->is_string() || found->get<std::string>().empty()) return std::nullopt;
    *field = found->get<std::string>();
  }
  // The values become git arguments: none may read as an option, and the
  // start must be a commit id.
  for (const std::string* value : {&note.scratch, &note.return_to, &note.start_commit})
    if (value->starts_with('-')) return std::nullopt;
  if (note.start_commit.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  return note;
}

std::string git_error(const base::Result<base::ProcessOutput>& ran) {
  return ran ? trimmed(ran->stderr_text) : ran.error().one_line();
}

bool succeeded(const base::Result<base::ProcessOutput>& ran) { return ran && ran->success(); }

}  // namespace

base::Status note_dry_merge_start(const fs::path& root, const std::string& scratch, const std::string& return_to,
                                  const std::string& start_commit) {
  const nlohmann::json note{{"scratch", scratch}, {"return_to", return_to}, {"start_commit", start_commit}};
  auto written = base::write_state_file(root, kNoteFile, note.dump() + "\n");
  if (!written) return base::fail(written.error().context("cannot note where the dry merge starts"));
  return {};
}

void forget_dry_merge(const fs::path& root) {
  // Through the checked path: `.cvn` may be a link a repository planted.
  auto path = base::state_path(root, kNoteFile);
  if (!path) return;
  std::error_code ec;
  fs::remove(*path, ec);
}

base::Result<std::optional<std::string>> recover_interrupted_dry_merge(const fs::path& root) {
  auto head = run_git(root, {"symbolic-ref", "-q", "--short", "HEAD"});
  const std::string branch = succeeded(head) ? trimmed(head->stdout_text) : std::string();
  if (!branch.starts_with(kDryMergeBranchPrefix)) {
    // Back on a branch of the user's: a note left behind is stale.
    forget_dry_merge(root);
    return std::optional<std::string>();
  }
  const std::string left_as_is = fmt::format(
      "Nothing was changed: finish or abort any merge there (git merge --abort), check out your own branch, and "
      "delete {} once nothing on it is yours.",
      branch);
  auto note = read_note(root);
  if (!note || note->scratch != branch) {
    // Without a note only a name of the scratch form (the prefix and a plan
    // id's 8 hex digits) is taken for one: a branch of the user's that merely
    // begins the same way is theirs to merge on.
    const std::string_view id = std::string_view(branch).substr(kDryMergeBranchPrefix.size());
    const bool scratch_form =
        id.size() == 8 && id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    if (!scratch_form) return std::optional<std::string>();
    return base::fail("the checkout {} is on branch {}, which an interrupted dry merge left, and there is no record "
                      "of the branch it started from. {}",
                      root.string(), branch, left_as_is);
  }
  // Only trial merges may be thrown away: a commit the user made there
  // after the interruption is theirs.
  auto commits = run_git(root, {"log", "--first-parent", "--format=%s", note->start_commit + "..HEAD", "--"});
  if (!succeeded(commits))
    return base::fail("the checkout is on branch {}, which an interrupted dry merge left, and its commits cannot be "
                      "read: {}. {}",
                      branch, git_error(commits), left_as_is);
  const std::string subjects = base::lossy_utf8(commits->stdout_text);
  for (auto subject : base::split_lines(subjects))
    if (!subject.empty() && !subject.starts_with(kDryMergeCommitPrefix))
      return base::fail("the checkout is on branch {}, which an interrupted dry merge left, and it holds commits "
                        "that are not trial merges ('{}'). {}",
                        branch, trimmed(std::string(subject)), left_as_is);
  if (merge_in_progress(root)) {
    auto aborted = run_git(root, {"merge", "--abort"});
    if (!succeeded(aborted))
      return base::fail("the checkout is on branch {}, mid-way through a trial merge an interrupted dry merge left, "
                        "and git merge --abort failed: {}. {}",
                        branch, git_error(aborted), left_as_is);
  }
  auto changes = run_git(root, {"status", "--porcelain", "--untracked-files=no"});
  if (!succeeded(changes) || !trimmed(changes->stdout_text).empty())
    return base::fail("the checkout is on branch {}, which an interrupted dry merge left, and holds changes made "
                      "since. Its trial merge was aborted; nothing else was changed: keep or discard the changes, "
                      "check out your own branch, and delete {} once nothing on it is yours.",
                      branch, branch);
  auto back = run_git(root, {"checkout", note->return_to, "--"});
  if (!succeeded(back))
    return base::fail("the checkout is on branch {}, which an interrupted dry merge left, and cannot return to {}: "
                      "{}. {}",
                      branch, note->return_to, git_error(back), left_as_is);
  auto removed = run_git(root, {"branch", "-D", "--", branch});
  forget_dry_merge(root);
  std::string text = fmt::format("An interrupted dry merge had left the checkout on branch {}: it is back on {}",
                                 branch, note->return_to);
  text += succeeded(removed) ? " and the scratch branch is deleted." : fmt::format(" ({} could not be deleted: {}).",
                                                                                  branch, git_error(removed));
  return std::optional<std::string>(std::move(text));
}

}  // namespace plan
