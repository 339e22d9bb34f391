// `add`: one more member for the squad — a branch and worktree, its status
// file, its agent's client files, its graph and its roster entry. People
// and agents call it; an agent (CVN_SQUAD_WINDOW names it) may invite only
// so many helpers, and the squad grows only to its ceiling. The ceilings
// are checked first and again under the roster lock when the member is
// written, so two `add`s racing for the last place cannot both get it: the
// loser is refused and everything made for it is taken back.
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "backend/graph_location.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/text.h"
#include "conductor/agent_worktree.h"
#include "conductor/branch_routines.h"
#include "conductor/git_helpers.h"
#include "conductor/json_text.h"
#include "conductor/squad_files.h"
#include "conductor/squad_routines.h"
#include "squad/chat_log.h"
#include "squad/housekeeping.h"
#include "squad/member_ceilings.h"
#include "squad/roster.h"
#include "squad/subcommands.h"

namespace squad {
namespace {

std::optional<std::string> inviting_window() {
  const char* window = std::getenv("CVN_SQUAD_WINDOW");
  if (window == nullptr || *window == '\0') return std::nullopt;
  return std::string(window);
}

size_t roster_member_count(const nlohmann::json& roster) {
  if (!roster.is_object() || !roster.contains("agents") || !roster["agents"].is_array()) return 0;
  return roster["agents"].size();
}

// The refusal when the squad or the inviter has no room left, else nothing.
std::optional<std::string> no_room(const std::filesystem::path& root, size_t members,
                                   const std::optional<std::string>& inviter) {
  if (inviter) {
    auto per_agent = max_members_per_agent(root);
    auto invited = invite_count(root, *inviter);
    if (per_agent != 0 && invited >= per_agent) {
      return fmt::format(
          "invite cap reached: @{} has already added {} member(s) (raise max_members_per_agent in "
          ".conductor/budget.json)",
          *inviter, invited);
    }
  }
  auto ceiling = max_members(root);
  if (ceiling != 0 && members >= ceiling) {
    return fmt::format("squad is full: {} member(s), ceiling is {} (raise max_members in .conductor/budget.json)",
                       members, ceiling);
  }
  return std::nullopt;
}

std::string task_of(const std::filesystem::path& root, const std::vector<std::string>& words) {
  std::string task(base::trim_white_space(joined_words(words)));
  if (!task.empty()) return task;
  if (auto text = read_conductor_file(root, "swarm.json")) {
    auto roster = base::parse_json_or_discarded(*text);
    if (!roster.is_discarded() && roster.is_object() && roster.contains("feature") && roster["feature"].is_string()) {
      return "assist with: " + roster["feature"].get<std::string>();
    }
  }
  return "assist the group";
}

// Takes back what was made for a member that could not join.
void take_back(const std::filesystem::path& root, const std::filesystem::path& worktree, const std::string& branch) {
  std::error_code ec;
  auto graph_folder = backend::graph_db_path(worktree).parent_path();
  (void)conductor::run_git(root, {"worktree", "remove", "--force", "--", worktree.string()});
  std::filesystem::remove_all(worktree, ec);
  (void)conductor::run_git(root, {"worktree", "prune"});
  (void)conductor::run_git(root, {"branch", "-D", "--", branch});
  std::filesystem::remove_all(graph_folder, ec);
}

// The member's branch and worktree. Two `git worktree add`s of one
// repository at once can fail in git itself (one reads the other's
// half-made entry under .git/worktrees), so the squad's adds take turns
// under the conductor folder's lock; a failed add leaves no branch it made.
base::Status add_member_worktree(const std::filesystem::path& root, const std::filesystem::path& worktree,
                                 const std::string& branch) {
  auto lock = lock_conductor_dir(root);
  if (!lock) return base::fail(lock.error());
  auto listed = conductor::run_git(root, {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch});
  const bool branch_existed = !listed || listed->success();  // unknown counts as the user's
  auto added = conductor::run_git(root, {"worktree", "add", "-b", branch, "--", worktree.string()});
  if (added && added->success()) return {};
  if (!branch_existed) {
    (void)conductor::run_git(root, {"worktree", "prune"});
    (void)conductor::run_git(root, {"branch", "-D", "--", branch});
  }
  if (!added) return base::fail("git worktree add: {}", added.error().one_line());
  return base::fail("git worktree add failed: {}", base::trim_white_space(base::lossy_utf8(added->stderr_text)));
}

}  // namespace

SubcommandResult add_command(const SquadContext& context, const cli::squad::Add& command) {
  const auto& root = context.root;
  auto swarm = load_swarm(root);
  auto inviter = inviting_window();
  if (auto refusal = no_room(root, swarm.agents.size(), inviter)) return base::fail(*refusal);

  std::string task = task_of(root, command.task);
  std::string window = conductor::slugify(task);
  for (const auto& agent : swarm.agents) {
    if (agent.window == window) {
      return base::fail("a member '{}' already exists \u2014 use a more specific task", window);
    }
  }
  std::string branch = "agent/" + window;
  if (auto excluded = exclude_conductor_dir(root); !excluded) {
    base::eprint("  note: the squad's folder may show in git status: {}\n", excluded.error().one_line());
  }
  auto worktree = conductor_dir(root) / "worktrees" / window;
  if (auto ok = conductor::check_revision(branch, "bad branch"); !ok) {
    return base::fail("git worktree add failed: invalid branch name '{}'", branch);
  }
  if (auto checked = check_conductor_path(root, worktree); !checked) return base::fail(checked.error());
  if (auto made = add_member_worktree(root, worktree, branch); !made) return base::fail(made.error());
  set_upstream(root, worktree, branch);
  write_member_status(worktree, task);
  (void)prepare_agent_worktree(worktree);
  if (auto graph = open_worktree_graph(worktree)) {
    base::print("  \u2713 cvn ready in {} ({} nodes indexed)\n", window, *graph);
  } else {
    base::eprint("  note: graph index deferred for {}: {}\n", window, graph.error().one_line());
  }
  std::string skill = conductor::skill_for_task(task);

  std::optional<std::string> refused;
  {
    auto lock = lock_conductor_dir(root);
    if (!lock) {
      take_back(root, worktree, branch);
      return base::fail(lock.error());
    }
    nlohmann::json entry = {{"branch", branch}, {"skill", skill},   {"status", "todo"},
                            {"title", task},    {"window", window}, {"worktree", worktree.string()}};
    auto roster_file = conductor_path(root, "swarm.json");
    std::error_code ec;
    if (roster_file && !std::filesystem::exists(*roster_file, ec)) {
      (void)write_conductor_file(root, "swarm.json", "{\"agents\":[]}");
    }
    auto written = update_roster_holding_lock(root, [&](nlohmann::json& roster) -> base::Result<bool> {
      refused = no_room(root, roster_member_count(roster), inviter);
      if (refused) return false;
      if (roster.is_object() && roster.contains("agents") && roster["agents"].is_array()) {
        roster["agents"].push_back(entry);
      }
      return true;
    });
    if (written && *written == RosterUpdate::Unparsable) {
      // An unreadable roster is started afresh with this member, as a
      // missing one is; the broken text is moved aside first, not lost.
      (void)load_swarm(root);
      nlohmann::json fresh = {{"agents", nlohmann::json::array({entry})}};
      (void)write_conductor_file(root, "swarm.json", conductor::pretty_json(fresh));
    }
    if (!written) {
      // A member the roster does not hold must not be announced as added.
      take_back(root, worktree, branch);
      return base::fail(written.error());
    }
    if (!refused && inviter) record_invite_holding_lock(root, *inviter);
  }
  if (refused) {
    take_back(root, worktree, branch);
    return base::fail(*refused);
  }
  (void)append_chat_message(root,
                            ChatMessage::create("system", "all", "system",
                                                fmt::format("added member @{} ({}) \u2014 {}", window, skill, task)));
  base::print("Added member @{} ({}). Launch it with: cvn squad resume\n", window, skill);
  return 0;
}

}  // namespace squad
