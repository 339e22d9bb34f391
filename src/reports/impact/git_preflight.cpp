// Git preflight of the impact report; see git_preflight.h.
#include "reports/impact/git_preflight.h"

#include <string>

#include "analysis/diff/git_runner.h"

namespace analyze {

bool git_is_installed() {
  // Asks from the current folder, so a bad project folder is not mistaken for missing git.
  auto ran = run_git_in(".", {"--version"});
  return ran && ran->success();
}

bool is_inside_work_tree(const std::filesystem::path& dir) {
  auto ran = run_git_in(dir, {"rev-parse", "--is-inside-work-tree"});
  return ran && ran->success();
}

bool has_commits(const std::filesystem::path& dir) {
  // The suffix ^{commit} makes git resolve HEAD to a commit, which fails while its branch has
  // none.
  auto ran = run_git_in(dir, {"rev-parse", "--verify", "--quiet", "HEAD^{commit}"});
  return ran && ran->success();
}

base::Status check_git_refs(const std::filesystem::path& dir, std::string_view base_ref, std::string_view head_ref) {
  if (!git_is_installed()) return base::fail("git is not installed; `cvn analyze --pr` requires git");
  if (!is_inside_work_tree(dir)) return base::fail("{} is not a git repository", dir.string());
  for (std::string_view ref : {base_ref, head_ref}) {
    // Comes before git runs, which would read a leading dash as an option.
    if (auto ok = checked_ref(ref); !ok) return ok;
    auto ran = run_git_in(dir, {"rev-parse", "--verify", "--quiet", std::string(ref)});
    // Commits are looked for only after a ref fails, so good refs cost no extra git run; if git
    // itself could not run, the ref is reported as unknown.
    if (ran && !ran->success() && !has_commits(dir))
      return base::fail("the repository at {} has no commits yet: commit the work, then run again", dir.string());
    if (!ran || !ran->success()) return base::fail(unknown_ref_text(ref));
  }
  return {};
}

}  // namespace analyze
