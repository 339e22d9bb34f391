/*
 * Reads and changes the squad's two JSON files. Roster changes pass as callbacks through one
 * update routine, which parses the file, lets the callback edit the value in place and writes it
 * back only when asked. The lock has to be held from the read to the write, so the routine has a
 * form that takes it and one for callers already holding it; the invite count is split the same
 * way. Plain queries read without the lock. The JSON may have been edited by hand, so types are
 * tested before fields are used.
 */
#include "squad/roster.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/json_text.h"
#include "base/text.h"
#include "conductor/agent_worktree.h"
#include "conductor/branch_routines.h"
#include "conductor/json_text.h"
#include "conductor/squad_files.h"
#include "conductor/squad_routines.h"

namespace squad {
namespace {

constexpr std::string_view kRosterFile = "swarm.json";
constexpr std::string_view kInvitesFile = "invites.json";

// A missing field, one of another type and an entry that is not an object all give empty text;
// get<std::string>() would throw on a value of another type.
std::string text_field(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A stored count: only a non-negative integer counts.
std::uint64_t stored_count(const nlohmann::json& invites, std::string_view window) {
  if (!invites.is_object()) return 0;
  auto it = invites.find(std::string(window));
  if (it == invites.end()) return 0;
  // The JSON parser stores non-negative integers as unsigned, so this is the usual case; the
  // signed test below covers values built in code. A stored -3, 2.5 or "4" counts as 0.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return 0;
}

// canonical() needs the path to exist, so a deleted worktree gives nothing instead of a path.
std::optional<std::filesystem::path> canonical_or_none(const std::filesystem::path& path) {
  std::error_code ec;
  auto resolved = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved;
}

}  // namespace

base::Result<RosterUpdate> update_roster_holding_lock(const std::filesystem::path& root, const RosterChange& change) {
  auto path = conductor_path(root, kRosterFile, base::StateAccess::Read);
  if (!path) return base::fail(path.error().context("cannot read the squad roster"));
  std::error_code ec;
  // Tested before the read, so that a squad without a roster is an outcome of its own and not a
  // read error.
  if (!std::filesystem::exists(*path, ec)) return RosterUpdate::Missing;
  auto text = read_conductor_file(root, kRosterFile);
  if (!text) return base::fail(text.error().context("cannot read the squad roster"));
  auto roster = base::parse_json_or_discarded(*text);
  if (roster.is_discarded()) return RosterUpdate::Unparsable;
  // The callback edits the parsed copy. If it fails or answers false, the edits are dropped with
  // that copy and the file stays as it was.
  auto write = change(roster);
  if (!write) return base::fail(write.error());
  if (!*write) return RosterUpdate::Unchanged;
  std::string content;
  // nlohmann::json throws when it dumps a string that is not valid UTF-8. The text is built
  // completely before the write starts, so such a failure leaves the old roster in place.
  try {
    content = conductor::pretty_json(roster);
  } catch (const std::exception& error) {
    return base::fail("cannot write the squad roster: {}", error.what());
  }
  if (auto written = write_conductor_file(root, kRosterFile, content); !written) {
    return base::fail(written.error().context("cannot write the squad roster"));
  }
  return RosterUpdate::Written;
}

base::Result<RosterUpdate> update_roster(const std::filesystem::path& root, const RosterChange& change) {
  // Held in a local until the function returns, so the read, the change and the write form one
  // step for other processes.
  auto lock = lock_conductor_dir(root);
  if (!lock) return base::fail(lock.error());
  return update_roster_holding_lock(root, change);
}

std::optional<std::string> swarm_backend(const std::filesystem::path& root) {
  auto roster = read_conductor_json(root, kRosterFile);
  if (!roster || !roster->is_object()) return std::nullopt;
  auto it = roster->find("backend");
  if (it == roster->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Matches on the slug of the title, not on the stored `window` field. The callback answers true
// even when no entry matched, so a roster that parses is rewritten in either case.
base::Status remove_agent(const std::filesystem::path& root, std::string_view window) {
  auto updated = update_roster(root, [&](nlohmann::json& roster) -> base::Result<bool> {
    if (roster.is_object() && roster.contains("agents") && roster["agents"].is_array()) {
      auto& agents = roster["agents"];
      nlohmann::json kept = nlohmann::json::array();
      for (auto& entry : agents) {
        // Moving an entry out leaves a null in the old array, so the array must be replaced by
        // `kept` right after the loop.
        if (conductor::slugify(text_field(entry, "title")) != window) kept.push_back(std::move(entry));
      }
      agents = std::move(kept);
    }
    return true;
  });
  if (!updated) return base::fail(updated.error());
  return {};
}

void mark_launched(const std::filesystem::path& root, std::string_view session,
                   const std::vector<std::string>& windows) {
  if (windows.empty()) return;
  (void)update_roster(root, [&](nlohmann::json& roster) -> base::Result<bool> {
    if (!roster.is_object() || !roster.contains("agents") || !roster["agents"].is_array()) return false;
    bool changed = false;
    for (auto& entry : roster["agents"]) {
      // Setting a key on an entry that is, say, a number or a string would throw, so such entries
      // are passed over.
      if (!entry.is_object()) continue;
      const std::string window = conductor::slugify(text_field(entry, "title"));
      if (std::find(windows.begin(), windows.end(), window) == windows.end()) continue;
      // An entry that already names this session is no change; when that holds for each match, the
      // file is not rewritten.
      if (text_field(entry, "tmux") == session) continue;
      entry["tmux"] = std::string(session);
      changed = true;
    }
    return changed;
  });
}

// Takes the lock itself and then uses the form for lock holders, because creating a missing roster
// and filling it must not be separated by another writer. Taking the lock again through
// update_roster() would wait forever.
base::Status record_recovered_agents(const std::filesystem::path& root, const std::vector<SwarmAgent>& agents) {
  if (agents.empty()) return {};
  auto lock = lock_conductor_dir(root);
  if (!lock) return base::fail(lock.error());
  auto roster_file = conductor_path(root, kRosterFile);
  if (!roster_file) return base::fail(roster_file.error().context("cannot write the squad roster"));
  std::error_code ec;
  if (!std::filesystem::exists(*roster_file, ec)) {
    if (auto made = write_conductor_file(root, kRosterFile, "{\"agents\":[]}"); !made)
      return base::fail(made.error().context("cannot write the squad roster"));
  }
  auto updated = update_roster_holding_lock(root, [&](nlohmann::json& roster) -> base::Result<bool> {
    if (!roster.is_object()) return base::fail("the squad roster is not a JSON object");
    // A missing `agents`, or one that is not an array, becomes an empty array; the roster's other
    // fields are kept.
    if (!roster.contains("agents") || !roster["agents"].is_array()) roster["agents"] = nlohmann::json::array();
    nlohmann::json& entries = roster["agents"];
    // Looks at the live array, including entries added earlier in this loop: two recovered agents
    // with the same worktree add one entry.
    auto held = [&](const SwarmAgent& agent) {
      return std::any_of(entries.begin(), entries.end(), [&](const nlohmann::json& entry) {
        return text_field(entry, "worktree") == agent.worktree ||
               conductor::slugify(text_field(entry, "title")) == agent.window;
      });
    };
    bool changed = false;
    for (const auto& agent : agents) {
      if (held(agent)) continue;
      entries.push_back({{"branch", agent.branch}, {"title", agent.title}, {"window", agent.window},
                         {"worktree", agent.worktree}});
      changed = true;
    }
    return changed;
  });
  if (!updated) return base::fail(updated.error());
  if (*updated == RosterUpdate::Unparsable) return base::fail("the squad roster is not JSON");
  return {};
}

// The folder must be the worktree itself: a subfolder of it resolves to another path and matches
// no entry.
std::optional<std::pair<std::filesystem::path, std::string>> which_agent(const std::filesystem::path& folder) {
  auto root = main_repo_root(folder);
  if (!root) return std::nullopt;
  auto roster = read_conductor_json(*root, kRosterFile);
  if (!roster) return std::nullopt;
  auto here = canonical_or_none(folder);
  if (!here) return std::nullopt;
  if (!roster->is_object() || !roster->contains("agents") || !(*roster)["agents"].is_array()) return std::nullopt;
  for (const auto& entry : (*roster)["agents"]) {
    // An entry without a worktree ends the walk: the roster is not one
    // this program wrote, and guessing past it could name the wrong agent.
    if (!entry.is_object() || !entry.contains("worktree") || !entry["worktree"].is_string()) return std::nullopt;
    auto worktree = canonical_or_none(entry["worktree"].get<std::string>());
    // A worktree that was deleted cannot be the current folder, so the walk goes on, whereas a
    // malformed entry ends it.
    if (!worktree) continue;
    if (worktree->string() != here->string() && *worktree != *here) continue;
    if (!entry.contains("window") || !entry["window"].is_string()) return std::nullopt;
    return std::make_pair(*root, entry["window"].get<std::string>());
  }
  return std::nullopt;
}

base::Result<std::string> recommend_skill(const std::filesystem::path& folder, std::string_view action,
                                          std::string_view task) {
  // Any action other than "add" only answers and leaves the roster untouched.
  std::string skill = conductor::skill_for_task(task);
  if (action != "add") return "skill: " + skill;
  // "add" that records nothing must not answer like one that did.
  auto agent = which_agent(folder);
  if (!agent) return base::fail("not an agent worktree in a squad: skill {} was not recorded", skill);
  // which_agent() read the roster without the lock, so the entry may have gone since then. It is
  // looked up again by window under the lock, and an outcome other than Written is reported as a
  // failure.
  auto updated = update_roster(agent->first, [&](nlohmann::json& roster) -> base::Result<bool> {
    if (!roster.is_object() || !roster.contains("agents") || !roster["agents"].is_array()) return false;
    bool changed = false;
    for (auto& entry : roster["agents"]) {
      if (entry.is_object() && text_field(entry, "window") == agent->second) {
        entry["skill"] = skill;
        changed = true;
      }
    }
    return changed;
  });
  if (!updated) return base::fail(updated.error().context(fmt::format("recording skill {}", skill)));
  if (*updated != RosterUpdate::Written)
    return base::fail("the squad roster has no entry for {}: skill {} was not recorded", agent->second, skill);
  return "skill: " + skill;
}

std::uint64_t invite_count(const std::filesystem::path& root, std::string_view window) {
  auto invites = read_conductor_json(root, kInvitesFile);
  return invites ? stored_count(*invites, window) : 0;
}

// An absent file or one that is not a JSON object starts again from an empty object. A stored 2
// becomes 3; a missing or unusable count becomes 1.
void record_invite_holding_lock(const std::filesystem::path& root, std::string_view window) {
  auto invites = read_conductor_json(root, kInvitesFile).value_or(nlohmann::json::object());
  if (!invites.is_object()) invites = nlohmann::json::object();
  std::uint64_t count = stored_count(invites, window) + 1;
  invites[std::string(window)] = count;
  (void)write_conductor_file(root, kInvitesFile, conductor::compact_json(invites));
}

// Without the lock nothing is recorded: two agents adding at once could otherwise both read 2 and
// both write 3.
void record_invite(const std::filesystem::path& root, std::string_view window) {
  auto lock = lock_conductor_dir(root);
  if (!lock) return;
  record_invite_holding_lock(root, window);
}

bool has_squad(const std::filesystem::path& folder) {
  auto path = conductor_path(folder, kRosterFile, base::StateAccess::Read);
  std::error_code ec;
  // symlink_status() describes a link itself and not its target, so a link in place of the roster
  // is not a regular file.
  return path && std::filesystem::is_regular_file(std::filesystem::symlink_status(*path, ec));
}

bool is_master_mode(std::string_view word) { return base::ascii_lower(base::trim_white_space(word)) == "master"; }

}  // namespace squad
