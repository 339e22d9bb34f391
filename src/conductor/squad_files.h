// The squad's files under `<root>/.conductor` (roster, chat, escalations,
// budget and ledgers, agents' run records and logs, the supervisor's log).
//
// The folder travels with the repository: a clone can hold `.conductor/
// chat.jsonl -> ~/.bashrc`, and the squad would append to the user's shell
// start-up. So every read and write here goes through the routines of the
// folders cvn owns (base/state_files.h): no link is followed on the way, a
// link is refused with an error naming it, folders are made 0700 and files
// 0600. `rel` is a plain relative path inside `.conductor`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/state_files.h"

namespace squad {

inline constexpr std::string_view kConductorFolderName = ".conductor";

// `<root>/.conductor/<rel>` with every component checked; with Write, the
// missing folders on the way are made.
base::Result<std::filesystem::path> conductor_path(const std::filesystem::path& root, const std::filesystem::path& rel,
                                                   base::StateAccess access = base::StateAccess::Write);
// Makes `<root>/.conductor/<rel>` and the folders on the way; its path.
base::Result<std::filesystem::path> make_conductor_folder(const std::filesystem::path& root,
                                                          const std::filesystem::path& rel = {});
// The whole file; a missing one is "reading {path}: No such file or
// directory".
base::Result<std::string> read_conductor_file(const std::filesystem::path& root, const std::filesystem::path& rel);
// The file's JSON value; nothing when it is missing, refused or broken.
std::optional<nlohmann::json> read_conductor_json(const std::filesystem::path& root, const std::filesystem::path& rel);
// Replaces the file (temporary sibling and rename), making the folders.
base::Status write_conductor_file(const std::filesystem::path& root, const std::filesystem::path& rel,
                                  std::string_view content);
// Appends with one write call, creating the file.
base::Status append_conductor_file(const std::filesystem::path& root, const std::filesystem::path& rel,
                                   std::string_view text);
// For a path that may lie inside `<root>/.conductor`, such as a worktree
// git is about to make there: inside, every component is checked as above
// (a planted `.conductor/worktrees -> ~` would have git check a branch out
// into the home folder) and the folders up to it are made; elsewhere (a
// worktree folder the user chose) it passes as it is.
base::Status check_conductor_path(const std::filesystem::path& root, const std::filesystem::path& path);
// Opens the file with `flags` (O_NOFOLLOW added); the caller closes it.
base::Result<int> open_conductor_file(const std::filesystem::path& root, const std::filesystem::path& rel, int flags);

}  // namespace squad
