// Agent dispatch and the dispatch waiter; see dispatch.h.
#include "plan/dispatch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/detached_spawn.h"
#include "base/json_text.h"
#include "base/process.h"
#include "base/state_files.h"
#include "base/text.h"
#include "plan/plan_files.h"
#include "plan/plan_store.h"
#include "plan/reconcile.h"
#include "plan/worktrees.h"
#include "workspace/current_exe_path.h"

extern char** environ;

namespace plan {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// The environment of this process without the waiter's job, so the agent
// (and anything it starts) never turns into a waiter itself.
std::vector<std::string> child_environment(const std::optional<std::string>& job) {
  std::vector<std::string> env;
  const std::string prefix = std::string(kDispatchWaiterEnv) + "=";
  for (char** entry = environ; entry && *entry; ++entry)
    if (!std::string_view(*entry).starts_with(prefix)) env.emplace_back(*entry);
  if (job) env.push_back(prefix + *job);
  return env;
}

// Starts `argv` in `cwd` with standard input from /dev/null, standard
// output and error to `log_fd` (or `out_fd` for output when given), a new
// session, and every other descriptor closed.
base::Result<pid_t> spawn(std::vector<std::string> argv, const fs::path& cwd, int log_fd, int out_fd,
                          std::vector<std::string> env, bool own_session = true) {
  auto pid = base::spawn_detached(argv, cwd, out_fd >= 0 ? out_fd : log_fd, log_fd, std::move(env), own_session);
  if (!pid) return base::fail("{}", errno_text(pid.error()));
  return *pid;
}

// "0".."255" for an exit, "-1" for a signal or a failed wait.
std::string exit_text(int wait_rc, int status) {
  if (wait_rc < 0 || !WIFEXITED(status)) return "-1";
  return std::to_string(WEXITSTATUS(status));
}

// "90 s", "2 min", "3 h": the limit in the unit it was most likely set in.
std::string limit_text(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  if (limit.count() % 1000 != 0) return fmt::format("{:g} s", static_cast<double>(limit.count()) / 1000.0);
  if (seconds % 60 != 0 || seconds < 60) return fmt::format("{} s", seconds);
  if (seconds % 3600 != 0) return fmt::format("{} min", seconds / 60);
  return fmt::format("{} h", seconds / 3600);
}

// A line of cvn's own at the end of the agent's log, so the log read later
// tells why the run ended. Best effort: the log is the agent's record.
void append_log_line(const fs::path& log_path, const std::string& line) {
  const int fd = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  const std::string text = "\n" + line + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

void settle(const fs::path& root, const std::string& plan_id, const std::string& sub_plan, const std::string& code) {
  const auto change = [&](Plan& plan) -> base::Status {
    SubPlan* sub = plan.find_sub_plan(sub_plan);
    if (sub == nullptr) return base::fail("sub-plan gone");
    sub->status = code == "0" ? SubPlanStatus::Completed : SubPlanStatus::Failed;
    sub->dispatch_pid.reset();
    const std::uint64_t now = now_millis();
    if (!sub->completed_at_ms) sub->completed_at_ms = now;
    sub->updated_at = now;
    return {};
  };
  // A plan archived while its agent ran is settled where it now is.
  auto active = modify_plan(root, plan_id, change);
  if (active && !*active) (void)modify_archived_plan(root, plan_id, change);
}

}  // namespace

std::string agent_program() {
  if (const char* configured = std::getenv("CLAUDE_BIN"); configured && !base::trim(configured).empty())
    return configured;
  std::error_code ec;
  for (const char* fixed : {"/root/.local/bin/claude", "/usr/local/bin/claude"})
    if (fs::exists(fixed, ec)) return fixed;
  return "claude";
}

base::Result<DispatchOutcome> dispatch_sub_plan_agent(const fs::path& root_in, const std::string& plan_id,
                                                      const std::string& sub_plan, const std::string& prompt,
                                                      bool wait, const std::vector<std::string>& agent_args,
                                                      const DispatchOptions& options) {
  const fs::path root = normalise_root(root_in);
  // Held until the sub-plan is saved as Dispatched (detached) or the
  // checks are done (waiting).
  auto lock = lock_plans(root);
  if (!lock) return std::unexpected(lock.error());
  auto loaded = load_plan(root, plan_id);
  if (!loaded) return base::fail("plan not found: {}", loaded.error().message());
  if (!loaded->has_value()) return base::fail("plan '{}' not found", plan_id);
  const SubPlan* sub = (*loaded)->find_sub_plan(sub_plan);
  if (sub == nullptr) return base::fail("sub_plan '{}' not found in plan '{}'", sub_plan, plan_id);
  // The name becomes the log's file name.
  if (auto ok = validate_sub_plan_name(sub_plan); !ok) return std::unexpected(ok.error());
  // One agent per worktree. A second one would edit beside the first, and
  // its waiter would wait for the first waiter's hold on the shared log while
  // this dispatch waits for it under the plans lock, which the first waiter
  // needs to record its result: every plan tool would hang.
  if (sub->status == SubPlanStatus::Dispatched && sub->dispatch_pid &&
      !dispatch_stranded(*sub->dispatch_pid, sub->dispatch_log))
    return base::fail(
        "sub_plan '{}' already has an agent running (pid {}): wait for it with code_plan_wait, or stop it, before "
        "dispatching again",
        sub_plan, *sub->dispatch_pid);
  // The recorded worktree (it may live under a custom worktree root), else
  // the default place.
  const fs::path worktree = sub->worktree_path ? fs::path(*sub->worktree_path) : worktree_path_for(root, sub_plan, std::nullopt);
  std::error_code ec;
  if (!fs::is_directory(worktree, ec))
    return base::fail("worktree does not exist at {} \u2014 run code_plan first", worktree.string());
  const fs::path log_rel = fs::path("dispatch-logs") / plan_id;
  auto log_dir = base::make_state_folder(root, log_rel);
  if (!log_dir) return base::fail("cannot create log dir: {}", log_dir.error().one_line());
  const fs::path log_path = *log_dir / (sub_plan + ".log");
  // An earlier dispatch's code must not settle this one.
  fs::remove(exit_file_for(log_path), ec);
  auto opened_log = base::open_state_file(root, log_rel / (sub_plan + ".log"), O_WRONLY | O_CREAT | O_TRUNC);
  if (!opened_log) return base::fail("cannot open log file: {}", opened_log.error().one_line());
  int log_fd = *opened_log;

  std::vector<std::string> argv{agent_program(), "--permission-mode", "bypassPermissions", "-p", "--output-format",
                                "json"};
  argv.insert(argv.end(), agent_args.begin(), agent_args.end());
  // The prompt follows "-p" (a switch of the agent program, the prompt its
  // operand); one that begins with "-", a Markdown list say, would be read
  // as options there, so it goes last, behind "--".
  if (prompt.starts_with('-')) {
    argv.push_back("--");
    argv.push_back(prompt);
  } else {
    argv.insert(argv.begin() + 4, prompt);
  }
  DispatchOutcome outcome{sub_plan, worktree, log_path, std::nullopt, std::nullopt, std::nullopt};

  const std::string waiter = options.waiter_program.empty() ? hooks::current_exe_path() : options.waiter_program;
  if (wait) {
    // The agent runs under a waiter of its own that writes its exit code
    // beside the log, as a detached run's does: when this process is gone
    // before the agent ends (the client closed, the server killed), the
    // sub-plan is settled by what the agent did, not marked Failed for want
    // of a code. The waiter is this call's child and shares the agent's
    // process group, so the wait and the stop below reach both.
    const nlohmann::json job{{"foreground", true},
                             {"root", root.string()},
                             {"worktree", worktree.string()},
                             {"log", log_path.string()},
                             {"argv", argv}};
    // A missing agent program is this call's error, as it was when the
    // agent was started from here, not an exit code of the waiter's.
    const std::string& program = argv.front();
    if ((program.starts_with('/') || program.find('/') == std::string::npos) && !base::program_path(program)) {
      ::close(log_fd);
      return base::fail("failed to run claude: {}", errno_text(ENOENT));
    }
    auto pid = spawn({waiter}, worktree, log_fd, -1, child_environment(job.dump()));
    ::close(log_fd);
    if (!pid) return base::fail("failed to run claude: {}", pid.error().message());
    // While it runs the agent is on record as the sub-plan's, as a detached
    // one is: a second dispatch is refused instead of starting another agent
    // in the same worktree (and emptying this one's log), a delete keeps the
    // worktree, and the status shows it. The held log tells the others that
    // its end is being waited for. Afterwards the sub-plan is as it was.
    const int held = hold_dispatch_log(log_path);
    SubPlan* running = (*loaded)->find_sub_plan(sub_plan);
    const SubPlan before = *running;
    running->status = SubPlanStatus::Dispatched;
    running->dispatch_pid = static_cast<std::uint32_t>(*pid);
    running->dispatch_log = base::lossy_utf8(log_path.string());
    running->dispatched_at_ms = now_millis();
    running->updated_at = *running->dispatched_at_ms;
    const bool recorded = save_plan(root, **loaded).has_value();
    lock = std::unexpected(base::Error("released"));  // the agent may take hours
    const auto started = std::chrono::steady_clock::now();
    const auto limit = std::max(options.wait_limit, std::chrono::milliseconds(1));
    int wait_error = 0;
    std::optional<int> status = base::wait_child_until(*pid, started + limit, wait_error);
    const bool timed_out = !status && wait_error == 0;
    if (timed_out) {
      (void)base::stop_child_group(*pid, kStoppedAgentGrace);
      append_log_line(log_path, fmt::format("cvn: the agent did not finish within the dispatch time limit of {} and "
                                            "was stopped",
                                            limit_text(limit)));
    }
    const bool succeeded = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    std::optional<SubPlanStatus> after;
    if (timed_out) after = SubPlanStatus::Failed;
    else if (succeeded && before.status == SubPlanStatus::Failed) after = SubPlanStatus::InProgress;
    bool after_saved = false;
    if (recorded)
      (void)modify_plan(root, plan_id, [&](Plan& plan) -> base::Status {
        // Only while the record is still this agent's.
        SubPlan* sub_now = plan.find_sub_plan(sub_plan);
        if (sub_now == nullptr || sub_now->dispatch_pid != static_cast<std::uint32_t>(*pid))
          return base::fail("the sub-plan changed hands");
        const std::uint64_t now = now_millis();
        sub_now->updated_at = now;
        if (timed_out) {
          // The stopped run is the one on record: its log tells why.
          sub_now->status = SubPlanStatus::Failed;
          sub_now->dispatch_pid.reset();
          if (!sub_now->completed_at_ms) sub_now->completed_at_ms = now;
          after_saved = true;
          return {};
        }
        sub_now->status = after.value_or(before.status);
        sub_now->dispatch_pid = before.dispatch_pid;
        sub_now->dispatch_log = before.dispatch_log;
        sub_now->dispatched_at_ms = before.dispatched_at_ms;
        after_saved = after.has_value();
        return {};
      });
    // Settled here: the code the waiter left is this run's, read already.
    if (recorded) fs::remove(exit_file_for(log_path), ec);
    if (held >= 0) ::close(held);
    if (timed_out)
      return base::fail(
          "the agent in sub_plan '{}' did not finish within the dispatch time limit of {} and was stopped (pid {}); "
          "the sub-plan {}. Its log is {}. Give a longer 'timeout_secs', or dispatch without 'wait' and follow it "
          "with code_plan_wait",
          sub_plan, limit_text(limit), *pid, after_saved ? "is marked Failed" : "could not be marked Failed",
          log_path.string());
    if (!status) return base::fail("failed to wait for claude: {}", errno_text(wait_error));
    if (auto text = base::read_file(log_path)) outcome.output = base::lossy_utf8(*text);
    if (WIFEXITED(*status)) outcome.exit_code = WEXITSTATUS(*status);
    if (WIFSIGNALED(*status)) outcome.end_signal = WTERMSIG(*status);
    if (after && after_saved)
      outcome.status_change =
          fmt::format("{} \u2192 {}", display_name(before.status), display_name(*after));
    return outcome;
  }

  nlohmann::json job{{"root", root.string()},         {"plan_id", plan_id}, {"sub_plan", sub_plan},
                     {"worktree", worktree.string()}, {"log", log_path.string()}, {"argv", argv}};
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    ::close(log_fd);
    return base::fail("failed to spawn claude: {}", errno_text(errno));
  }
  auto first = spawn({waiter}, worktree, log_fd, pipe_fds[1], child_environment(job.dump()));
  ::close(pipe_fds[1]);
  ::close(log_fd);
  if (!first) {
    ::close(pipe_fds[0]);
    return base::fail("failed to spawn claude: {}", first.error().message());
  }
  std::string reply;
  char buffer[64];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int first_status = 0;
  while (::waitpid(*first, &first_status, 0) < 0 && errno == EINTR) {
  }
  std::string_view line = base::trim(reply);
  if (!line.starts_with("pid ")) {
    std::string reason(line.starts_with("error ") ? line.substr(6) : "the waiter did not start");
    return base::fail("failed to spawn claude: {}", reason);
  }
  std::uint32_t agent_pid = static_cast<std::uint32_t>(std::strtoul(std::string(line.substr(4)).c_str(), nullptr, 10));
  outcome.pid = agent_pid;
  auto again = load_plan(root, plan_id);
  if (again && again->has_value()) {
    if (SubPlan* current = (*again)->find_sub_plan(sub_plan)) {
      current->status = SubPlanStatus::Dispatched;
      current->dispatch_pid = agent_pid;
      current->dispatch_log = base::lossy_utf8(log_path.string());
      current->dispatched_at_ms = now_millis();
      current->updated_at = *current->dispatched_at_ms;
      (void)save_plan(root, **again);
    }
  }
  return outcome;
}

