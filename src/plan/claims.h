// Claimed files: a sub-plan's claim patterns turned into repository paths,
// and the check that no path is claimed twice within one plan.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "plan/plan_record.h"

namespace plan {

// A pattern without "*" or "?" is itself (it need not exist; a trailing "/"
// claims a folder), but one that is absolute or holds a ".." component is
// refused: claims become folders inside a worktree. A wildcard pattern
// lists every regular file under the root it matches (links not followed,
// hidden folders included), in byte order; "glob pattern '{}' matched zero
// files" when there is none.
// The refusal of a claimed path that is absolute or holds a ".." component
// (claims become folders inside a worktree, so one must never leave it).
base::Status check_claimed_path(std::string_view path);

// The one spelling of a claimed path that claims are stored and compared
// in: "./", "." components and repeated "/" dropped, a folder's trailing
// "/" kept ("./src//a.py" is "src/a.py"). Claims written in another
// spelling by earlier versions compare through it too.
std::string claim_key(std::string_view path);

base::Result<std::vector<std::string>> expand_claimed_globs(const std::filesystem::path& root,
                                                            const std::string& pattern);

// "file '{}' claimed by both '{}' and '{}'" at the first path claimed twice.
base::Status check_claim_overlap(const std::vector<SubPlan>& sub_plans);

}  // namespace plan
