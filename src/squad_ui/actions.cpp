// The dashboard's actions on the squad: focus, run, stop, add (with a
// repository created first when the project has none) and group switches;
// see squad_app.h.
#include "squad_ui/squad_app.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "base/os_error.h"
#include "base/panic.h"
#include "base/text.h"
#include "plan/worktrees.h"
#include "squad/roster.h"
#include "squad_ui/git_run.h"
#include "squad_ui/squad_ops.h"
#include "squad_ui/tool_names.h"

// posix_spawn takes the environment as an argument; passing this pointer gives the child the
// dashboard's own variables.
extern char** environ;

namespace squad_tui {
namespace {

// The identity of the first commit of a repository made from the dashboard.
constexpr const char* kSquadEmail = "squad@corvane.invalid";

// An add that takes longer than this is stuck (on a lock or a prompt no one
// can answer); it is killed and reported.
constexpr auto kAddTimeout = std::chrono::minutes(10);

// `/work/shop` gives `shop`. `/`, a path ending in a slash and `..` give nothing, so callers need
// a fallback of their own.
std::optional<std::string> plain_last_component(const std::filesystem::path& path) {
  auto name = path.filename().string();
  if (name.empty() || name == "." || name == ".." || !base::is_valid_utf8(name)) return std::nullopt;
  return name;
}

// Expects a status filled in by waitpid. Death by signal 9 reads `signal: 9 (SIGKILL)`, an exit
// with 2 reads `exit status: 2`; a signal without an abbreviation is worded as UNKNOWN, since
// sigabbrev_np returns null for it.
std::string exit_wording(int status) {
  if (WIFSIGNALED(status)) {
    int signal_number = WTERMSIG(status);
    const char* abbreviation = ::sigabbrev_np(signal_number);
    return fmt::format("signal: {} (SIG{})", signal_number, abbreviation ? abbreviation : "UNKNOWN");
  }
  return fmt::format("exit status: {}", WEXITSTATUS(status));
}

// Reads the child's standard error to its end, waits for it and sends the
// outcome of a failed add; a successful one sends nothing.
void watch_add_child(pid_t pid, int stderr_fd, NoticeChannel::Sender notices) {
  auto deadline = std::chrono::steady_clock::now() + kAddTimeout;
  std::string errors;
  bool timed_out = false;
  char buffer[4096];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd entry{stderr_fd, POLLIN, 0};
    // Each wait lasts a second at most, which also keeps the value within an int. When it runs
    // out, the loop starts over and looks at the deadline again.
    int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    ssize_t got = ::read(stderr_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero means end of file: no process holds the write end any longer. The child may still be
    // running at that point, so its exit is awaited separately below.
    if (got <= 0) break;
    errors.append(buffer, static_cast<size_t>(got));
  }
  ::close(stderr_fd);
  int status = 0;
  pid_t waited = 0;
  while (true) {
    waited = ::waitpid(pid, &status, timed_out ? 0 : WNOHANG);
    if (waited < 0 && errno == EINTR) continue;
    if (waited != 0) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      timed_out = true;
      ::kill(pid, SIGKILL);
      continue;
    }
    // Here the child has closed its standard error but has not exited; the pause keeps the polling
    // from using a whole core.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (timed_out) {
    if (waited == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    notices.send(fmt::format("add failed: cvn squad add timed out after {} minutes",
                             std::chrono::duration_cast<std::chrono::minutes>(kAddTimeout).count()));
    return;
  }
  if (waited < 0) {
    notices.send("add failed: " + base::os_error_text(errno));
    return;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  // The first line with text in it becomes the notice, and the rest is dropped. A child that
  // failed without a word is described by its exit status instead.
  for (auto line : base::split_lines(errors)) {
    auto trimmed = base::trim_white_space(line);
    if (!trimmed.empty()) {
      notices.send("add failed: " + std::string(trimmed));
      return;
    }
  }
  notices.send("add failed: cvn squad add exited with " + exit_wording(status));
}

}  // namespace

void SquadApp::focus_prev() {
  if (agents.empty()) return;
  scroll = 0;
  // Adding the size before subtracting keeps the unsigned index from wrapping: with 3 agents,
  // focus 0 becomes (0 + 3 - 1) % 3 = 2.
  focus = (focus + agents.size() - 1) % agents.size();
  load_focused();
}

void SquadApp::run_focused() {
  if (!has_focus()) return;
  const std::string window = agents[focus].window;
  auto started = squad_ops().run_agent_headless(root, window, std::nullopt);
  toast = started ? "running @" + window + "…" : "run failed: " + started.error().one_line();
  refresh();
}

void SquadApp::stop_focused() {
  if (!has_focus()) return;
  const std::string window = agents[focus].window;
  // "stopped" only when a process was signalled: a stale status names no
  // turn of ours (or none at all).
  toast = squad_ops().stop_agent(root, window) ? "stopped @" + window
                                                : "@" + window + " has no running turn \u2014 nothing stopped";
  refresh();
}

void SquadApp::submit_new_agent() {
  std::string task(base::trim_white_space(input));
  input.clear();
  mode = InputMode::Normal;
  auto version = git_run(root, {"--version"});
  if (!version.ok()) {
    toast = "git is not installed - install it to run agents";
    return;
  }
  // The output is tested as well as the exit code, because git succeeds and prints `false` when
  // run inside a `.git` directory.
  auto inside = git_run(root, {"rev-parse", "--is-inside-work-tree"});
  if (inside.ok() && inside.out.starts_with("true")) {
    spawn_add_agent(task);
    return;
  }
  // The task is parked here while the input line is used again to ask for a branch name;
  // init_repo_and_add takes it up and clears it whether or not the repository could be made.
  pending_task = task;
  auto name = plain_last_component(root);
  std::string suggested = name ? slug(*name) : std::string();
  input = suggested.empty() ? std::string("main") : suggested;
  mode = InputMode::NewRepo;
}

void SquadApp::init_repo_and_add() {
  std::string name(base::trim_white_space(input));
  input.clear();
  mode = InputMode::Normal;
  auto created = plan::run_git_in(root, {"init", "-q"});
  // The commit is tried only after a successful init, so `created` holds the first failure.
  // `--allow-empty` lets it succeed with nothing staged, which leaves files already in the folder
  // untracked.
  if (created)
    created = plan::run_git_in(root, {"-c", std::string("user.email=") + kSquadEmail, "-c", "user.name=Corvane Squad",
                                      "commit", "--allow-empty", "-q", "-m", "initial commit"});
  if (!created) {
    toast = "couldn't create repo: " + created.error().message();
    pending_task.reset();
    return;
  }
  // A name that slugs to nothing keeps the branch git chose at init. The result of the rename is
  // not looked at: the add goes ahead either way.
  std::string branch_name = slug(name);
  if (!branch_name.empty()) [[maybe_unused]] auto renamed = plan::run_git_in(root, {"branch", "-M", branch_name});
  toast = "initialized a git repo - adding agent...";
  refresh();
  std::string task = pending_task.value_or("");
  pending_task.reset();
  spawn_add_agent(task);
}

void SquadApp::spawn_add_agent(const std::string& task) {
  auto exe = squad_ops().own_program();
  std::string program = exe ? exe->string() : std::string("cvn");
  std::vector<std::string> args = {program, "squad", "add"};
  if (!task.empty()) args.push_back(task);

  int pipe_fds[2];
  // O_CLOEXEC keeps both ends from leaking into spawned programs; the copy that dup2 puts on the
  // child's standard error does not carry the flag and stays open there.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    toast = "add failed: " + base::os_error_text(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  ::posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, so `args` must not change until the spawn has
  // returned.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // A known path is spawned directly. The fallback `cvn` has no slash in it, so posix_spawnp looks
  // it up in PATH.
  int failed = exe ? ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                   : ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  // posix_spawn returns the error number instead of setting errno. The parent's write end is
  // closed by now in either case; left open, it would keep the watcher from seeing end of file.
  if (failed != 0) {
    ::close(pipe_fds[0]);
    toast = "add failed: " + base::os_error_text(failed);
    return;
  }
  try {
    // The thread takes over the read end and the pid: it closes the one and reaps the other. It
    // reports through a sender and gets no pointer to the app, whose fields it must not touch.
    std::thread(watch_add_child, pid, pipe_fds[0], notices.sender()).detach();
  } catch (...) {
    base::panic("failed to spawn thread");
  }
  toast = task.empty() ? std::string("adding an agent - master will pick its task...")
                       : "adding agent: " + task + "...";
}

void SquadApp::open_groups() {
  std::vector<std::filesystem::path> found{root};
  auto parent = root.parent_path();
  std::error_code ec;
  if (!parent.empty() && parent != root) {
    std::vector<std::filesystem::path> siblings;
    // With the error_code overloads a parent that cannot be read ends the scan instead of
    // throwing, and the siblings found so far are still listed.
    for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
      const auto& path = it->path();
      if (path == root) continue;
      if (squad::has_squad(path)) siblings.push_back(path);
    }
    // Only the siblings are sorted, so the current root stays at index 0, where the selection
    // starts.
    std::sort(siblings.begin(), siblings.end());
    found.insert(found.end(), siblings.begin(), siblings.end());
  }
  groups = std::move(found);
  group_sel = 0;
  mode = InputMode::GroupPicker;
}

void SquadApp::switch_group() {
  if (group_sel >= groups.size() || groups[group_sel] == root) {
    mode = InputMode::Normal;
    return;
  }
  root = groups[group_sel];
  // Focus and scroll belong to the old group's agents; kept, they could point past the end of the
  // new list.
  focus = 0;
  scroll = 0;
  view = ViewMode::Transcript;
  refresh();
  toast = "switched to group: " + plain_last_component(root).value_or("group");
  needs_clear = true;
  mode = InputMode::Normal;
}

}  // namespace squad_tui
