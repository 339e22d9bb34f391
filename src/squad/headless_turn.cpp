#include "squad/headless_turn.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/detached_spawn.h"
#include "base/os_error.h"
#include "base/text.h"
#include "conductor/squad_files.h"
#include "conductor/squad_routines.h"
#include "squad/agent_runs.h"
#include "squad/budget.h"
#include "squad/roster.h"
#include "squad/root_user.h"
#include "workspace/file_lock.h"
#include "workspace/process_signals.h"

extern char** environ;

namespace squad {
namespace {

std::int64_t now_seconds() {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

// The program of a turn: Claude Code in print mode, the only agent program
// that speaks the turn's arguments and stream-json. CLAUDE_BIN names it;
// else the squad's own backend when that is Claude Code (a path to it
// included), else "claude". A squad made for another agent (`--agent
// aider`) gets no turn: running Claude Code in its member's worktree would
// be another agent than the one the user chose.
base::Result<std::string> agent_program(const std::filesystem::path& root, std::string_view window) {
  const std::string backend = swarm_backend(root).value_or("claude");
  const auto words = base::split_white_space(backend);
  const std::string program = words.empty() ? std::string("claude") : std::string(words.front());
  if (std::filesystem::path(program).filename() != "claude")
    return base::fail(
        "agent @{} runs '{}': the dashboard's turns run Claude Code in print mode, which that program does not "
        "speak; talk to it in its window (cvn squad resume), or make the squad with --agent claude",
        window, backend);
  const char* value = std::getenv("CLAUDE_BIN");
  if (value != nullptr && !base::trim_white_space(value).empty()) return std::string(value);
  return program;
}

// The environment the agent program gets: ours, with its window and, when
// asked for, the sandbox flag.
std::vector<std::string> agent_environment(std::string_view window, bool set_sandbox) {
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view item(*entry);
    if (item.starts_with("CVN_SQUAD_WINDOW=")) continue;
    if (set_sandbox && item.starts_with("IS_SANDBOX=")) continue;
    env.emplace_back(item);
  }
  env.push_back("CVN_SQUAD_WINDOW=" + std::string(window));
  if (set_sandbox) env.emplace_back("IS_SANDBOX=1");
  return env;
}

// Claude Code refuses to skip permissions as root unless IS_SANDBOX says the
// machine is a throw-away one. That is the user's call (the root question
// of `--yolo`), never ours: as root the flag goes only as the user set it.
bool add_sandbox_flag(bool bypass) {
  if (!bypass) return false;
  return !running_as_root();
}

base::Result<pid_t> spawn_agent(const std::vector<std::string>& argv, const std::filesystem::path& worktree,
                                int out_fd, int err_fd, std::vector<std::string> env) {
  // Its own session and process group, so a stop reaches its tools too.
  auto pid = base::spawn_detached(argv, worktree, out_fd, err_fd, std::move(env));
  if (!pid) return base::fail(base::os_error_text(pid.error()));
  return *pid;
}

int wait_for_exit(pid_t pid) {
  int status = 0;
  pid_t rc;
  while ((rc = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (rc < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The bytes the agent's log gained since `offset`: this turn's output alone.
std::string read_from(const std::filesystem::path& root, std::string_view window, std::uintmax_t offset) {
  std::string text;
  auto opened = open_conductor_file(root, agent_rel(window, ".log"), O_RDONLY);
  if (!opened) return text;
  const int fd = *opened;
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0) {
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
      if (got > 0) text.append(buffer, static_cast<size_t>(got));
    }
  }
  ::close(fd);
  return text;
}

std::optional<std::string> resume_session(const std::filesystem::path& root, std::string_view window) {
  auto meta = read_conductor_json(root, agent_rel(window, ".meta.json"));
  if (!meta || !meta->is_object()) return std::nullopt;
  auto it = meta->find("session_id");
  if (it == meta->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

struct RosterEntry {
  std::string worktree;
  std::string title;
};

base::Result<RosterEntry> find_agent(const std::filesystem::path& root, std::string_view window) {
  auto roster = read_conductor_json(root, "swarm.json");
  if (!roster) return base::fail("no swarm.json");
  if (roster->is_object()) {
    auto agents = roster->find("agents");
    if (agents != roster->end() && agents->is_array()) {
      for (const auto& entry : *agents) {
        if (!entry.is_object()) continue;
        auto name = entry.find("window");
        if (name == entry.end() || !name->is_string() || *name != window) continue;
        auto worktree = entry.find("worktree");
        if (worktree == entry.end() || !worktree->is_string()) return base::fail("agent has no worktree");
        auto title = entry.find("title");
        return RosterEntry{worktree->get<std::string>(),
                           title != entry.end() && title->is_string() ? title->get<std::string>() : std::string()};
      }
    }
  }
  return base::fail("agent @{} not found", window);
}

void write_meta(const HeadlessTurn& turn, const std::optional<ResultEvent>& result) {
  double cost = result ? result->total_cost_usd : 0;
  nlohmann::json meta = nlohmann::json::object();
  meta["cost_usd"] = std::isfinite(cost) ? nlohmann::json(cost) : nlohmann::json(nullptr);
  meta["duration_ms"] = result ? result->duration_ms : 0;
  meta["last_run_at"] = turn.started_at;
  meta["session_id"] = result && result->session_id ? nlohmann::json(*result->session_id) : nlohmann::json(nullptr);
  (void)write_conductor_file(turn.root, agent_rel(turn.window, ".meta.json"), meta.dump());
}

// Settles a turn whose status still names a program that is gone; the
// caller holds the agent's turn lock. Its owner, when it still waits, finds
// the status changed and leaves the turn be, so the spend counts once.
void settle_unseen_turn(const std::filesystem::path& root, std::string_view window) {
  const std::string status = read_agent_status(root, window);
  if (!status.starts_with("running:")) return;
  auto pid = workspace::parse_pid(std::string_view(status).substr(8));
  if (!pid || running_agent_pid(root, window)) return;
  // Without where its log began (a record of an older cvn) the turn's
  // output cannot be told from earlier turns': it stays "ended".
  auto start = recorded_turn_start(root, window, *pid);
  if (!start) return;
  const std::string output = read_from(root, window, start->log_offset);
  auto result = find_result_event(output);
  if (!result) {
    // An earlier turn's session stays in the meta record for the next one.
    write_agent_status(root, window, "failed:ended unseen (no result in its log)");
    return;
  }
  add_spend(root, result->total_cost_usd);
  write_meta(HeadlessTurn{*pid, start->log_offset, root, std::string(window), start->started_at}, result);
  auto failure = agent_failure(window, 0, output);
  write_agent_status(root, window,
                     failure && failure->model_error ? "failed:ended unseen (the model returned an error)"
                                                     : "done:ended unseen");
}

}  // namespace

std::string settled_agent_status(const std::filesystem::path& root, std::string_view window) {
  if (read_agent_status(root, window).starts_with("running:") && !running_agent_pid(root, window)) {
    if (auto turn_lock = workspace::FileLock::acquire_owned(root, kConductorFolderName, agent_rel(window, ".lock")))
      settle_unseen_turn(root, window);
  }
  return current_agent_status(root, window);
}

std::string headless_prompt(std::string_view window, std::string_view title, std::string_view message) {
  if (!base::trim_white_space(message).empty()) {
    return fmt::format(
        "You are agent @{} in a Corvane squad (your worktree is this folder). A teammate says:\n\n{}\n\nRespond and "
        "act on it. Call squad_say(to='human', text='...') to post your reply to the group chat. Use the cvn code_* "
        "MCP tools, not raw file reads. You keep your prior session across runs (resumed automatically) \u2014 "
        "continue from where you left off; recall earlier context with code_memory if needed.",
        window, message);
  }
  return fmt::format(
      "You are agent @{} in a Corvane squad working in this worktree.\n\nTask: {}\n\nWork the task. Post progress, "
      "results, or questions to the group with squad_say(to='human', text='...'). Use the cvn code_* MCP tools, not "
      "raw file reads.",
      window, title);
}

base::Status run_agent_headless(const std::filesystem::path& root, std::string_view window, std::string_view message) {
  if (!usable_window_name(window)) return base::fail("agent @{} not found", window);
  // One start at a time per agent, from the running check to the new
  // "running:" status, so two starts cannot both pass the check.
  auto turn_lock = workspace::FileLock::acquire_owned(root, kConductorFolderName, agent_rel(window, ".lock"));
  if (!turn_lock) return base::fail(turn_lock.error());
  // A turn that ended unseen is settled first: this one resumes its
  // session, and the budget below counts its spend.
  settle_unseen_turn(root, window);
  if (auto running = running_agent_pid(root, window)) {
    return base::fail("agent @{} is already running (pid {})", window, *running);
  }
  // A stopped turn that has not exited yet still works in the worktree.
  if (auto lingering = lingering_turn_pid(root, window)) {
    return base::fail("agent @{} is still stopping (pid {}) \u2014 try again in a few seconds", window, *lingering);
  }
  if (auto refusal = headless_turn_refusal(root)) {
    write_agent_status(root, window, refusal->status);
    return base::fail(refusal->error);
  }
  auto entry = find_agent(root, window);
  if (!entry) return base::fail(entry.error());
  std::filesystem::path worktree = entry->worktree;
  std::error_code ec;
  if (!std::filesystem::is_directory(worktree, ec)) {
    return base::fail("agent @{} has no worktree at {}", window, worktree.string());
  }
  auto program = agent_program(root, window);
  if (!program) return base::fail(program.error());
  std::string prompt = headless_prompt(window, entry->title, message);
  record_run_start(root);

  // The agent program writes here, 0600 like the squad's other files.
  auto opened_log = open_conductor_file(root, agent_rel(window, ".log"), O_WRONLY | O_APPEND | O_CREAT);
  if (!opened_log) return base::fail(opened_log.error());
  int out_fd = *opened_log;
  int err_fd = ::fcntl(out_fd, F_DUPFD_CLOEXEC, 3);
  if (err_fd < 0) {
    int saved = errno;
    ::close(out_fd);
    return base::fail(base::os_error_text(saved));
  }
  off_t log_offset = ::lseek(out_fd, 0, SEEK_END);

  bool bypass = read_run_mode(root) != "safe";
  std::vector<std::string> argv = {*program,          "-p",           prompt,
                                   "--permission-mode", bypass ? "bypassPermissions" : "plan",
                                   "--output-format",   "stream-json",  "--verbose"};
  if (auto session = resume_session(root, window)) {
    argv.push_back("--resume");
    argv.push_back(*session);
  }
  auto pid = spawn_agent(argv, worktree, out_fd, err_fd, agent_environment(window, add_sandbox_flag(bypass)));
  ::close(out_fd);
  ::close(err_fd);
  if (!pid) {
    write_agent_status(root, window, fmt::format("failed:claude not found ({})", pid.error().message()));
    return base::fail("failed to launch claude ({}); install Claude Code or set CLAUDE_BIN", pid.error().message());
  }
  HeadlessTurn turn{*pid, log_offset < 0 ? 0 : static_cast<std::uintmax_t>(log_offset), root,
                    std::string(window), now_seconds()};
  record_turn_process(root, window, *pid, turn.log_offset, turn.started_at);
  write_agent_status(root, window, fmt::format("running:{}", *pid));

  try {
    std::thread([turn] { complete_headless_turn(turn); }).detach();
  } catch (const std::system_error& error) {
    // Nobody would wait for the program or record its end: end it now.
    ::kill(-*pid, SIGKILL);
    (void)wait_for_exit(*pid);
    write_agent_status(root, window, "failed:exit -1");
    return base::fail("cannot wait for agent @{}: {}", window, error.what());
  }
  return {};
}

void complete_headless_turn(const HeadlessTurn& turn) {
  int code = wait_for_exit(turn.pid);
  std::string output = read_from(turn.root, turn.window, turn.log_offset);
  auto result = find_result_event(output);
  auto turn_lock = workspace::FileLock::acquire_owned(turn.root, kConductorFolderName, agent_rel(turn.window, ".lock"));
  const std::string status = read_agent_status(turn.root, turn.window);
  // A stopped turn ended because it was told to: its status stays, and the
  // signal that ended it is no failure to report.
  const bool stopped = status == "done:stopped";
  // Otherwise the turn is this one's only while its status still names its
  // program: a look that found the program gone first has settled it
  // (spend included), and a later turn may own the status already.
  if (!stopped && status != fmt::format("running:{}", turn.pid)) return;
  if (result) add_spend(turn.root, result->total_cost_usd);
  write_meta(turn, result);
  if (stopped) return;
  report_agent_failure(turn.window, code, output);
  write_agent_status(turn.root, turn.window, code == 0 ? "done:0" : fmt::format("failed:exit {}", code));
}

}  // namespace squad
