// The roster operations every squad command, the dashboard and the
// workflow tools share. `.conductor/swarm.json` and `invites.json` are
// read, changed and written back by several processes at once (the squad
// command, agents' own `cvn squad add`, the dashboard, each agent's MCP
// server); every read-modify-write here holds the `.conductor` lock and
// replaces the file through a temp sibling and a rename, so two writers
// both land and a reader never sees half a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "conductor/squad_routines.h"

namespace squad {

// What one roster update found and did.
enum class RosterUpdate {
  Written,     // the change ran and the roster was rewritten
  Unchanged,   // the change ran and asked for no write
  Missing,     // there is no roster; the change did not run
  Unparsable,  // the roster is not JSON; the change did not run, nothing written
};

// The change gets the parsed roster (any JSON value) and answers whether
// to write it back; its error ends the update with nothing written.
using RosterChange = std::function<base::Result<bool>(nlohmann::json& roster)>;

// The one roster rewrite: takes the `.conductor` lock, reads and parses
// `swarm.json`, applies `change`, writes the whole value back pretty
// (two-space indentation, keys sorted) through a temp sibling. Errors:
// the lock, the change's own error, serialisation or the write.
base::Result<RosterUpdate> update_roster(const std::filesystem::path& root, const RosterChange& change);
// The same for a caller that already holds the `.conductor` lock (the
// lock is not re-entrant: taking it twice in one process waits forever).
base::Result<RosterUpdate> update_roster_holding_lock(const std::filesystem::path& root, const RosterChange& change);

// The roster's top-level `backend` text, or nothing.
std::optional<std::string> swarm_backend(const std::filesystem::path& root);

// Removes every agent whose slugified title equals `window`. A missing or
// unparsable roster is success with nothing written.
base::Status remove_agent(const std::filesystem::path& root, std::string_view window);

// Records in the roster that the members `windows` were started in
// `session` (their `tmux`), so the next start continues them instead of
// giving them their task again. Failures are ignored: the member is then
// started on its task once more.
void mark_launched(const std::filesystem::path& root, std::string_view session,
                   const std::vector<std::string>& windows);

// Writes members rebuilt from surviving worktrees into the roster (made
// when missing), each unless an entry with its worktree or window is there
// already: a later `squad add` then keeps them, and `kill` and `clean` see
// their worktrees. A roster that is not a JSON object is left as it is and
// the write fails.
base::Status record_recovered_agents(const std::filesystem::path& root, const std::vector<SwarmAgent>& agents);

// (main repository root, window) of the roster entry whose worktree is
// `folder` (compared canonically, so symbolic links match), or nothing.
std::optional<std::pair<std::filesystem::path, std::string>> which_agent(const std::filesystem::path& folder);

// "skill: " and the skill the task calls for; with action "add" it is also
// recorded as the calling agent's `skill` in the roster, and an add that
// cannot record it (no squad agent here, no roster entry, a failed write)
// fails with the reason.
base::Result<std::string> recommend_skill(const std::filesystem::path& folder, std::string_view action,
                                          std::string_view task);

// Members `window` has added, from `invites.json` (0 for anything but a
// non-negative integer).
std::uint64_t invite_count(const std::filesystem::path& root, std::string_view window);
// Adds one to `window`'s count; failures are ignored.
void record_invite(const std::filesystem::path& root, std::string_view window);
// The same for a caller holding the `.conductor` lock (add's final step
// writes the member and the count under one lock).
void record_invite_holding_lock(const std::filesystem::path& root, std::string_view window);

// `<folder>/.conductor/swarm.json` exists and is a regular file, reached
// through no link.
bool has_squad(const std::filesystem::path& folder);

// The word, trimmed and ASCII-lower-cased, is "master".
bool is_master_mode(std::string_view word);

}  // namespace squad
