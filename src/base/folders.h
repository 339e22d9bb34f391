// Making folders with a fixed mode. `std::filesystem::create_directories`
// asks for 0777 and lets the umask decide, so under umask 000 a folder such
// as `~/.claude` ends up writable by everyone. Every folder cvn creates goes
// through `make_folders`, which gives each new folder exactly the mode asked
// for, whatever the umask; folders that already exist keep theirs.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/error.h"

namespace base {

// Folders only their owner may enter: cvn's own state, caches, client
// settings and anything under the home folder.
inline constexpr std::filesystem::perms kPrivateFolderMode = std::filesystem::perms::owner_all;
// Folders of the user's project tree (worktrees, restored source folders),
// which other tools of the machine read like the rest of the tree.
inline constexpr std::filesystem::perms kProjectFolderMode =
    std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
    std::filesystem::perms::others_read | std::filesystem::perms::others_exec;

// Creates `path` and its missing parents, each new one with `mode`. An
// existing folder (or a link to one) is accepted as it is. Error "creating
// {folder}: {reason}" naming the folder that could not be made.
Status make_folders(const std::filesystem::path& path, std::filesystem::perms mode);
// The same in the form of `std::filesystem::create_directories` with an
// error code, for callers that already handle one: false and `ec` set on
// failure.
bool make_folders(const std::filesystem::path& path, std::filesystem::perms mode, std::error_code& ec);

// A project folder a command is about to serve or watch must be there
// already: made on the fly it would be an empty project, and a server
// started on it fails anew at every restart. Error "cannot {doing} {path}:
// no such file or directory" or "...: not a directory", the path as given.
Status require_folder(const std::filesystem::path& path, std::string_view doing);

}  // namespace base
