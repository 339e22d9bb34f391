/*
 * Reads and writes who answers prompts, as words kept in the squad's swarm.json. Reads fall back
 * step by step, from the agent's own mode to the squad's default and then to manual. Both setters
 * edit the parsed roster in a callback and turn each outcome of the update into a status, but they
 * treat a missing file differently.
 */
#include "squad/supervision_mode.h"

#include "base/text.h"
#include "conductor/branch_routines.h"
#include "conductor/json_text.h"
#include "conductor/squad_files.h"
#include "squad/budget.h"
#include "squad/roster.h"

namespace squad {
namespace {

// Gives an empty string when the value is not an object, the key is missing or its value is not a
// string, so callers need no type checks.
std::string text_at(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<SupervisionMode> parse_mode_word(std::string_view word) {
  std::string lower = base::ascii_lower(base::trim_white_space(word));
  if (lower == "master") return SupervisionMode::Master;
  if (lower == "manual") return SupervisionMode::Manual;
  return std::nullopt;
}

std::string_view mode_word(SupervisionMode mode) { return mode == SupervisionMode::Master ? "master" : "manual"; }

// A roster that cannot be read, is not an object or holds a non-string mode counts as manual.
bool default_is_master(const std::filesystem::path& root) {
  auto roster = read_conductor_json(root, "swarm.json");
  if (!roster || !roster->is_object()) return false;
  auto it = roster->find("master_mode");
  return it != roster->end() && it->is_string() && is_master_mode(it->get<std::string>());
}

std::string agent_window(const nlohmann::json& entry) {
  if (entry.is_object()) {
    auto it = entry.find("window");
    // An empty "window" string still wins; the title is used only when the key is missing or not a
    // string.
    if (it != entry.end() && it->is_string()) return it->get<std::string>();
  }
  return conductor::slugify(text_at(entry, "title"));
}

SupervisionMode effective_mode(const std::filesystem::path& root, std::string_view window) {
  if (auto own = agent_mode(root, window)) return *own;
  return default_is_master(root) ? SupervisionMode::Master : SupervisionMode::Manual;
}

base::Status set_default_mode(const std::filesystem::path& root, SupervisionMode mode) {
  // Held until return, so the update and the creation of a missing roster below happen under one
  // lock.
  auto lock = lock_conductor_dir(root);
  if (!lock) return base::fail(lock.error());
  auto updated = update_roster_holding_lock(root, [&](nlohmann::json& roster) -> base::Result<bool> {
    // Indexing an array or a string by key would throw in nlohmann::json, and a null would
    // silently turn into an object.
    if (!roster.is_object()) return base::fail("swarm.json is not a JSON object; left unchanged");
    roster["master_mode"] = std::string(mode_word(mode));
    return true;
  });
  if (!updated) return base::fail(updated.error());
  if (*updated == RosterUpdate::Unparsable) {
    return base::fail("swarm.json does not parse; left unchanged (fix it or move it aside first)");
  }
  if (*updated == RosterUpdate::Missing) {
    // The list of key and value pairs becomes a JSON object, here with an empty "agents" array.
    nlohmann::json roster = {{"agents", nlohmann::json::array()}, {"master_mode", std::string(mode_word(mode))}};
    if (auto written = write_conductor_file(root, "swarm.json", conductor::pretty_json(roster)); !written) {
      return base::fail("cannot write {}: {}", (conductor_dir(root) / "swarm.json").string(),
                        written.error().message());
    }
  }
  return {};
}

base::Status set_agent_mode(const std::filesystem::path& root, std::string_view window, SupervisionMode mode) {
  auto updated = update_roster(root, [&](nlohmann::json& roster) -> base::Result<bool> {
    // contains comes first because operator[] on a missing key would insert a null "agents".
    if (!roster.is_object() || !roster.contains("agents") || !roster["agents"].is_array()) {
      return base::fail("swarm.json has no agents array");
    }
    for (auto& entry : roster["agents"]) {
      // Matches by the derived window, so an entry holding only a title is found by its slug.
      if (!entry.is_object() || agent_window(entry) != window) continue;
      entry["mode"] = std::string(mode_word(mode));
      return true;
    }
    return base::fail("no agent window '{}' in this squad", window);
  });
  if (!updated) return base::fail(updated.error());
  // Unlike the squad default, an agent's mode needs an existing entry, so no roster is created
  // here.
  if (*updated == RosterUpdate::Missing) return base::fail("no swarm.json \u2014 start a squad first");
  if (*updated == RosterUpdate::Unparsable) {
    return base::fail("no swarm.json \u2014 start a squad first (swarm.json does not parse; left unchanged)");
  }
  return {};
}

}  // namespace squad
