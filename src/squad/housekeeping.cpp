#include "squad/housekeeping.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/text.h"
#include "conductor/git_helpers.h"
#include "conductor/json_text.h"
#include "conductor/squad_routines.h"
#include "records/json_file.h"

namespace squad {
base::Result<std::filesystem::path> ensure_conductor_dir(const std::filesystem::path& root) {
  auto folder = conductor_dir(root);
  std::error_code ec;
  base::make_folders(folder, base::kPrivateFolderMode, ec);
  if (ec) return base::fail("cannot create {}: {}", folder.string(), ec.message());
  auto lock = lock_conductor_dir(root);
  if (!lock) return base::fail(lock.error());
  auto roster = folder / "swarm.json";
  if (!std::filesystem::exists(roster, ec)) {
    nlohmann::json initial = {{"agents", nlohmann::json::array()}, {"feature", ""}};
    if (auto written = base::write_file_atomically(roster, conductor::pretty_json(initial)); !written) {
      return base::fail("cannot write {}: {}", roster.string(), written.error().one_line());
    }
  }
  return folder;
}

void set_upstream(const std::filesystem::path& repo, const std::filesystem::path& worktree, std::string_view branch) {
  auto ran = conductor::run_git(repo, {"rev-parse", "--abbrev-ref", "HEAD"});
  if (!ran || !ran->success()) return;
  std::string current(base::trim_white_space(ran->stdout_text));
  if (current.empty() || current == "HEAD") return;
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
  auto roster = records::read_json_file(conductor_dir(root) / "swarm.json");
  if (!roster || !roster->is_object() || !roster->contains("agents") || !(*roster)["agents"].is_array()) {
    return std::nullopt;
  }
  for (const auto& entry : (*roster)["agents"]) {
    if (!entry.is_object() || !entry.contains("window") || !entry["window"].is_string()) continue;
    if (entry["window"].get<std::string>() != window) continue;
    if (entry.contains("skill") && entry["skill"].is_string()) return entry["skill"].get<std::string>();
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> status_task(const std::filesystem::path& folder) {
  auto status = records::read_json_file(folder / ".conductor" / "status.json");
  if (!status || !status->is_object() || !status->contains("task") || !(*status)["task"].is_string()) {
    return std::nullopt;
  }
  return (*status)["task"].get<std::string>();
}

void write_member_status(const std::filesystem::path& worktree, std::string_view task) {
  std::error_code ec;
  base::make_folders(worktree / ".conductor", base::kPrivateFolderMode, ec);
  nlohmann::json status = {{"stage", "todo"}, {"task", std::string(task)}, {"todos", nlohmann::json::array()}};
  (void)base::write_file_atomically(worktree / ".conductor" / "status.json", conductor::pretty_json(status));
}

std::string joined_words(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) {
    if (!text.empty()) text.push_back(' ');
    text += word;
  }
  return text;
}

}  // namespace squad
