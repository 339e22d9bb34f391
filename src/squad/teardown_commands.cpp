// `merge`, `kill` and `clean`: ending a squad's work without throwing work
// away. Uncommitted changes and unmerged commits stay unless the user says
// otherwise, and `clean` never touches a listed worktree, the main checkout
// or another process's scratch folder.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/text.h"
#include "conductor/branch_routines.h"
#include "conductor/contract_lister.h"
#include "conductor/git_helpers.h"
#include "conductor/scratch_worktree.h"
#include "conductor/squad_files.h"
#include "conductor/swarm_merge.h"
#include "squad/agent_runs.h"
#include "squad/multiplexer.h"
#include "squad/squad_worktrees.h"
#include "squad/subcommands.h"
#include "squad/worktree_state.h"

namespace squad {
namespace {

// False only when git answers that no such branch exists: a branch an
// earlier kill deleted is no branch to keep.
// How long a stopped agent gets to end before SIGKILL, and then again.
constexpr std::chrono::seconds kTurnPatience{5};

bool branch_may_exist(const std::filesystem::path& root, const std::string& branch) {
  auto ran = conductor::run_git(root, {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch});
  return !ran || ran->success();
}

std::string first_line(std::string_view text) {
  auto lines = base::split_lines(base::trim_white_space(text));
  return lines.empty() ? std::string() : std::string(base::trim_white_space(lines.front()));
}

}  // namespace

SubcommandResult merge_command(const SquadContext& context, const cli::squad::Merge& command) {
  std::string into = command.base ? *command.base : conductor::default_branch(context.root);
  auto report = conductor::swarm_merge(context.root, into, conductor::ConflictSeverity::High, command.yes,
                                       conductor::default_contract_lister(), "--yes");
  if (!report) return base::fail(report.error());
  base::print("{}\n", report->text);
  // Branches the merge held back did not land: a script that merges the
  // squad must not take that for done.
  return command.yes && report->blocked > 0 ? 1 : 0;
}

SubcommandResult kill_command(const SquadContext& context, const cli::squad::Kill& command) {
  const auto& root = context.root;
  std::error_code listed_error;
  const auto roster_status = std::filesystem::symlink_status(conductor_dir(root) / "swarm.json", listed_error);
  const bool listed = std::filesystem::exists(roster_status);
  auto swarm = load_swarm(root);
  // With no roster and no session there is nothing to end: saying "killed"
  // and exiting 0 told a script that something was stopped.
  if (!listed && swarm.agents.empty() && !session_alive(swarm.session, context.zellij))
    return base::fail("no squad in this repo (no .conductor/swarm.json, no session '{}') \u2014 nothing to kill",
                      swarm.session);
  std::string base = conductor::default_branch(root);
  size_t removed = 0;
  size_t deleted = 0;
  std::vector<std::string> kept;
  std::vector<std::string> unmerged;
  // Every agent ends before any worktree is judged, so its last writes (an
  // agent saves when told to stop) count as its work and are never removed
  // with a worktree judged clean a moment before. The agents of the
  // session's windows are hung up on first, and a member the dashboard set
  // running, a process of its own outside the session, is stopped while
  // they end. A kill run from inside the session spares its own window:
  // that one ends last, with the session.
  PaneHangUp panes;
  if (session_alive(swarm.session, context.zellij)) panes = hang_up_panes(swarm.session, context.zellij);
  std::vector<std::string> windows;
  for (const auto& agent : swarm.agents) windows.push_back(agent.window);
  auto turns = stop_agents_and_wait(root, windows, kTurnPatience);
  for (const auto& window : turns.stopped) base::print("Stopped agent @{}.\n", window);
  std::set<std::string> running(turns.still_running.begin(), turns.still_running.end());
  for (const auto& window : wait_for_panes(panes, kTurnPatience)) running.insert(window);
  for (const auto& agent : swarm.agents) {
    if (agent.worktree.empty()) continue;
    if (running.contains(agent.window)) {
      kept.push_back(fmt::format("{} \u2014 agent @{} is still running", agent.worktree, agent.window));
      continue;
    }
    if (!panes.caller_window.empty() && agent.window == panes.caller_window) {
      kept.push_back(fmt::format(
          "{} \u2014 agent @{} runs this kill in its window, which ends last; run cvn squad kill again after it",
          agent.worktree, agent.window));
      continue;
    }
    std::error_code ec;
    if (std::filesystem::exists(agent.worktree, ec)) {
      bool force = command.force || !holds_agent_work(agent.worktree);
      std::vector<std::string> args = {"worktree", "remove"};
      if (force) args.push_back("--force");
      args.push_back("--");
      args.push_back(agent.worktree);
      auto ran = conductor::run_git(root, args);
      if (!ran) {
        kept.push_back(fmt::format("{} \u2014 {}", agent.worktree, ran.error().one_line()));
        continue;
      }
      if (!ran->success()) {
        std::string reason = first_line(base::lossy_utf8(ran->stderr_text));
        kept.push_back(fmt::format("{} \u2014 {}", agent.worktree, reason.empty() ? "git refused" : reason));
        continue;
      }
      ++removed;
    }
    if (agent.branch.empty() || !branch_may_exist(root, agent.branch)) continue;
    auto count = cherry(root, base, agent.branch);
    if (!count) {
      // Not compared is not "nothing unmerged": the branch stays.
      unmerged.push_back(fmt::format("{} (not compared with {})", agent.branch, base));
    } else if (count->ahead > 0) {
      unmerged.push_back(fmt::format("{} ({} unmerged commit(s))", agent.branch, count->ahead));
    } else if (auto gone = conductor::run_git(root, {"branch", "-D", "--", agent.branch}); gone && gone->success()) {
      ++deleted;
    }
  }
  (void)conductor::run_git(root, {"worktree", "prune"});
  if (!kept.empty()) {
    base::print("Squad '{}' killed \u2014 {} worktree(s) removed, {} kept:\n", swarm.session, removed, kept.size());
    for (const auto& line : kept) base::print("  ! {}\n", line);
    base::print("Uncommitted work blocks removal \u2014 commit it, or: cvn squad kill --force\n");
    base::print("(swarm.json kept so the remaining worktrees stay attached to this squad)\n");
  } else {
    std::error_code ec;
    std::filesystem::remove(conductor_dir(root) / "swarm.json", ec);
    base::print("Squad '{}' killed \u2014 {} worktree(s) removed.\n", swarm.session, removed);
  }
  if (deleted > 0) base::print("Deleted {} merged branch(es).\n", deleted);
  for (const auto& line : unmerged) {
    base::print("  \u21b3 kept branch {} \u2014 unmerged work, delete manually if intended\n", line);
  }
  if (session_alive(swarm.session, context.zellij)) {
    if (!context.zellij && current_tmux_session() == swarm.session) {
      base::print("Killing the session you are inside \u2014 this terminal closes now.\n");
    }
    std::fflush(stdout);
    kill_session(swarm.session, context.zellij);
  }
  return 0;
}

SubcommandResult clean_command(const SquadContext& context, const cli::squad::Clean& command) {
  const auto& root = context.root;
  // A planted `.conductor/worktrees -> ~` would list every folder of the
  // home folder as a stale worktree to remove: refused before anything.
  auto worktrees = conductor_path(root, "worktrees", base::StateAccess::Read);
  if (!worktrees) return base::fail(worktrees.error());
  auto roster_file = conductor_path(root, "swarm.json", base::StateAccess::Read);
  bool unreadable = !roster_file;
  std::error_code ec;
  if (roster_file && std::filesystem::exists(*roster_file, ec)) {
    auto text = read_conductor_file(root, "swarm.json");
    unreadable = !text || base::parse_json_or_discarded(*text).is_discarded();
  }
  auto swarm = load_swarm(root);
  std::set<std::string> live = {root.string()};
  for (const auto& agent : swarm.agents) live.insert(agent.worktree);
  auto stale = stale_worktrees(*worktrees, conductor::temporary_folder(), live);
  if (stale.empty()) {
    base::print("Nothing to clean \u2014 no stale squad/conductor worktrees found.\n");
    (void)conductor::run_git(root, {"worktree", "prune"});
    return 0;
  }
  base::print("\u26a0 These {} stale worktree(s) will be REMOVED (rm -rf):\n", stale.size());
  for (const auto& path : stale) base::print("    {}\n", path.string());
  base::print("  Active squad worktrees and the main repo are left untouched.\n");
  bool ask = !command.yes;
  if (unreadable) {
    base::print(
        "  \u26a0 swarm.json is unreadable \u2014 cannot verify which worktrees are active; requiring "
        "confirmation.\n");
    ask = true;
  }
  if (ask) {
    base::print("  Proceed? [y/N] ");
    std::fflush(stdout);
    std::string line;
    std::string answer = std::getline(std::cin, line) ? base::ascii_lower(base::trim_white_space(line)) : "";
    if (answer != "y" && answer != "yes") {
      base::print("Aborted \u2014 nothing removed.\n");
      return 0;
    }
  }
  size_t cleaned = 0;
  for (const auto& path : stale) {
    std::error_code removal;
    std::filesystem::remove_all(path, removal);
    if (removal) {
      base::eprint("    ! failed to remove {}: {}\n", path.string(), removal.message());
      continue;
    }
    ++cleaned;
  }
  (void)conductor::run_git(root, {"worktree", "prune"});
  base::print("Cleaned {} stale worktree(s); ran git worktree prune.\n", cleaned);
  return 0;
}

}  // namespace squad
