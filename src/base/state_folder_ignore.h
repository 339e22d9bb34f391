// Keeping cvn's state folder out of the project's version control.
//
// `.cvn` holds cvn's logs, pid files, caches and plans, none of it the
// user's work. Without a word to git, a `git add -A` (or the squad's
// baseline commit) takes it into the user's history, and from then on
// every line cvn logs and every save of its file list is a local change:
// git refuses the next `git checkout` of another branch, and a checkout
// that goes through replaces cvn's files under the running server. An
// ignore file inside the folder itself keeps the folder out of every
// checkout and worktree without touching the user's own `.gitignore`
// (theirs, often tracked); a file the user already tracks there stays
// tracked, as git does for any ignored file.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace base {

// The text of `.cvn/.gitignore`.
inline constexpr std::string_view kStateFolderIgnoreText =
    "# Written by cvn: its own state (logs, caches, plans) stays out of version control.\n*\n";

// Writes `<root>/.cvn/.gitignore` (making `.cvn`) when it is missing; an
// existing one, whatever it says, is the user's and stays. Nothing for a
// tree whose state is kept in the cache folder (the tree is never written).
Status keep_state_folder_out_of_git(const std::filesystem::path& root);
// Writes the ignore file into the folder open as `folder` (a descriptor
// that may be O_PATH): for the routine that has just made `.cvn`, so that
// the folder is never without it, whoever makes it first.
Status write_state_folder_ignore_at(int folder);
// The same for a process starting to serve or watch the project: a failure
// is logged as a warning, and the process goes on.
void try_keep_state_folder_out_of_git(const std::filesystem::path& root);

}  // namespace base
