// Small synchronous routines the squad subcommands share.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace squad {

// `<root>/.conductor`, made when missing, with the initial roster
// ({"agents": [], "feature": ""}) when there is none; the folder.
base::Result<std::filesystem::path> ensure_conductor_dir(const std::filesystem::path& root);

// Makes the agent branch track the repository's current branch (nothing on
// a detached head); failures ignored.
void set_upstream(const std::filesystem::path& repo, const std::filesystem::path& worktree, std::string_view branch);

// "provide a feature to build, …" for a blank feature.
base::Status require_feature(std::string_view feature);

// The `skill` of the first roster entry whose `window` is `window`.
std::optional<std::string> agent_skill(const std::filesystem::path& root, std::string_view window);
// The `task` of `<folder>/.conductor/status.json`.
std::optional<std::string> status_task(const std::filesystem::path& folder);

// Writes `<worktree>/.conductor/status.json` for a new member's task.
void write_member_status(const std::filesystem::path& worktree, std::string_view task);

// The words of a message joined by single blanks.
std::string joined_words(const std::vector<std::string>& words);

}  // namespace squad
