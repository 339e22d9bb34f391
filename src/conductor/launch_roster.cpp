/*
 * Rebuilds a JSON roster file from what it holds at the moment of writing plus the members the
 * caller passes in, and can put the earlier text back. The constructor snapshots the file; each
 * later write judges the members it finds against that snapshot and against the dropped ones. The
 * file is read again under the lock on every write, so members another lock holder added since the
 * last one are merged instead of overwritten.
 */
#include "conductor/launch_roster.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/json_text.h"
#include "conductor/json_text.h"
#include "conductor/squad_files.h"
#include "conductor/squad_routines.h"

namespace conductor {
namespace {

constexpr std::string_view kRosterFile = "swarm.json";

// A non-object entry, an absent key and a non-string value all read as "", so two members that
// both lack a branch compare equal on it.
std::string text_at(const nlohmann::json& entry, const char* key) {
  if (!entry.is_object()) return {};
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Members are the same member when they hold the same branch in the same
// worktree.
bool same_member(const nlohmann::json& a, const nlohmann::json& b) {
  return text_at(a, "branch") == text_at(b, "branch") && text_at(a, "worktree") == text_at(b, "worktree");
}

bool listed(const nlohmann::json& members, const nlohmann::json& member) {
  return std::any_of(members.begin(), members.end(), [&](const auto& m) { return same_member(m, member); });
}

nlohmann::json agents_of(const std::optional<nlohmann::json>& roster) {
  if (roster && roster->is_object() && roster->contains("agents") && (*roster)["agents"].is_array())
    return (*roster)["agents"];
  return nlohmann::json::array();
}

}  // namespace

LaunchRoster::LaunchRoster(std::filesystem::path root, std::string backend, std::string feature)
    : root_(std::move(root)), backend_(std::move(backend)), feature_(std::move(feature)) {
  auto lock = squad::lock_conductor_dir(root_);
  std::error_code ec;
  auto path = squad::conductor_path(root_, kRosterFile, base::StateAccess::Read);
  if (path && std::filesystem::exists(*path, ec)) {
    if (auto text = squad::read_conductor_file(root_, kRosterFile)) before_text_ = *text;
  }
  if (before_text_) {
    auto parsed = base::parse_json_or_discarded(*before_text_);
    // Text that does not parse leaves `before_` empty while `before_text_` keeps it, so restore()
    // still writes it back.
    if (!parsed.is_discarded()) before_ = agents_of(parsed);
  }
}

base::Status LaunchRoster::record(const nlohmann::json& made, const nlohmann::json* pending) {
  auto lock = squad::lock_conductor_dir(root_);
  if (!lock) return base::fail(lock.error());
  std::set<std::string> made_branches;
  for (const auto& agent : made) made_branches.insert(text_at(agent, "branch"));
  // The file as it is now: the members from before the launch, members the
  // launched agents added meanwhile (`cvn squad add`), and this launch's own
  // earlier writes, which `made` and `pending` replace.
  nlohmann::json members = nlohmann::json::array();
  for (const auto& agent : agents_of(squad::read_conductor_json(root_, kRosterFile))) {
    if (!agent.is_object() || !agent.contains("worktree") || !agent["worktree"].is_string()) continue;
    // The branch alone decides here: an older entry for a remade branch goes even if its worktree
    // differs.
    if (made_branches.contains(text_at(agent, "branch"))) continue;
    if (pending && same_member(agent, *pending)) continue;
    // A pending member written by an earlier record() is still in the file after drop(); this line
    // takes it out at the next write.
    if (listed(dropped_, agent) && !listed(before_, agent)) continue;
    std::error_code ec;
    // With `ec` a folder that cannot be examined counts as missing instead of throwing.
    if (!std::filesystem::is_directory(agent["worktree"].get<std::string>(), ec)) continue;
    if (listed(members, agent)) continue;
    members.push_back(agent);
  }
  for (const auto& agent : made) members.push_back(agent);
  if (pending) members.push_back(*pending);
  nlohmann::json roster = {{"agents", std::move(members)}, {"backend", backend_}, {"feature", feature_}};
  return squad::write_conductor_file(root_, kRosterFile, pretty_json(roster));
}

void LaunchRoster::drop(const nlohmann::json& member) { dropped_.push_back(member); }

base::Status LaunchRoster::restore() {
  auto lock = squad::lock_conductor_dir(root_);
  if (!lock) return base::fail(lock.error());
  if (before_text_) return squad::write_conductor_file(root_, kRosterFile, *before_text_);
  auto path = squad::conductor_path(root_, kRosterFile, base::StateAccess::Read);
  if (!path) return base::fail(path.error());
  std::error_code ec;
  // Removing a file that does not exist sets no error, so restoring before any write succeeds.
  std::filesystem::remove(*path, ec);
  if (ec) return base::fail("removing {}: {}", path->string(), ec.message());
  return {};
}

}  // namespace conductor
