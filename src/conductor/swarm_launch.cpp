/*
 * Turns a plan of subtasks into git worktrees, one branch each, and optionally starts an agent for
 * each in a shared tmux session. launch_swarm makes the plan and hands it to launch_plan, which
 * first rejects an empty plan, symbol collisions or a bad base revision, before any worktree
 * exists. It then handles the items in order, rewriting the roster around each step so that an
 * interrupted run can still be found. One item's failure becomes a line in the returned report and
 * the rest go on; the whole call fails if no worktree could be made.
 */
#include "conductor/swarm_launch.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/output.h"
#include "base/shell_word.h"
#include "base/text.h"
#include "conductor/agent_worktree.h"
#include "conductor/branch_routines.h"
#include "conductor/git_helpers.h"
#include "conductor/json_text.h"
#include "conductor/launch_roster.h"
#include "conductor/squad_files.h"
#include "conductor/squad_routines.h"
#include "conductor/swarm_plan.h"
#include "records/tool_use_directive.h"

namespace conductor {
namespace {

// The value is not compared with any word: setting the variable to "0" turns this on just as "1"
// does. Unset, or not valid UTF-8, means off.
bool yolo() {
  const char* value = std::getenv("CVN_AGENT_YOLO");
  return value && base::is_valid_utf8(value);
}

std::size_t total_overlaps(const SwarmPlan& plan) {
  std::size_t n = 0;
  for (const auto& item : plan.items) n += item.overlaps.size();
  return n;
}

// Goes to the agent's own worktree, not to the squad's root. The result is dropped, so a failed
// write does not stop the launch.
void write_status(const std::filesystem::path& worktree, const std::string& task) {
  nlohmann::ordered_json status = {{"stage", "todo"}, {"task", task}, {"todos", nlohmann::json::array()}};
  (void)squad::write_conductor_file(worktree, "status.json", pretty_json(status));
}

}  // namespace

// The result is one string that tmux hands to a shell, so the prompt, with its newlines and
// quotes, must be quoted into a single word. A backend not listed here is used as the command
// name, with the prompt as its argument.
std::string agent_command(std::string_view backend, std::string_view prompt) {
  std::string quoted = base::shell_quoted(prompt);
  if (backend == "claude") return yolo() ? "claude --dangerously-skip-permissions " + quoted : "claude " + quoted;
  if (backend == "codex") return "codex " + quoted;
  if (backend == "aider") return "aider --yes --message " + quoted;
  if (backend == "gemini") return "gemini -p " + quoted;
  return fmt::format("{} {}", backend, quoted);
}

// The window name appears twice, as the agent's name and as the sender of its chat posts, so it
// should be the same name the roster lists.
std::string agent_prompt(std::string_view window, std::string_view task) {
  return fmt::format(
      "{}\n\nYou are agent '{}' in a group of agents working on this project. Post short progress notes and any "
      "blocking questions to the group chat with: cvn squad post --from {} \"<message>\". @mention the human as "
      "@human when you need input, and reply when @mentioned.\n\nYour task:\n{}",
      records::TOOL_USE_DIRECTIVE, window, window, task);
}

base::Result<std::string> launch_swarm(const LaunchRequest& request) {
  // A limit of 0 is raised to 1, so the planner is asked for at least one agent.
  auto plan = plan_swarm(request.root, request.feature, std::max<std::size_t>(request.max_agents, 1));
  if (!plan) return base::fail(plan.error());
  return launch_plan(request, *plan);
}

base::Result<std::string> launch_plan(const LaunchRequest& request, const SwarmPlan& plan) {
  const std::filesystem::path& root = request.root;
  if (plan.items.empty()) return base::fail("nothing to run \u2014 decompose produced no subtasks");
  if (std::size_t n = total_overlaps(plan); n > 0) {
    return base::fail(
        "aborting: {} symbol collision(s) in the plan \u2014 reduce --agents or re-split (preview with --swarm, no "
        "--run)",
        n);
  }
  // The base reaches git positionally: it must never read as an option.
  if (auto ok = check_revision(request.base_ref,
                               fmt::format("git rev-parse {} failed in {}", request.base_ref, root.string()));
      !ok) {
    return base::fail(ok.error());
  }
  if (auto excluded = squad::exclude_conductor_dir(root); !excluded) {
    base::eprint("  note: the squad's folder may show in git status: {}\n", excluded.error().one_line());
  }
  if (plan.items.size() == 1) {
    base::write_stdout(
        "note: this decomposed to a single task \u2014 a 1-agent squad; you could also just run the agent directly.\n");
  }
  // Without tmux the call still succeeds: worktrees and roster are made, no agent is started, and
  // the closing text says how to launch them.
  const bool launching = request.launch && tmux_available();
  const std::string session = squad::session_name(root);
  std::string lines;
  nlohmann::json agents = nlohmann::json::array();
  bool session_open = false;
  LaunchRoster roster(root, request.backend, request.feature);
  bool roster_warned = false;
  // Writes the finished members plus, when given, the one still being set up. A failed write does
  // not stop the launch and is reported once, not again for each item.
  auto record = [&](const nlohmann::json* pending) {
    if (auto written = roster.record(agents, pending); !written && !roster_warned) {
      base::eprint("warning: the squad roster was not written: {}\n", written.error().one_line());
      roster_warned = true;
    }
  };

  for (const auto& item : plan.items) {
    // Made absolute once, against the working folder, and given to git so.
    std::error_code ec;
    std::filesystem::path worktree = std::filesystem::absolute(item.worktree, ec).lexically_normal();
    if (ec) worktree = item.worktree;
    // Must come before git runs, since git would follow a link planted on the way. A refused item
    // is skipped before it is listed in the roster.
    if (auto checked = squad::check_conductor_path(root, worktree); !checked) {
      lines += fmt::format("  \u2717 {} \u2014 {}\n", item.branch, checked.error().one_line());
      continue;
    }
    const std::string window = slugify(item.subtask.title);
    const std::string skill = skill_for_task(item.subtask.title);
    std::string worktree_text = base::lossy_utf8(worktree.string());
    // "tmux" stays null until a window has really opened. load_swarm reads a null there as an
    // agent that never ran, so it is later started on its task instead of being continued.
    nlohmann::json member = {{"branch", item.branch},
                             {"claims", item.subtask.symbols},
                             {"skill", skill},
                             {"status", "todo"},
                             {"title", item.subtask.title},
                             {"tmux", nullptr},
                             {"window", window},
                             {"worktree", worktree_text}};
    // Listed before git makes it: git leaves the worktree and branch behind
    // when it is stopped in a checkout hook, and they must not be left where
    // no squad command looks.
    record(&member);
    auto added = run_git(root, {"worktree", "add", "-b", item.branch, "--", worktree.string(), request.base_ref});
    // Two failures meet here: git could not be run, which leaves no output to read, or it ran and
    // refused, for example because the branch exists, and its stderr gives the reason.
    if (!added || !added->success()) {
      lines += fmt::format("  \u2717 {} \u2014 {}\n", item.branch,
                           !added ? added.error().message()
                                  : std::string(base::trim_white_space(base::lossy_utf8(added->stderr_text))));
      // The member listed ahead of the git call is taken out again, and the roster is then written
      // with just the members that did get a worktree.
      roster.drop(member);
      record(nullptr);
      continue;
    }
    write_status(worktree, item.subtask.title);
    (void)squad::prepare_agent_worktree(worktree);
    // A graph that cannot be opened now costs a note; the agent is launched all the same.
    if (auto graph = squad::open_worktree_graph(worktree); !graph) {
      base::eprint("  note: graph index deferred for {}: {}\n", item.branch, graph.error().message());
    }
    bool window_opened = false;
    std::string not_started;
    if (launching) {
      const std::string& task = item.subtask.description.empty() ? item.subtask.title : item.subtask.description;
      std::string command = agent_command(request.backend, agent_prompt(window, task));
      const std::vector<std::string> new_session = {"new-session", "-d", "-s", session, "-n",
                                                    window,        "-c", worktree.string(), command};
      const std::vector<std::string> new_window = {"new-window", "-t", session, "-n", window,
                                                   "-c",         worktree.string(), command};
      // The first agent that got a worktree opens the session; the others
      // join it (as does the first when the session exists already). The
      // session ends with its last window, so an agent that exits at once
      // can take it along: the next agent then opens it anew.
      auto opened = squad::tmux(session_open ? new_window : new_session);
      // Whichever form was tried first, the other follows on failure. If the session is left from
      // an earlier run, new-session fails and new-window joins it; if it ended after the first
      // agent exited, new-window fails and new-session opens it again.
      if (!opened) opened = squad::tmux(session_open ? new_session : new_window);
      window_opened = opened.has_value();
      if (!opened) not_started = fmt::format("  [agent not started: {}]", opened.error().one_line());
      session_open = session_open || window_opened;
    }
    // Set before the move below, which leaves member unusable. An agent whose window failed is
    // still listed, because its worktree exists.
    if (window_opened) member["tmux"] = session;
    agents.push_back(std::move(member));
    // Written after each agent rather than once at the end, so a run stopped midway leaves a
    // roster that covers the agents already started.
    record(nullptr);
    lines += fmt::format("  \u2713 {} \u2192 {}{}\n", item.branch, worktree_text,
                         window_opened ? "  [agent launched]" : not_started);
  }

  // Not one worktree: nothing was created or launched, and the roster of a
  // squad that may be running stays as it was instead of being emptied.
  if (agents.empty() && !plan.items.empty()) {
    // The pending entries recorded in the loop have already touched the roster file, so the
    // earlier state has to be put back before the error is returned.
    if (auto restored = roster.restore(); !restored)
      base::eprint("warning: the squad roster could not be put back: {}\n", restored.error().one_line());
    const std::string roster_file = base::lossy_utf8(root.string()) + "/.conductor/swarm.json";
    return base::fail(
        "Swarm for \"{}\" \u2014 {} agent(s):\n{}no agent worktree could be created, so nothing was launched; {}",
        request.feature, plan.items.size(), lines,
        roster.had_roster() ? roster_file + " is unchanged" : "no roster was written (" + roster_file + ")");
  }

  std::string tail =
      launching ? fmt::format(
                      "Agents running in tmux session '{}' (one window each).\n  Attach:  tmux attach -t {}\n  "
                      "Switch:  Ctrl-b w (window list) \u00b7 Ctrl-b n/p (next/prev)",
                      session, session)
                : std::string(
                      "Worktrees + claims created. Launch an agent in each (the extension's \"Launch Agent\", or "
                      "re-run with --launch for tmux).");
  // The count is of planned items; those that failed show in the lines as crosses, each with its
  // reason.
  return fmt::format("Swarm for \"{}\" \u2014 {} agent(s):\n{}\nState: {}/.conductor/swarm.json\n{}", request.feature,
                     plan.items.size(), lines, base::lossy_utf8(root.string()), tail);
}

}  // namespace conductor
