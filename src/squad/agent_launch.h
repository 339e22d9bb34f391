// What an agent window runs: the squad's agent program and its command
// line, whether a program is installed, the opt-in to skip the agents'
// permission prompts, and the hook settings that relay an agent's events
// to the master supervisor.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "conductor/squad_routines.h"

namespace squad {

// A name with "/" must be an existing regular file; otherwise some PATH
// folder must hold a regular file of that name (the executable bit is not
// looked at, as the agent program's own launcher does not either).
bool command_exists(std::string_view name);

// The roster's `backend` ("claude" when absent), once its first word is
// installed; else the not-found error naming it.
base::Result<std::string> agent_backend(const std::filesystem::path& root);

// The line a window's shell runs: "claude --continue" (with the
// permission-skipping flag when CVN_AGENT_YOLO is set), "aider --yes", or
// the backend text unchanged.
std::string agent_command(std::string_view backend);

// The line that starts `agent`'s window: `agent_command` for a member that
// has run (in a window, or a turn of the dashboard), so it continues; for
// one that never ran (made with --no-launch, or by `squad add`), the
// backend started on its task, as a launch starts it.
std::string agent_start_line(const std::filesystem::path& root, std::string_view backend, const SwarmAgent& agent);

// With `yolo`: allows agents to skip their permission prompts by setting
// CVN_AGENT_YOLO=1. As root (`id -u`) the agent program refuses that flag
// unless IS_SANDBOX is set, so the user is asked first; only "y" or "Y"
// sets both.
void confirm_yolo(bool yolo);

// One hook entry running "<program> squad _hook --session S --agent A --kind K".
nlohmann::json hook_entry(std::string_view program, std::string_view session, std::string_view window,
                          std::string_view kind);

// Sets `hooks` of the worktree's `.claude/settings.local.json` to the
// squad's three events (replacing any former hooks, keeping every other
// key), through a temp sibling and under the `.conductor` lock of the
// worktree's main repository (the dashboard and the worktree set-up write
// the same file).
base::Status install_agent_hooks(const std::filesystem::path& worktree, std::string_view session,
                                 std::string_view window);

// The program path quoted for a POSIX shell.
std::string shell_quote(std::string_view text);

}  // namespace squad
