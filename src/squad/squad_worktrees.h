// The squad's worktrees under `<root>/.conductor/worktrees`, the members
// rebuilt from them when the roster is gone, and the folders that no live
// worktree uses any more.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conductor/squad_routines.h"

namespace squad {

struct SquadWorktree {
  std::filesystem::path path;
  std::optional<std::string> branch;  // none for a detached worktree
  friend bool operator==(const SquadWorktree&, const SquadWorktree&) = default;
};

// The worktrees git lists under `<root>/.conductor/worktrees`, in git's order.
std::vector<SquadWorktree> squad_worktrees(const std::filesystem::path& root);
std::vector<SquadWorktree> parse_squad_worktrees(const std::filesystem::path& root, std::string_view porcelain);

// One member per worktree, named after its folder ("agent" without one).
std::vector<SwarmAgent> recover_agents(const std::vector<SquadWorktree>& worktrees);

// The sorted stale folders: every folder in `worktrees_folder` not in
// `live`, and every `cvn-conductor-*` folder in `temporary` not in `live`.
// A scratch folder of a process that still runs (its pid is the field
// after the prefix) or of another user belongs to someone else and is
// never stale: other repositories' gates make them in the same folder.
std::vector<std::filesystem::path> stale_worktrees(const std::filesystem::path& worktrees_folder,
                                                   const std::filesystem::path& temporary,
                                                   const std::set<std::string>& live);

}  // namespace squad
