// The one place that talks to the terminal multiplexers: which one the
// squad uses, whether its session runs, starting the agents' windows,
// attaching the user's terminal, the zellij layout and typing text into
// panes. Every call but the foreground ones has a time-out.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "conductor/squad_routines.h"
#include "workspace/process_tree.h"

namespace squad {

// True for zellij: CVN_MUX ("tmux"/"zellij", trimmed, any case), else
// ZELLIJ set, else TMUX set (tmux), else tmux when installed, else zellij
// when installed, else tmux.
bool mux_is_zellij();
// The choice, or the install message when its program is missing.
base::Result<bool> require_multiplexer();

bool inside_tmux();
std::optional<std::string> current_tmux_session();

bool session_alive(std::string_view session, bool zellij);
std::vector<std::string> list_windows(std::string_view session);
// The windows whose pane still runs its program: with `remain-on-exit` a
// window outlives its agent, its pane dead, and stays in `list_windows`.
std::vector<std::string> live_windows(std::string_view session);

// Joins the user's terminal to the session (switch-client inside tmux).
base::Status attach(std::string_view session, bool zellij);

// One window per agent with an existing worktree (the first through
// new-session), each running the squad's agent command; the number started.
base::Result<size_t> launch_tmux(std::string_view session, const std::filesystem::path& root,
                                 const std::vector<SwarmAgent>& agents);
// Starts the tmux session from the roster unless it runs; true when it did.
base::Result<bool> ensure_session(std::string_view session, const std::filesystem::path& root,
                                  const std::vector<SwarmAgent>& agents, bool zellij);

// The zellij layout text of the agents for `backend`.
std::string zellij_layout(const std::vector<SwarmAgent>& agents, std::string_view backend, bool resume);
// Writes `.conductor/<session>.kdl` and runs zellij with it in the foreground.
base::Status open_zellij(const std::filesystem::path& root, std::string_view session,
                         const std::vector<SwarmAgent>& agents, bool resume);
// Types `text` into every pane in turn; failures ignored.
void zellij_broadcast(std::string_view session, size_t count, std::string_view text);

// The programs of a session's panes, told to end and not yet waited for.
struct PaneHangUp {
  struct Pane {
    std::string window;
    workspace::ProcessTree tree;
  };
  std::vector<Pane> panes;
  // The window of the pane this command runs in, left running: ending it
  // would end the command. Empty when it runs elsewhere, or in no window
  // this command can name (zellij).
  std::string caller_window;
  bool session_left = false;  // the session still runs, for the caller's sake
  std::chrono::steady_clock::time_point since{};
};

// Hangs up on the programs of the session's panes: the whole session ends,
// unless this command runs inside it, when every pane but its own ends and
// the session stays for `kill_session` to end last. Failures ignored.
PaneHangUp hang_up_panes(std::string_view session, bool zellij);

// Waits for the hung-up programs and everything they started to end:
// SIGTERM for what still runs after a while, SIGKILL once `patience` is
// over, and a last bounded wait. The windows whose programs outlived it all.
std::vector<std::string> wait_for_panes(const PaneHangUp& hang_up, std::chrono::milliseconds patience);

// Ends the session and, within a few seconds, the programs of its panes;
// failures ignored.
void kill_session(std::string_view session, bool zellij);

}  // namespace squad
