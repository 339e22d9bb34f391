/*
 * Works out the command line an agent window runs and writes the hook settings of its worktree.
 * `agent_backend` takes the backend text from the roster and accepts it when `command_exists`
 * finds its program; `agent_command` and `agent_start_line` turn such a text into a shell line.
 * `confirm_yolo` passes its answer on through the process environment, so it must run before
 * `agent_command` builds a line that should carry the flag. `install_agent_hooks` shares no state
 * with these.
 */
#include "squad/agent_launch.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/shell_word.h"
#include "base/text.h"
#include "conductor/agent_worktree.h"
#include "conductor/json_text.h"
#include "conductor/squad_routines.h"
#include "conductor/swarm_launch.h"
#include "squad/agent_runs.h"
#include "squad/root_user.h"
#include "squad/roster.h"
#include "workspace/current_exe_path.h"

namespace squad {

bool command_exists(std::string_view name) {
  std::error_code ec;
  if (name.empty()) return false;
  if (name.find('/') != std::string_view::npos) return std::filesystem::is_regular_file(std::string(name), ec);
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view folders(path);
  size_t start = 0;
  // `<=` lets the last folder be seen and still ends the loop. For "/bin:/usr/bin" (13 characters)
  // `end` is 4, then 13; `start` becomes 5, then 14, which is past the end.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string_view::npos) end = folders.size();
    auto folder = folders.substr(start, end - start);
    start = end + 1;
    // Joining an empty folder with the name would give a relative path and so search the current
    // folder.
    if (folder.empty()) continue;
    if (std::filesystem::is_regular_file(std::filesystem::path(folder) / std::string(name), ec)) return true;
  }
  return false;
}

base::Result<std::string> agent_backend(const std::filesystem::path& root) {
  std::string backend = swarm_backend(root).value_or("claude");
  auto words = base::split_white_space(backend);
  // Only the first word is looked up, but the whole text is returned: "aider --model x" is checked
  // as "aider" and keeps its arguments.
  std::string program = words.empty() ? std::string("claude") : std::string(words.front());
  if (command_exists(program)) return backend;
  return base::fail(
      "agent backend '{}' not found on PATH \u2014 agents would start and instantly die.\nInstall it first (claude: "
      "npm i -g @anthropic-ai/claude-code), or change \"backend\" in .conductor/swarm.json",
      backend);
}

std::string agent_command(std::string_view backend) {
  // The whole text is compared, so a backend with arguments of its own falls through to the last
  // return and gains no flags here.
  if (backend == "claude") {
    return std::getenv("CVN_AGENT_YOLO") != nullptr ? "claude --continue --dangerously-skip-permissions"
                                                    : "claude --continue";
  }
  if (backend == "aider") return "aider --yes";
  return std::string(backend);
}

std::string agent_start_line(const std::filesystem::path& root, std::string_view backend, const SwarmAgent& agent) {
  std::error_code ec;
  // Either sign of an earlier run is enough. A lookup that fails counts as no meta file, because
  // the `ec` overload returns false instead of throwing.
  if (agent.launched || std::filesystem::exists(agent_meta_path(root, agent.window), ec)) return agent_command(backend);
  return conductor::agent_command(backend, conductor::agent_prompt(agent.window, agent.title));
}

void confirm_yolo(bool yolo) {
  if (!yolo) return;
  if (!running_as_root()) {
    ::setenv("CVN_AGENT_YOLO", "1", 1);
    return;
  }
  const char* sandbox = std::getenv("IS_SANDBOX");
  if (sandbox != nullptr && *sandbox != '\0') {
    ::setenv("CVN_AGENT_YOLO", "1", 1);
    return;
  }
  base::eprint(
      "\u26a0 Running as root \u2014 Claude blocks --dangerously-skip-permissions for root.\n  Enable it anyway via "
      "IS_SANDBOX=1 (only safe inside a container/VM you trust)? [y/N] ");
  std::string answer;
  // End of input, as with a closed stdin, counts as an empty answer and so as a no.
  if (!std::getline(std::cin, answer)) answer.clear();
  auto trimmed = base::trim_white_space(answer);
  if (trimmed == "y" || trimmed == "Y") {
    ::setenv("IS_SANDBOX", "1", 1);
    ::setenv("CVN_AGENT_YOLO", "1", 1);
    base::print("\u2192 IS_SANDBOX=1 set; agents will auto-accept.\n");
    return;
  }
  base::print("\u2192 Keeping permissions on; agents will prompt normally.\n");
}

// `program` goes into the command as given, so the caller quotes it first. The result has the
// shape {"hooks":[{"type":"command","command":"..."}]}.
nlohmann::json hook_entry(std::string_view program, std::string_view session, std::string_view window,
                          std::string_view kind) {
  std::string command = std::string(program) + " squad _hook --session " + std::string(session) + " --agent " +
                        std::string(window) + " --kind " + std::string(kind);
  nlohmann::json hook = {{"type", "command"}, {"command", command}};
  return {{"hooks", nlohmann::json::array({hook})}};
}

std::string shell_quote(std::string_view text) { return base::shell_quoted(text); }

base::Status install_agent_hooks(const std::filesystem::path& worktree, std::string_view session,
                                 std::string_view window) {
  auto folder = worktree / ".claude";
  std::error_code ec;
  base::make_folders(folder, base::kPrivateFolderMode, ec);
  if (ec) return base::fail("cannot create {}: {}", folder.string(), ec.message());
  // Declared outside the block so that the lock lasts until the function returns: it must cover
  // both the read and the write, or a change made by another holder in between would be lost. A
  // worktree with no main repository found is written without it.
  std::optional<workspace::FileLock> lock;
  if (auto root = main_repo_root(worktree)) {
    auto held = lock_conductor_dir(*root);
    if (!held) return base::fail(held.error());
    lock.emplace(std::move(*held));
  }
  auto path = folder / "settings.local.json";
  nlohmann::json settings = nlohmann::json::object();
  // The worktree's own client settings: a link is followed only to a file
  // inside the worktree, for the read as for the write.
  const base::AtomicWriteOptions inside{.links_within = worktree};
  // With no text to read, the settings start as an empty object and the file gets the hooks alone.
  if (auto text = base::read_file_within(path, inside.links_within)) {
    auto parsed = base::parse_json_or_discarded(*text);
    // A settings value that is not an object cannot hold hooks: it is
    // replaced by one rather than failing the master's start.
    if (!parsed.is_discarded() && parsed.is_object()) settings = std::move(parsed);
  }
  // The hook command is a shell line, so a program path with a space in it would split into two
  // words unquoted.
  std::string program = shell_quote(hooks::current_exe_path());
  settings["hooks"] = {{"PreToolUse", nlohmann::json::array({hook_entry(program, session, window, "pretooluse")})},
                       {"Notification", nlohmann::json::array({hook_entry(program, session, window, "notification")})},
                       {"Stop", nlohmann::json::array({hook_entry(program, session, window, "stop")})}};
  auto written = base::write_file_atomically(path, conductor::pretty_json(settings), inside);
  if (!written) return base::fail("cannot write {}: {}", path.string(), written.error().one_line());
  return {};
}

}  // namespace squad
