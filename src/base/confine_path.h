// Confining a path named by outside input (a tool argument, a file of the
// project) to the project root.
//
// The path is normalised lexically, a relative path is taken relative to
// the root, and the symbolic links of its nearest existing ancestor are
// resolved, so neither "..", an absolute path nor a link that points out of
// the tree can reach a file outside the root. Pure apart from reading the
// file system's metadata; safe from any thread.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace base {

// The resolved path inside the root, or a failure whose message is the
// reason ("path is outside the project root", or the file system's error).
Result<std::filesystem::path> confine_to_root(const std::filesystem::path& root, const std::filesystem::path& path);

// Whether the path, confined to the root as above (links resolved, so a
// link to the repository's folder counts too), lies in a ".git" folder or
// is a ".git" file, in any letter case. Text chosen by outside input must
// never be written there: git runs what its config and hooks name (a
// `core.fsmonitor` command on the next `git status` or `git diff`). A path
// that cannot be confined counts as such.
bool is_in_git_folder(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace base
