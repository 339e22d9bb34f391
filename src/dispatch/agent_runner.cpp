#include "dispatch/agent_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <expected>

#include <fmt/format.h>

#include "base/os_error.h"
#include "base/output.h"
#include "base/text.h"
#include "cli/error_report.h"
#include "workspace/current_exe_path.h"

extern char** environ;

namespace main {
namespace {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) { return base::lossy_utf8(path.string()); }

bool exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

std::vector<std::string> runner_prefix(const std::string& agents_dir) {
  return {"run", "--project", agents_dir, "python", agents_dir + "/runner.py"};
}

struct ChildEnd {
  std::optional<int> exit_code;  // none when a signal ended it
};

// Starts `uv` with the terminal inherited and waits for it. While it runs
// this process ignores the terminal's interrupt and quit keys, which reach
// the child (it gets the default handling back), so the outcome is still
// reported when the user stops the agent.
std::expected<ChildEnd, std::string> run_uv(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"uv"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (auto& word : argv) pointers.push_back(word.data());
  pointers.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  pid_t pid = 0;
  int started = ::posix_spawnp(&pid, "uv", nullptr, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  std::expected<ChildEnd, std::string> end = std::unexpected(base::os_error_text(started));
  if (started == 0) {
    int status = 0;
    pid_t waited;
    do waited = ::waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited < 0)
      end = std::unexpected(base::os_error_text(errno));
    else
      end = ChildEnd{WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt};
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  return end;
}

// Said before a runner that does not exist is started, when the folder
// the command runs in has an `agents` folder the user may have meant.
void note_unused_local_agents(const std::string& agents_dir) {
  if (exists(agents_dir) || !exists("agents")) return;
  base::eprint("Note: ./agents is not used as the agent runner's folder (a project's own files are never run as "
               "it); set CVN_AGENTS_DIR=agents to use it.\n");
}

base::Status run_runner(const std::string& agents_dir, const std::vector<std::string>& arguments,
                        const char* exit_text) {
  note_unused_local_agents(agents_dir);
  auto end = run_uv(arguments);
  if (!end) {
    base::eprint("Failed to run agent. Is 'uv' installed?\n  Install: curl -LsSf https://astral.sh/uv/install.sh | sh\n"
                 "  Error: {}\n",
                 end.error());
    return std::unexpected(cli::already_reported());
  }
  if (end->exit_code == 0) return {};
  base::eprint("{}{}\n", exit_text, end->exit_code ? fmt::format("Some({})", *end->exit_code) : std::string("None"));
  return std::unexpected(cli::already_reported());
}

}  // namespace

std::string find_agents_dir() {
  // An explicit choice wins. The folder the command runs in is never
  // searched: a checked-out project's own `agents/runner.py` (and the
  // packages its pyproject names) would run as this program's runner.
  if (const char* chosen = std::getenv("CVN_AGENTS_DIR"); chosen != nullptr && *chosen != '\0')
    return base::lossy_utf8(chosen);
  if (auto exe = hooks::resolved_exe_path()) {
    std::string beside = path_text(exe->parent_path()) + "/../share/cvn/agents";
    if (exists(beside)) return beside;
  }
  const char* home = std::getenv("HOME");
  std::string in_home = base::lossy_utf8(home ? home : "") + "/.cvn-source/agents";
  return in_home;
}

std::vector<std::string> runner_arguments(const std::string& agents_dir, const cli::agent::Run& run) {
  std::vector<std::string> words = runner_prefix(agents_dir);
  if (run.preset == "list") {
    words.push_back("list");
    return words;
  }
  words.insert(words.end(), {"run", run.preset, "-p", path_text(run.path)});
  if (run.model) words.insert(words.end(), {"--model", *run.model});
  if (run.dry_run) words.push_back("--dry-run");
  if (run.output) words.insert(words.end(), {"-o", path_text(*run.output)});
  return words;
}

std::vector<std::string> runner_arguments(const std::string& agents_dir, const cli::agent::Prompt& prompt) {
  std::vector<std::string> words = runner_prefix(agents_dir);
  words.insert(words.end(), {"prompt", prompt.prompt, "-p", path_text(prompt.path)});
  if (prompt.model) words.insert(words.end(), {"--model", *prompt.model});
  if (prompt.dry_run) words.push_back("--dry-run");
  return words;
}

base::Status run_agent_preset(const cli::agent::Run& run) {
  const char* exit_text = run.preset == "list" ? "Agent runner exited with code: " : "Agent exited with code: ";
  const std::string agents_dir = find_agents_dir();
  return run_runner(agents_dir, runner_arguments(agents_dir, run), exit_text);
}

base::Status run_agent_prompt(const cli::agent::Prompt& prompt) {
  const std::string agents_dir = find_agents_dir();
  return run_runner(agents_dir, runner_arguments(agents_dir, prompt), "Agent exited with code: ");
}

}  // namespace main
