#include "squad/squad_worktrees.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "base/text.h"
#include "conductor/branch_routines.h"
#include "conductor/git_helpers.h"
#include "workspace/process_signals.h"

namespace squad {
namespace {

bool lies_under(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.lexically_normal();
  auto f = folder.lexically_normal();
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

// The scratch folder's owner process: "cvn-conductor-<pid>-...".
bool scratch_of_someone_else(const std::filesystem::path& folder, std::string_view name) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return true;
  if (info.st_uid != ::geteuid()) return true;
  auto rest = name.substr(std::string_view("cvn-conductor-").size());
  auto pid = workspace::parse_pid(rest.substr(0, rest.find('-')));
  return pid && *pid != ::getpid() && workspace::process_exists(*pid);
}

}  // namespace

std::vector<SquadWorktree> parse_squad_worktrees(const std::filesystem::path& root, std::string_view porcelain) {
  std::vector<SquadWorktree> found;
  auto home = root / ".conductor" / "worktrees";
  std::optional<SquadWorktree> entry;
  for (auto raw : base::split_lines(porcelain)) {
    std::string_view line = raw;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("worktree ")) {
      entry = SquadWorktree{std::filesystem::path(std::string(line.substr(9))), std::nullopt};
    } else if (line.starts_with("branch ") && entry) {
      auto branch = line.substr(7);
      if (branch.size() > 10 && branch.starts_with("refs/heads/")) branch.remove_prefix(11);
      entry->branch = std::string(branch);
    } else if (line.empty() && entry) {
      std::error_code ec;
      if (lies_under(entry->path, home) && std::filesystem::is_directory(entry->path, ec)) found.push_back(*entry);
      entry.reset();
    }
  }
  return found;
}

std::vector<SquadWorktree> squad_worktrees(const std::filesystem::path& root) {
  auto ran = conductor::run_git(root, {"worktree", "list", "--porcelain"});
  if (!ran || !ran->success()) return {};
  return parse_squad_worktrees(root, ran->stdout_text);
}

std::vector<SwarmAgent> recover_agents(const std::vector<SquadWorktree>& worktrees) {
  std::vector<SwarmAgent> agents;
  for (const auto& worktree : worktrees) {
    std::string title = worktree.path.filename().string();
    if (title.empty()) title = "agent";
    agents.push_back({worktree.branch.value_or(""), worktree.path.string(), title, conductor::slugify(title)});
  }
  return agents;
}

std::vector<std::filesystem::path> stale_worktrees(const std::filesystem::path& worktrees_folder,
                                                   const std::filesystem::path& temporary,
                                                   const std::set<std::string>& live) {
  std::vector<std::filesystem::path> stale;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(worktrees_folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A link is no worktree git made here, whatever it leads to.
    std::error_code type_error;
    if (std::filesystem::is_directory(it->symlink_status(type_error)) && !live.contains(it->path().string())) {
      stale.push_back(it->path());
    }
  }
  ec.clear();
  for (std::filesystem::directory_iterator it(temporary, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!base::is_valid_utf8(name) || !name.starts_with("cvn-conductor-")) continue;
    std::error_code type_error;
    if (!std::filesystem::is_directory(it->symlink_status(type_error))) continue;
    if (live.contains(it->path().string())) continue;
    if (scratch_of_someone_else(it->path(), name)) continue;
    stale.push_back(it->path());
  }
  std::sort(stale.begin(), stale.end());
  return stale;
}

}  // namespace squad
