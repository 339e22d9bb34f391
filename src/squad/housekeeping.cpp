/*
 * Holds the squad subcommands' shared steps around the conductor folder: preparing it with a first
 * roster, reading single fields back out of its JSON records, and writing a new member's status.
 * The readers check the type at each level before going deeper, so a missing or misshapen record
 * comes back as nullopt. Setting the upstream and writing the status are best effort, whereas
 * preparing the folder and checking the feature report their errors.
 */
#include "squad/housekeeping.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "conductor/git_helpers.h"
#include "conductor/json_text.h"
#include "conductor/squad_files.h"
#include "conductor/squad_routines.h"

namespace squad {
base::Result<std::filesystem::path> ensure_conductor_dir(const std::filesystem::path& root) {
  auto folder = make_conductor_folder(root);
  if (!folder) return base::fail(folder.error());
  // Held until return, so the existence check and the write below are one step among callers that
  // take this lock: two of them cannot both find no roster, with the later one replacing a roster
  // already in use.
  auto lock = lock_conductor_dir(root);
  if (!lock) return base::fail(lock.error());
  auto roster = conductor_path(root, "swarm.json");
  if (!roster) return base::fail(roster.error());
  std::error_code ec;
  if (!std::filesystem::exists(*roster, ec)) {
    nlohmann::json initial = {{"agents", nlohmann::json::array()}, {"feature", ""}};
    if (auto written = write_conductor_file(root, "swarm.json", conductor::pretty_json(initial)); !written) {
      return base::fail("cannot write {}: {}", roster->string(), written.error().one_line());
    }
  }
  return *folder;
}

void set_upstream(const std::filesystem::path& repo, const std::filesystem::path& worktree, std::string_view branch) {
  auto ran = conductor::run_git(repo, {"rev-parse", "--abbrev-ref", "HEAD"});
  if (!ran || !ran->success()) return;
  std::string current(base::trim_white_space(ran->stdout_text));
  // On a detached head git prints the word HEAD itself, which names no branch to track.
  if (current.empty() || current == "HEAD") return;
  // The name reaches git as a bare argument, so one that check_revision refuses ends the routine
  // before the second git call.
  if (!conductor::check_revision(branch, "bad branch")) return;
  (void)conductor::run_git(worktree, {"branch", "--set-upstream-to=" + current, std::string(branch)});
}

base::Status require_feature(std::string_view feature) {
  if (base::trim_white_space(feature).empty()) {
    return base::fail("provide a feature to build, e.g. cvn squad new \"add dark mode\"");
  }
  return {};
}

std::optional<std::string> agent_skill(const std::filesystem::path& root, std::string_view window) {
  auto roster = read_conductor_json(root, "swarm.json");
  if (!roster || !roster->is_object() || !roster->contains("agents") || !(*roster)["agents"].is_array()) {
    return std::nullopt;
  }
  for (const auto& entry : (*roster)["agents"]) {
    if (!entry.is_object() || !entry.contains("window") || !entry["window"].is_string()) continue;
    if (entry["window"].get<std::string>() != window) continue;
    if (entry.contains("skill") && entry["skill"].is_string()) return entry["skill"].get<std::string>();
    // The first entry with this window decides, even when its skill is absent or not a string.
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> status_task(const std::filesystem::path& folder) {
  auto status = read_conductor_json(folder, "status.json");
  if (!status || !status->is_object() || !status->contains("task") || !(*status)["task"].is_string()) {
    return std::nullopt;
  }
  return (*status)["task"].get<std::string>();
}

void write_member_status(const std::filesystem::path& worktree, std::string_view task) {
  nlohmann::json status = {{"stage", "todo"}, {"task", std::string(task)}, {"todos", nlohmann::json::array()}};
  (void)write_conductor_file(worktree, "status.json", conductor::pretty_json(status));
}

std::string joined_words(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) {
    // Testing the text rather than a position means leading empty words add no blank: "", "a", "b"
    // gives "a b".
    if (!text.empty()) text.push_back(' ');
    text += word;
  }
  return text;
}

}  // namespace squad
