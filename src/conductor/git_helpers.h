// The conductor's small git routines: commits, merge bases, the other
// worktrees of a repository, a fingerprint telling whether a worktree still
// matches its HEAD commit, line ranges of source files, and the path of the
// conductor daemon's socket.
//
// Git runs as `git -C <folder> ...` with that folder as working directory,
// an explicit argument list, a time-out and no terminal prompt. Revisions
// come from users, agents and roster files, so one that starts with "-" is
// refused before git runs, and the others go after `--end-of-options`: a ref
// never acts as an option. Nothing here is cached; every call blocks while
// git runs and may be made from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/process.h"

namespace conductor {

// `git -C <folder> <args...>` in <folder>; fails only when git cannot be
// started (or is killed by the time-out).
base::Result<base::ProcessOutput> run_git(const std::filesystem::path& folder, const std::vector<std::string>& args);

// Fails with `failure` (git's own message left out) unless `revision` is a
// text git can only read as a revision: not empty, not starting with "-".
base::Status check_revision(std::string_view revision, std::string failure);

// The commit id of `git merge-base A B` in `repository`; "git merge-base {A}
// {B} failed in {R}" when git says no (unrelated histories included).
base::Result<std::string> merge_base(const std::filesystem::path& repository, std::string_view a, std::string_view b);
// The commit id `revision` names; "git rev-parse {V} failed in {R}".
base::Result<std::string> rev_parse(const std::filesystem::path& repository, std::string_view revision);
// The commit id of HEAD; "git rev-parse HEAD failed in {W}".
base::Result<std::string> head_sha(const std::filesystem::path& worktree);

// One ref per other worktree of `repository`, in git's order: its branch
// (without "refs/heads/"), else its detached commit id. The repository's own
// worktree is left out, however its path is spelled.
base::Result<std::vector<std::string>> list_worktrees(const std::filesystem::path& repository);

// HEAD's commit id while the worktree has no changes outside the program's
// own files (paths starting with ".cvn"); nothing otherwise or when git fails.
std::optional<std::string> worktree_fingerprint(const std::filesystem::path& worktree);

// The path resolved through the file system (links, "." and ".."), or the
// text unchanged when it cannot be resolved.
std::string canonical_path_text(std::string_view path);
// True when the two path texts name the same folder: byte-equal canonical
// texts, or equal component by component.
bool same_path(std::string_view a, std::string_view b);

// Lines [max(start, 0), start + count) of `root`/`file` (an absolute file
// replaces the root), joined by "\n"; nothing when the file is unreadable,
// not UTF-8, or the range is empty.
std::optional<std::string> read_file_lines(const std::filesystem::path& root, const std::filesystem::path& file,
                                           std::int64_t start, std::uint64_t count);

// The same lines of a text already read.
std::optional<std::string> text_lines(std::string_view text, std::int64_t start, std::uint64_t count);

// Text split at "\n", a "\r" before it dropped.
std::vector<std::string> split_git_lines(std::string_view text);

// `<root>/.cvn/conductor.sock`.
std::filesystem::path socket_path(const std::filesystem::path& root);

// The text, or "?" when absent.
std::string or_unknown(const std::optional<std::string>& text);

}  // namespace conductor