namespace {

// Writes the agent's code beside the log, in cvn's own folder: written like
// every file there (no link followed, 0600). The log's path is taken
// relative to the state folder, which may be the cache folder of a tree
// that cannot be written (no ".cvn" in its path).
void write_exit_code(const fs::path& root, const fs::path& log, const std::string& code) {
  const fs::path exit_rel = exit_file_for(log).lexically_relative(base::state_folder(root));
  if (!exit_rel.empty() && *exit_rel.begin() != "..") (void)base::write_state_file(root, exit_rel, code);
}

void note_stop_request(int) {}

// The waiter of a waiting dispatch: runs the agent in its own process group,
// records its exit code and ends as the agent ended, so the dispatcher reads
// the agent's status from it. The dispatcher settles the sub-plan itself;
// when it is gone, the recorded code settles it.
int run_foreground_waiter(const nlohmann::json& job) {
  // A stop sent to the group must reach the agent and give it its grace
  // while this process waits on: caught (not ignored, which the agent would
  // inherit), the signal only wakes the wait.
  struct sigaction on_stop {};
  on_stop.sa_handler = note_stop_request;
  ::sigemptyset(&on_stop.sa_mask);
  ::sigaction(SIGTERM, &on_stop, nullptr);
  ::sigaction(SIGHUP, &on_stop, nullptr);
  ::sigaction(SIGINT, &on_stop, nullptr);
  const fs::path root = job.value("root", "");
  const fs::path log = job.value("log", "");
  auto argv = job["argv"].get<std::vector<std::string>>();
  auto pid = spawn(argv, job.value("worktree", ""), 2, 1, child_environment(std::nullopt), /*own_session=*/false);
  if (!pid) {
    const std::string line = fmt::format("cvn: failed to run {}: {}\n", argv.empty() ? "" : argv[0], pid.error().message());
    (void)!::write(2, line.data(), line.size());
    return 127;
  }
  int status = 0;
  int rc;
  while ((rc = ::waitpid(*pid, &status, 0)) < 0 && errno == EINTR) {
  }
  write_exit_code(root, log, exit_text(rc, status));
  if (rc < 0) return 1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Ended by a signal: so does this process, for the dispatcher to see.
  const int signal = WTERMSIG(status);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  return 128 + signal;
}

}  // namespace

