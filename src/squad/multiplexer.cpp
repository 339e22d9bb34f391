#include "squad/multiplexer.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/output.h"
#include "base/process.h"
#include "base/text.h"
#include "conductor/squad_files.h"
#include "conductor/squad_routines.h"
#include "squad/agent_launch.h"
#include "squad/foreground.h"
#include "squad/roster.h"
#include "workspace/process_signals.h"

namespace squad {
namespace {

constexpr std::chrono::seconds kMuxTimeout{20};

bool env_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

base::Result<base::ProcessOutput> zellij(const std::vector<std::string>& args) {
  base::ProcessRequest request;
  request.argv = {"zellij"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.timeout = kMuxTimeout;
  return base::run_process(request);
}

// A KDL string: quotes and backslashes escaped, control characters as escapes.
std::string kdl_quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace

bool mux_is_zellij() {
  if (const char* forced = std::getenv("CVN_MUX")) {
    std::string word = base::ascii_lower(base::trim_white_space(forced));
    if (word == "tmux") return false;
    if (word == "zellij") return true;
  }
  if (env_set("ZELLIJ")) return true;
  if (env_set("TMUX")) return false;
  if (command_exists("tmux")) return false;
  return command_exists("zellij");
}

base::Result<bool> require_multiplexer() {
  bool zellij = mux_is_zellij();
  if (command_exists(zellij ? "zellij" : "tmux")) return zellij;
  return base::fail(
      "no terminal multiplexer found \u2014 squad drives agents through tmux (preferred) or zellij.\nInstall one "
      "first: apt install tmux  \u00b7  then re-run this command");
}

bool inside_tmux() { return env_set("TMUX"); }

std::optional<std::string> current_tmux_session() {
  if (!inside_tmux()) return std::nullopt;
  auto ran = tmux_output({"display-message", "-p", "#S"});
  if (!ran || !ran->success()) return std::nullopt;
  return std::string(base::trim_white_space(ran->stdout_text));
}

bool session_alive(std::string_view session, bool use_zellij) {
  if (use_zellij) {
    auto ran = zellij({"list-sessions"});
    if (!ran) return false;
    for (auto line : base::split_lines(ran->stdout_text)) {
      std::string clean = strip_ansi(line);
      auto words = base::split_white_space(clean);
      if (!words.empty() && words.front() == session && clean.find("EXITED") == std::string::npos) return true;
    }
    return false;
  }
  auto ran = tmux_output({"has-session", "-t", std::string(session)});
  return ran && ran->success();
}

std::vector<std::string> list_windows(std::string_view session) {
  auto ran = tmux_output({"list-windows", "-t", std::string(session), "-F", "#{window_name}"});
  std::vector<std::string> windows;
  if (!ran || !ran->success()) return windows;
  std::string text = base::lossy_utf8(ran->stdout_text);
  for (auto line : base::split_lines(text)) {
    if (!line.empty()) windows.emplace_back(line);
  }
  return windows;
}

std::vector<std::string> live_windows(std::string_view session) {
  auto ran = tmux_output({"list-windows", "-t", std::string(session), "-F", "#{pane_dead} #{window_name}"});
  std::vector<std::string> windows;
  if (!ran || !ran->success()) return windows;
  std::string text = base::lossy_utf8(ran->stdout_text);
  for (auto line : base::split_lines(text)) {
    if (line.starts_with("0 ") && line.size() > 2) windows.emplace_back(line.substr(2));
  }
  return windows;
}

base::Status attach(std::string_view session, bool use_zellij) {
  if (use_zellij) {
    auto ran = run_foreground({"zellij", "attach", std::string(session)});
    if (!ran) return base::fail(ran.error());
    if (*ran != 0) return base::fail("zellij attach failed");
    return {};
  }
  if (inside_tmux()) return tmux({"switch-client", "-t", std::string(session)});
  auto ran = run_foreground({"tmux", "attach", "-t", std::string(session)});
  if (!ran) return base::fail(ran.error());
  if (*ran != 0) return base::fail("tmux attach -t {} failed", session);
  return {};
}

base::Result<size_t> launch_tmux(std::string_view session, const std::filesystem::path& root,
                                 const std::vector<SwarmAgent>& agents) {
  auto backend = agent_backend(root);
  if (!backend) return base::fail(backend.error());
  size_t skipped = 0;
  size_t started = 0;
  std::vector<std::string> launched;
  for (const auto& agent : agents) {
    std::error_code ec;
    if (agent.worktree.empty() || !std::filesystem::is_directory(agent.worktree, ec)) {
      std::string shown = agent.worktree.empty() ? "<empty path>" : agent.worktree;
      std::string recreate = agent.worktree.empty() ? "<path>" : agent.worktree;
      base::eprint("  ! skipping '{}' \u2014 worktree missing ({}). Recreate: git worktree add {} {}\n", agent.title,
                   shown, recreate, agent.branch);
      ++skipped;
      continue;
    }
    const std::string command = agent_start_line(root, *backend, agent);
    const std::vector<std::string> new_session = {"new-session", "-d", "-s",           std::string(session), "-n",
                                                  agent.window,  "-c", agent.worktree, command};
    const std::vector<std::string> new_window = {"new-window", "-t", std::string(session), "-n", agent.window,
                                                 "-c",         agent.worktree, command};
    auto ran = tmux(started == 0 ? new_session : new_window);
    // The session ends with its last window: an agent that exits at once
    // takes it along, and the next agent opens it anew.
    if (!ran && started > 0) ran = tmux(new_session);
    if (!ran) {
      mark_launched(root, session, launched);
      return base::fail("tmux failed launching an agent window: {}", ran.error().one_line());
    }
    ++started;
    launched.push_back(agent.window);
  }
  mark_launched(root, session, launched);
  if (started == 0) {
    return base::fail("no launchable agents \u2014 every worktree is missing. Clear this squad: cvn squad kill");
  }
  if (skipped > 0) base::eprint("  ({} agent(s) skipped \u2014 worktrees missing, see above)\n", skipped);
  return started;
}

base::Result<bool> ensure_session(std::string_view session, const std::filesystem::path& root,
                                  const std::vector<SwarmAgent>& agents, bool use_zellij) {
  if (session_alive(session, use_zellij)) return false;
  if (agents.empty()) {
    return base::fail("no agents in swarm.json \u2014 start one: cvn squad new \"<feature>\"");
  }
  if (use_zellij) {
    return base::fail("zellij session '{}' isn't running \u2014 open it in a terminal first: cvn squad resume",
                      session);
  }
  auto started = launch_tmux(session, root, agents);
  if (!started) return base::fail(started.error());
  // tmux starts the windows' shells asynchronously; text typed at once
  // would reach a pane before its program reads it.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  return true;
}

std::string zellij_layout(const std::vector<SwarmAgent>& agents, std::string_view backend, bool resume) {
  bool yolo = std::getenv("CVN_AGENT_YOLO") != nullptr;
  std::string text = "layout {\n    tab name=\"squad\" {\n";
  for (const auto& agent : agents) {
    std::string command;
    std::vector<std::string> args;
    if (backend == "aider") {
      command = "aider";
      args = {"--yes"};
    } else if (backend == "claude") {
      command = "claude";
      if (resume && agent.launched) {
        args.push_back("--continue");
        if (yolo) args.push_back("--dangerously-skip-permissions");
      } else {
        if (yolo) args.push_back("--dangerously-skip-permissions");
        args.push_back(agent.title);
      }
    } else {
      command = std::string(backend);
    }
    text += "        pane cwd=" + kdl_quoted(agent.worktree) + " command=" + kdl_quoted(command);
    if (args.empty()) {
      text += "\n";
      continue;
    }
    text += " {\n";
    for (const auto& arg : args) text += "            args " + kdl_quoted(arg) + "\n";
    text += "        }\n";
  }
  text += "    }\n}\n";
  return text;
}

base::Status open_zellij(const std::filesystem::path& root, std::string_view session,
                         const std::vector<SwarmAgent>& agents, bool resume) {
  if (agents.empty()) return base::fail("no agents to launch");
  std::string backend = swarm_backend(root).value_or("claude");
  const std::string layout_file = std::string(session) + ".kdl";
  if (auto written = write_conductor_file(root, layout_file, zellij_layout(agents, backend, resume)); !written) {
    return written;
  }
  const auto layout = conductor_dir(root) / layout_file;
  // Recorded before zellij takes the terminal, for as long as it runs.
  std::vector<std::string> windows;
  for (const auto& agent : agents) windows.push_back(agent.window);
  mark_launched(root, session, windows);
  base::print("Opening zellij session '{}' with {} agents (Ctrl-o d to detach)\u2026\n", session, agents.size());
  auto ran =
      run_foreground({"zellij", "--session", std::string(session), "--new-session-with-layout", layout.string()});
  if (!ran) return base::fail(ran.error());
  if (*ran != 0) return base::fail("zellij exited with an error");
  return {};
}

void zellij_broadcast(std::string_view session, size_t count, std::string_view text) {
  std::string name(session);
  for (size_t i = 0; i < count; ++i) {
    // "--" so a text that starts with "-" is typed, not read as an option.
    (void)zellij({"-s", name, "action", "write-chars", "--", std::string(text)});
    (void)zellij({"-s", name, "action", "write", "13"});
    (void)zellij({"-s", name, "action", "focus-next-pane"});
  }
}

namespace {

// How long a pane's program has to end after tmux hangs up on it.
constexpr std::chrono::seconds kPaneGrace{5};
// After SIGKILL: the kernel ends a process at once unless it is stuck in
// the file system, where no wait of ours would help.
constexpr std::chrono::seconds kKilledWait{2};

struct ListedPane {
  std::string id;
  pid_t pid = 0;
  std::string window;
};

std::vector<ListedPane> list_panes(std::string_view session) {
  std::vector<ListedPane> panes;
  auto ran = tmux_output({"list-panes", "-s", "-t", std::string(session), "-F", "#{pane_id} #{pane_pid} #{window_name}"});
  if (!ran || !ran->success()) return panes;
  const std::string text = base::lossy_utf8(ran->stdout_text);
  for (auto line : base::split_lines(text)) {
    auto first = line.find(' ');
    if (first == std::string_view::npos) continue;
    auto second = line.find(' ', first + 1);
    auto pid = workspace::parse_pid(line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                             : second - first - 1));
    if (!pid) continue;
    std::string window = second == std::string_view::npos ? std::string() : std::string(line.substr(second + 1));
    panes.push_back({std::string(line.substr(0, first)), *pid, std::move(window)});
  }
  return panes;
}

bool inside_zellij_session(std::string_view session) {
  const char* name = std::getenv("ZELLIJ_SESSION_NAME");
  return env_set("ZELLIJ") && name != nullptr && session == name;
}

bool any_alive(const PaneHangUp& hang_up) {
  return std::any_of(hang_up.panes.begin(), hang_up.panes.end(),
                     [](const PaneHangUp::Pane& pane) { return workspace::process_tree_alive(pane.tree); });
}

void wait_while_alive(const PaneHangUp& hang_up, std::chrono::steady_clock::time_point until) {
  while (any_alive(hang_up) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

PaneHangUp hang_up_panes(std::string_view session, bool use_zellij) {
  PaneHangUp hang_up;
  hang_up.since = std::chrono::steady_clock::now();
  if (use_zellij) {
    // zellij names no pane's process: the session ends first unless this
    // command runs inside it.
    if (inside_zellij_session(session)) {
      hang_up.session_left = session_alive(session, true);
      return hang_up;
    }
    (void)zellij({"delete-session", std::string(session), "--force"});
    return hang_up;
  }
  std::optional<ListedPane> caller;
  std::vector<ListedPane> others;
  for (auto& pane : list_panes(session)) {
    if (!caller && workspace::is_self_or_ancestor(pane.pid)) {
      caller = pane;
      continue;
    }
    hang_up.panes.push_back({pane.window, workspace::snapshot_process_tree(pane.pid)});
    others.push_back(std::move(pane));
  }
  if (!caller) {
    (void)tmux({"kill-session", "-t", std::string(session)});
    return hang_up;
  }
  hang_up.caller_window = caller->window;
  hang_up.session_left = true;
  for (const auto& pane : others) (void)tmux({"kill-pane", "-t", pane.id});
  return hang_up;
}

std::vector<std::string> wait_for_panes(const PaneHangUp& hang_up, std::chrono::milliseconds patience) {
  // tmux hangs up on a pane's program and no more. One that ignores SIGHUP,
  // or a child of it that never saw it, gets SIGTERM halfway through the
  // patience, a chance to save its work, and SIGKILL at its end: it must
  // not go on working, with no window left to reach it, in a worktree about
  // to be judged.
  // The caller may have spent the patience on other agents meanwhile: the
  // time between SIGTERM and SIGKILL is kept whole all the same.
  wait_while_alive(hang_up, hang_up.since + patience / 2);
  for (const auto& pane : hang_up.panes) workspace::signal_process_tree(pane.tree, SIGTERM);
  wait_while_alive(hang_up, std::max(hang_up.since + patience, std::chrono::steady_clock::now() + patience / 2));
  for (const auto& pane : hang_up.panes) workspace::signal_process_tree(pane.tree, SIGKILL);
  wait_while_alive(hang_up, std::chrono::steady_clock::now() + kKilledWait);
  std::vector<std::string> still_running;
  for (const auto& pane : hang_up.panes) {
    if (workspace::process_tree_alive(pane.tree)) still_running.push_back(pane.window);
  }
  return still_running;
}

void kill_session(std::string_view session, bool use_zellij) {
  if (use_zellij) {
    (void)zellij({"delete-session", std::string(session), "--force"});
    return;
  }
  // The pane this command runs in ends with the session; its tree, this
  // process included, is no program to wait for or to kill.
  std::vector<PaneHangUp::Pane> panes;
  for (const auto& pane : list_panes(session)) {
    if (!workspace::is_self_or_ancestor(pane.pid)) panes.push_back({pane.window, workspace::snapshot_process_tree(pane.pid)});
  }
  PaneHangUp hang_up{.panes = std::move(panes), .since = std::chrono::steady_clock::now()};
  (void)tmux({"kill-session", "-t", std::string(session)});
  (void)wait_for_panes(hang_up, kPaneGrace);
}

}  // namespace squad
