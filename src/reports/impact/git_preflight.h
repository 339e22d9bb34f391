// The checks `cvn analyze --pr` (and the release narrative) make before any
// diff is read: git installed, the folder inside a work tree, both refs
// known to git. Each runs git in the project folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace analyze {

bool git_is_installed();
bool is_inside_work_tree(const std::filesystem::path& dir);
// False in a fresh repository, whose HEAD names a branch with no commit.
bool has_commits(const std::filesystem::path& dir);

// In order: git missing, not a repository, the base ref unknown, the head
// ref unknown. A ref beginning with "-" is unknown without asking git; in a
// repository without commits an unknown ref says that instead, since the
// usual hint (fetch more history) cannot help there.
base::Status check_git_refs(const std::filesystem::path& dir, std::string_view base_ref, std::string_view head_ref);

}  // namespace analyze