int run_dispatch_waiter() {
  const char* job_text = std::getenv(kDispatchWaiterEnv);
  auto job = base::parse_json_or_discarded(job_text ? job_text : "");
  auto reply = [](const std::string& text) {
    std::string line = text + "\n";
    (void)!::write(1, line.data(), line.size());
  };
  if (!job.is_object() || !job["argv"].is_array()) {
    reply("error bad waiter job");
    return 2;
  }
  if (auto foreground = job.find("foreground"); foreground != job.end() && *foreground == true)
    return run_foreground_waiter(job);
  // Leave the dispatcher at once (it reaps this first process); the real
  // waiter carries on as the orphaned grandchild in its own session.
  pid_t waiter = ::fork();
  if (waiter < 0) {
    reply("error " + errno_text(errno));
    return 1;
  }
  if (waiter > 0) return 0;
  const fs::path root = job.value("root", "");
  const std::string plan_id = job.value("plan_id", "");
  const std::string sub_plan = job.value("sub_plan", "");
  const fs::path log = job.value("log", "");
  auto argv = job["argv"].get<std::vector<std::string>>();
  // Held until this process ends, after the exit code is written and the
  // sub-plan settled: until then the agent's end is not a stranding.
  (void)hold_dispatch_log(log);
  // Standard error is the agent's log (set up by the dispatcher).
  auto pid = spawn(argv, job.value("worktree", ""), 2, -1, child_environment(std::nullopt));
  if (!pid) {
    reply("error " + pid.error().message());
    std::_Exit(1);
  }
  reply(fmt::format("pid {}", *pid));
  int null_fd = ::open("/dev/null", O_WRONLY);
  ::dup2(null_fd, 1);
  ::close(null_fd);
  int status = 0;
  int rc;
  while ((rc = ::waitpid(*pid, &status, 0)) < 0 && errno == EINTR) {
  }
  const std::string code = exit_text(rc, status);
  write_exit_code(root, log, code);
  settle(root, plan_id, sub_plan, code);
  std::_Exit(0);
}

}  // namespace plan
