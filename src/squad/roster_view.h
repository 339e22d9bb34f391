// What `ls` and `roster` show of each member: its status word, presence,
// work state and pending question, computed from the roster, the session
// and git. The MCP squad tools read `ls --json`, so its shape is fixed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "conductor/squad_routines.h"

namespace squad {

struct MemberView {
  SwarmAgent agent;
  std::string work;           // the worktree state text
  std::uint64_t changed = 0;  // the agent's uncommitted paths
  bool window_open = false;   // its window is among the session's windows
};

struct SquadView {
  Swarm swarm;
  bool live = false;
  bool zellij = false;
  std::vector<std::string> windows;  // read only from a live tmux session
  std::vector<MemberView> members;
};

SquadView view_squad(const std::filesystem::path& root, bool zellij);

// "dead", "review", then "working" (table) or "running" (JSON); "stopped"
// when the session is down (in the table before "review").
std::string table_status(const SquadView& view, const MemberView& member);
std::string json_status(const SquadView& view, const MemberView& member);

std::string ls_text(const std::filesystem::path& root, const SquadView& view);
std::string ls_json(const SquadView& view);
nlohmann::json roster_json(const std::filesystem::path& root, const SquadView& view);

}  // namespace squad
