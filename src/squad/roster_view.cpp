/*
 * Takes one snapshot of the squad and renders it in three forms: a text table, the JSON of the
 * list command and a fuller JSON value for each member. The snapshot joins the roster with the
 * session's state, its open windows and each worktree's git state. The renderers take those from
 * the snapshot instead of asking again, so the rows of one output agree with each other.
 * Escalations, modes, skills and tasks are read at rendering time by the forms that show them.
 */
#include "squad/roster_view.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "conductor/branch_routines.h"
#include "conductor/escalation_file.h"
#include "conductor/json_text.h"
#include "squad/housekeeping.h"
#include "squad/multiplexer.h"
#include "squad/roster.h"
#include "squad/status_table.h"
#include "squad/supervision_mode.h"
#include "squad/worktree_state.h"

namespace squad {
namespace {

// Needs a live session and a known list of windows. With the list {"api"}, a member whose window
// is "web" is dead; with an empty list nobody is, because nothing shows that a window is missing.
bool dead(const SquadView& view, const MemberView& member) {
  return view.live && !view.windows.empty() && !member.window_open;
}

}  // namespace

SquadView view_squad(const std::filesystem::path& root, bool zellij) {
  SquadView view;
  view.swarm = load_swarm(root);
  view.zellij = zellij;
  // Without agents there is nothing to ask the multiplexer or git about, so both are skipped.
  if (view.swarm.agents.empty()) return view;
  view.live = session_alive(view.swarm.session, zellij);
  // Windows are listed only outside zellij. Under zellij the list stays empty, and dead() then
  // reports no member.
  if (view.live && !zellij) view.windows = list_windows(view.swarm.session);
  std::string base = conductor::default_branch(root);
  for (const auto& agent : view.swarm.agents) {
    MemberView member{agent, state_text(worktree_state(agent.worktree, agent.branch, base)), 0, false};
    std::error_code ec;
    // A worktree that is not recorded or no longer a folder keeps a change count of 0.
    if (!agent.worktree.empty() && std::filesystem::is_directory(agent.worktree, ec)) {
      member.changed = dirty_count(agent.worktree);
    }
    member.window_open = std::find(view.windows.begin(), view.windows.end(), agent.window) != view.windows.end();
    view.members.push_back(std::move(member));
  }
  return view;
}

// A session that is down outranks everything else, so a member with changed files still reads
// "stopped" here.
std::string table_status(const SquadView& view, const MemberView& member) {
  if (!view.live) return "stopped";
  if (dead(view, member)) return "dead";
  return member.changed > 0 ? "review" : "working";
}

// Changed files come before the session's state, unlike in the table: with the session down and 2
// changed files this gives "review" where the table gives "stopped".
std::string json_status(const SquadView& view, const MemberView& member) {
  if (dead(view, member)) return "dead";
  if (member.changed > 0) return "review";
  // Without a session no agent runs, whether it never started (a launch
  // with --no-launch) or its session ended: the word the table shows.
  return view.live ? "running" : "stopped";
}

std::string ls_text(const std::filesystem::path& root, const SquadView& view) {
  std::vector<StatusRow> rows;
  bool any_dead = false;
  for (size_t i = 0; i < view.members.size(); ++i) {
    const auto& member = view.members[i];
    std::string status = table_status(view, member);
    any_dead = any_dead || status == "dead";
    rows.push_back({member.agent.window, member.agent.branch, member.work, status, i + 1, member.changed});
  }
  std::string text = render_status_table(view.swarm.session, view.live, rows);
  // An empty squad gets the bare table, without the escalation line or a hint.
  if (rows.empty()) return text;
  if (auto open = load_escalations(root).size(); open > 0) {
    text += fmt::format("  \u26a0 {} escalation(s) awaiting you \u2014 cvn squad inbox\n", open);
  }
  // A member can only be dead while the session is live, so the two hints exclude each other.
  if (any_dead) {
    text += "dead agent(s) detected \u2014 restore them: cvn squad resume\n";
  } else if (!view.live) {
    text += "Session is down \u2014 cvn squad resume brings it back.\n";
  }
  return text;
}

std::string ls_json(const SquadView& view) {
  // A fixed text with a null session stands for an empty squad, so readers find the same three
  // keys as below.
  if (view.members.empty()) return "{\"agents\":[],\"live\":false,\"session\":null}\n";
  nlohmann::json agents = nlohmann::json::array();
  for (const auto& member : view.members) {
    // A member is live when the session is up and its window is open. With no window list, as
    // under zellij, the session alone decides.
    agents.push_back({{"branch", member.agent.branch},
                      {"git_status", member.work},
                      {"live", view.live && (view.windows.empty() || member.window_open)},
                      {"status", json_status(view, member)},
                      {"title", member.agent.title},
                      {"window", member.agent.window},
                      {"worktree", member.agent.worktree}});
  }
  nlohmann::json out = {{"agents", agents}, {"live", view.live}, {"session", view.swarm.session}};
  return conductor::pretty_json(out) + "\n";
}

nlohmann::json roster_json(const std::filesystem::path& root, const SquadView& view) {
  auto escalations = load_escalations(root);
  bool master = default_is_master(root);
  nlohmann::json members = nlohmann::json::array();
  for (const auto& member : view.members) {
    const auto& agent = member.agent;
    // The first escalation found for a window is the one shown; later ones for the same agent do
    // not appear here.
    auto pending = std::find_if(escalations.begin(), escalations.end(),
                                [&](const Escalation& escalation) { return escalation.agent == agent.window; });
    std::string presence = "working";
    // A closed window outranks a waiting escalation: presence is then "offline", while `pending`
    // still carries the question.
    if (!member.window_open) {
      presence = "offline";
    } else if (pending != escalations.end()) {
      presence = pending->kind == "broadcast" || pending->kind == "conflict" ? "paused" : "escalated";
    }
    auto mode = agent_mode(root, agent.window);
    // The agent's own mode wins, and the squad's default applies only where none is set.
    bool member_master = mode ? *mode == AgentMode::Master : master;
    auto skill = agent_skill(root, agent.window);
    auto task = status_task(agent.worktree);
    // `pending`, `skill` and `task` are written as null when there is no value, so each member has
    // the same keys.
    members.push_back({{"branch", agent.branch},
                       {"mode", member_master ? "master" : "manual"},
                       {"pending", pending == escalations.end()
                                       ? nlohmann::json(nullptr)
                                       : nlohmann::json{{"kind", pending->kind}, {"question", pending->question}}},
                       {"presence", presence},
                       {"skill", skill ? nlohmann::json(*skill) : nlohmann::json(nullptr)},
                       {"task", task ? nlohmann::json(*task) : nlohmann::json(nullptr)},
                       {"title", agent.title},
                       {"window", agent.window},
                       {"work", member.work},
                       {"worktree", agent.worktree}});
  }
  return {{"live", view.live},
          {"members", members},
          {"mode", master ? "master" : "manual"},
          {"session", view.swarm.session}};
}

}  // namespace squad
