// Keeping the files a program writes into a linked worktree out of the
// commits an agent makes there with `git add -A`, without touching the
// main checkout or anything a commit carries.
//
// git's `info/exclude` is shared by every worktree, the main checkout
// included, so the patterns go into an exclude file of the worktree's own
// git folder (`cvn-exclude`, removed by git with the worktree), named by
// core.excludesFile in the worktree's own config (extensions.worktreeConfig,
// switched on in the shared config; git 2.39 reads it with
// repositoryformatversion 0). The file starts with a copy of the user's own
// exclude patterns, which the worktree's setting would otherwise hide. A
// repository whose shared config sets core.worktree or core.bare true is
// refused: with the extension on, git would apply those to every linked
// worktree as well. Nothing is done for the main checkout itself.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace plan {

// What cvn itself writes into any checkout it serves, as root-anchored
// patterns: its configuration, ignore file and state folder, the
// instruction file and the client's project hooks it adds where the
// checkout has none.
std::vector<std::string> cvn_written_patterns();

// Writes the worktree's exclude file with `patterns` (one a line, as git
// reads them) under the comment `why`, and names it in the worktree's own
// config. Run again, it brings the file up to date.
base::Status exclude_from_worktree(const std::filesystem::path& worktree, std::string_view why,
                                   const std::vector<std::string>& patterns);

}  // namespace plan
