// The squad routines the conductor's launch and supervisor need: the
// roster, agent selectors, the tmux runner and the one way text is typed
// into an agent's window, escape removal, an agent's supervision mode and
// the lock every read-modify-write of a `.conductor` file takes. The agent
// squad command sits above the conductor and reuses them.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/process.h"
#include "workspace/file_lock.h"

namespace squad {

struct SwarmAgent {
  std::string branch;
  std::string worktree;
  std::string title;
  std::string window;  // the slug of the title
  // The roster names the session its agent was started in: it has run, so
  // it is continued, where a member that never ran is started on its task.
  bool launched = false;
  friend bool operator==(const SwarmAgent&, const SwarmAgent&) = default;
};

struct Swarm {
  std::string session;
  std::vector<SwarmAgent> agents;
};

// `<root>/.conductor`, unchecked: for showing where the squad's files are.
// Reads and writes there go through squad_files.h.
std::filesystem::path conductor_dir(const std::filesystem::path& root);

// "conductor-" and the repository folder's name with every character other
// than an ASCII letter, digit or "-" replaced by "_" ("swarm" without one).
// A relative path names the folder it means from the working folder.
std::string session_name(const std::filesystem::path& root);

// The roster `<root>/.conductor/swarm.json`; a missing file is an empty
// squad, one that does not parse is moved to swarm.json.bak (with a warning
// on standard error) and gives an empty squad. Never fails.
Swarm load_swarm(const std::filesystem::path& root);

// The window names a selector designates, in selector order: "all" (any
// case), or comma-separated 1-based positions and window names.
base::Result<std::vector<std::string>> resolve_targets(const std::vector<SwarmAgent>& agents,
                                                      std::string_view selector);

// Runs tmux with `args` (output captured and dropped): the system error
// when it cannot start, "tmux {} failed" with the arguments joined by
// blanks when it exits non-zero.
base::Status tmux(const std::vector<std::string>& args);
// The same, returning what tmux printed.
base::Result<base::ProcessOutput> tmux_output(const std::vector<std::string>& args);

// Types `text` into the tmux target literally (`send-keys -l`, so "C-c" or
// "Enter" arrive as text, not as keys), then presses Enter.
base::Status send_text(std::string_view target, std::string_view text);

// The text without terminal escape sequences: each ESC is removed with
// everything after it up to and including the first ASCII letter.
std::string strip_ansi(std::string_view text);

enum class AgentMode { Master, Manual };
// The member's own "mode" in the roster (its "window", else the slug of its
// "title", equal to `window`): master for "master" (trimmed, any case), manual
// for any other text; nothing when the mode is missing or not a text, or the
// roster is unreadable.
std::optional<AgentMode> agent_mode(const std::filesystem::path& root, std::string_view window);

// Holds the advisory lock of `<root>/.conductor` (made when missing) for
// one read-modify-write of a file in it; the squad, its dashboard and the
// workflow tools take the same lock.
base::Result<workspace::FileLock> lock_conductor_dir(const std::filesystem::path& root);

}  // namespace squad
