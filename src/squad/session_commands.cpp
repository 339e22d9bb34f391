// `resume`, `attach`, `switch` and `grid`: bringing the squad's session
// back and putting the user in front of it. The roster is written to hold
// the members rebuilt from surviving worktrees and to record which members
// have been started (so they are continued later).
#include <system_error>

#include "base/output.h"
#include "conductor/agent_worktree.h"
#include "squad/agent_launch.h"
#include "squad/multiplexer.h"
#include "squad/preflight.h"
#include "squad/roster.h"
#include "squad/squad_worktrees.h"
#include "squad/status_table.h"
#include "squad/subcommands.h"

namespace squad {
namespace {

int needs_terminal() {
  base::print("{}\n", needs_terminal_message());
  return 0;
}

// `attach` and `grid` do nothing else without a terminal: the same words,
// and a failing status, so that a script does not take them for done.
int refused_without_terminal() {
  base::print("{}\n", needs_terminal_message());
  return 1;
}

// Attaching takes the user's terminal; without one there is nothing to
// attach, and the session stays up for a later `attach`.
SubcommandResult attach_when_possible(const SquadContext& context, const std::string& session) {
  if (!inside_tmux() && !is_interactive()) return needs_terminal();
  if (auto attached = attach(session, context.zellij); !attached) return base::fail(attached.error());
  return 0;
}

}  // namespace

SubcommandResult resume_command(const SquadContext& context, const cli::squad::Resume& command) {
  confirm_yolo(command.yolo);
  auto swarm = load_swarm(context.root);
  if (swarm.agents.empty()) {
    swarm.agents = recover_agents(squad_worktrees(context.root));
    if (swarm.agents.empty()) {
      return base::fail(
          "no agents in swarm.json and no worktrees under .conductor/worktrees to recover \u2014 start one: cvn "
          "squad new \"<feature>\"");
    }
    base::print("Recovered {} agent(s) from surviving worktrees (swarm.json had no records).\n", swarm.agents.size());
    // Kept in the roster: a member known only for this run would be dropped
    // by the next `squad add` and its worktree left behind by `kill`.
    if (auto recorded = record_recovered_agents(context.root, swarm.agents); !recorded)
      base::eprint("warning: the recovered agents were not written to swarm.json: {}\n", recorded.error().one_line());
  }
  // A member made by an older cvn had nothing keeping the squad's files out
  // of its `git add -A`; this also takes up the user's exclude patterns as
  // they are now.
  for (const auto& agent : swarm.agents) {
    std::error_code ec;
    if (agent.worktree.empty() || !std::filesystem::is_directory(agent.worktree, ec)) continue;
    if (auto excluded = exclude_squad_files(agent.worktree); !excluded) {
      base::eprint("  note: the squad's files in {} may reach the agent's commits: {}\n", agent.worktree,
                   excluded.error().one_line());
    }
  }
  if (session_alive(swarm.session, context.zellij)) {
    if (context.zellij) {
      base::print("Squad '{}' already running \u2014 attaching.\n", swarm.session);
      return attach_when_possible(context, swarm.session);
    }
    auto windows = list_windows(swarm.session);
    std::vector<const SwarmAgent*> dead;
    for (const auto& agent : swarm.agents) {
      if (std::find(windows.begin(), windows.end(), agent.window) == windows.end()) dead.push_back(&agent);
    }
    if (dead.empty()) {
      base::print("Squad '{}' already running \u2014 attaching.\n", swarm.session);
      return attach_when_possible(context, swarm.session);
    }
    auto backend = agent_backend(context.root);
    if (!backend) return base::fail(backend.error());
    size_t restored = 0;
    std::vector<std::string> started;
    for (const auto* agent : dead) {
      std::error_code ec;
      if (agent->worktree.empty() || !std::filesystem::is_directory(agent->worktree, ec)) {
        base::eprint("  ! cannot restore '{}' \u2014 worktree missing: {}\n", agent->title, agent->worktree);
        continue;
      }
      if (tmux({"new-window", "-t", swarm.session, "-n", agent->window, "-c", agent->worktree,
                agent_start_line(context.root, *backend, *agent)})) {
        ++restored;
        started.push_back(agent->window);
      }
    }
    mark_launched(context.root, swarm.session, started);
    base::print("Restored {} dead agent window(s).\n", restored);
    return attach_when_possible(context, swarm.session);
  }
  if (context.zellij) {
    if (auto opened = open_zellij(context.root, swarm.session, swarm.agents, true); !opened) {
      return base::fail(opened.error());
    }
    return 0;
  }
  auto started = launch_tmux(swarm.session, context.root, swarm.agents);
  if (!started) return base::fail(started.error());
  base::print("Resumed squad '{}' \u2014 {} agent(s) relaunched in their worktrees.\n", swarm.session, *started);
  if (!inside_tmux() && is_interactive()) (void)attach(swarm.session, false);
  return 0;
}

SubcommandResult attach_command(const SquadContext& context, const cli::squad::Attach&) {
  if (!is_interactive()) return refused_without_terminal();
  auto swarm = load_swarm(context.root);
  if (!session_alive(swarm.session, context.zellij)) {
    if (context.zellij) {
      if (auto opened = open_zellij(context.root, swarm.session, swarm.agents, true); !opened) {
        return base::fail(opened.error());
      }
      return 0;
    }
    if (auto started = ensure_session(swarm.session, context.root, swarm.agents, false); !started) {
      return base::fail(started.error());
    }
  }
  if (auto attached = attach(swarm.session, context.zellij); !attached) return base::fail(attached.error());
  return 0;
}

SubcommandResult switch_command(const SquadContext& context, const cli::squad::Switch&) {
  auto swarm = load_swarm(context.root);
  if (context.zellij) {
    if (auto attached = attach(swarm.session, true); !attached) return base::fail(attached.error());
    return 0;
  }
  auto started = ensure_session(swarm.session, context.root, swarm.agents, false);
  if (!started) return base::fail(started.error());
  if (*started) base::print("Squad '{}' was not running \u2014 started it first.\n", swarm.session);
  if (auto chosen = tmux({"choose-tree", "-s", "-t", swarm.session}); !chosen) return base::fail(chosen.error());
  return 0;
}

SubcommandResult grid_command(const SquadContext& context, const cli::squad::Grid&) {
  if (!is_interactive()) return refused_without_terminal();
  auto swarm = load_swarm(context.root);
  if (context.zellij) {
    if (auto opened = open_zellij(context.root, swarm.session, swarm.agents, true); !opened) {
      return base::fail(opened.error());
    }
    return 0;
  }
  if (auto started = ensure_session(swarm.session, context.root, swarm.agents, false); !started) {
    return base::fail(started.error());
  }
  if (auto tiled = grid(swarm.session, swarm.agents); !tiled) return base::fail(tiled.error());
  base::print("Grid ready \u2014 {} agents tiled in one window, broadcast typing ON.\n", swarm.agents.size());
  base::print("Type once \u2192 every agent gets it. Toggle off: Ctrl-b : setw synchronize-panes off\n");
  if (!inside_tmux()) (void)attach(swarm.session, false);
  return 0;
}

}  // namespace squad
