// The daemon, the launcher and the supervisor as real processes in a
// temporary HOME: one daemon per project however many launchers race,
// private files, pid files that name strangers, idle shut-down; a
// supervisor that always sees its child end, never restarts a server a new
// one replaced, and a stop that waits for a write in progress.
#include <fcntl.h>
#include <poll.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "base/atomic_file.h"
#include "support/run_cvn.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "workspace/daemon_files.h"
#include "workspace/daemon_health.h"
#include "workspace/file_lock.h"
#include "workspace/project_files.h"
#include "workspace/launcher.h"
#include "workspace/process_signals.h"
#include "workspace/restart_supervisor.h"
#include "workspace/stdio_proxy.h"

namespace {

using testing_support::eventually;

namespace fs = std::filesystem;
namespace daemon = workspace::daemon;
using testing_support::run_cvn;
using testing_support::TempDir;

std::string slurp(const fs::path& file) { return base::read_file(file).value_or(""); }

// `cvn daemon start` waits about 2 s for the socket and otherwise says the
// daemon may still be starting (a success all the same): on a loaded
// machine the daemon can take longer, so the tests wait for it themselves.
bool socket_comes_up(const fs::path& socket) {
  return eventually([&] { return daemon::socket_alive(socket); }, std::chrono::seconds(30));
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// A daemon on its way out: it takes the first connection that sends
// bytes (the launcher's probes connect and close; the session sends), then
// removes its socket and hangs up without answering.
std::thread end_on_first_request(int listener, fs::path socket) {
  return std::thread([listener, socket = std::move(socket)] {
    while (true) {
      int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      char buffer[512];
      if (::read(connection, buffer, sizeof buffer) > 0) {
        fs::remove(socket);
        ::close(listener);
        ::close(connection);
        return;
      }
      ::close(connection);
    }
  });
}

// A temporary HOME and project; every daemon of the project is stopped at
// the end.
class DaemonProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(project());
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home().c_str(), 1);
  }
  void TearDown() override {
    if (auto pid = workspace::read_pid_file(daemon::pid_path(project())); pid && workspace::is_cvn_process_of(*pid, project()))
      ::kill(*pid, SIGKILL);
    for (pid_t pid : serving_daemons()) ::kill(pid, SIGKILL);
    ::setenv("HOME", saved_home_.c_str(), 1);
  }
  fs::path home() const { return dir_.path() / "h"; }
  fs::path project() const { return dir_.path() / "p"; }

  base::ProcessOutput cvn(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    env["HOME"] = home().string();
    return run_cvn({.args = std::move(args), .cwd = dir_.path(), .env = env});
  }

  // Processes running `cvn daemon _serve` for this project.
  std::vector<pid_t> serving_daemons() const {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      auto pid = workspace::parse_pid(entry.path().filename().native());
      if (!pid || !workspace::process_exists(*pid)) continue;
      auto words = workspace::process_command_line(*pid);
      if (words.size() >= 5 && words[1] == "daemon" && words[2] == "_serve" && words[4] == project().native())
        found.push_back(*pid);
    }
    return found;
  }

  TempDir dir_;
  std::string saved_home_;
};

// A `cvn mcp` launcher in a child process, with its standard streams on
// pipes and its standard error in a file.
struct Launcher {
  pid_t pid = -1;
  int input = -1;   // write end of the launcher's standard input
  int output = -1;  // read end of its standard output
  fs::path errors;

  // Everything up to the end of the stream, read for at most a minute: a
  // launcher that never closes its output fails the test instead of
  // hanging it until the harness kills it.
  std::string read_output() { return read_until({}); }
  // Reads until `text` has come (or the stream ended, or a minute passed);
  // what was read. An empty `text` reads to the end of the stream.
  std::string read_until(std::string_view text) {
    std::string got;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (text.empty() || got.find(text) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd ready{output, POLLIN, 0};
      if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) {
        ADD_FAILURE() << "the launcher's output stayed open; read so far: " << got;
        break;
      }
      ssize_t size = ::read(output, buffer, sizeof buffer);
      if (size < 0 && errno == EINTR) continue;
      if (size <= 0) break;
      got.append(buffer, static_cast<size_t>(size));
    }
    return got;
  }
  // Its exit status; one still running after a minute is killed and the
  // test fails.
  int wait() {
    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(60));
    if (!ended) {
      ADD_FAILURE() << "the launcher did not exit";
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

Launcher start_launcher(const fs::path& project, const fs::path& errors,
                        const fs::path& program = testing_support::cvn_binary()) {
  int in[2], out[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_IGN);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    // Siblings' pipe ends inherited from the test would keep their inputs open.
    ::close_range(3, ~0u, 0);
    auto result = workspace::mcp_supervisor({.project = project, .program = program});
    ::_exit(result ? 0 : 1);
  }
  ::close(in[0]);
  ::close(out[1]);
  return {.pid = pid, .input = in[1], .output = out[0], .errors = errors};
}

// A binary under another name (`cvn-2.0`) is still cvn: `daemon stop`
// stops the daemon it started, rather than calling its pid file stale,
// removing it and leaving the daemon serving where nothing can stop it.
TEST_F(DaemonProcess, ARenamedBinaryStopsTheDaemonItStarted) {
  const fs::path renamed = dir_.path() / "bin" / "cvn-2.0";
  fs::create_directories(renamed.parent_path());
  fs::copy_file(testing_support::cvn_binary(), renamed);
  fs::permissions(renamed, fs::perms::owner_all);
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), renamed.string());
    auto output = base::run_process({.argv = args, .cwd = dir_.path(), .set_env = {{"HOME", home().string()}}});
    EXPECT_TRUE(output) << output.error().one_line();
    return output ? *output : base::ProcessOutput{};
  };
  auto started = run({"daemon", "start", "-p", project().string()});
  ASSERT_EQ(started.exit_code, 0) << started.stderr_text;
  ASSERT_TRUE(socket_comes_up(daemon::socket_path(project()))) << started.stderr_text;
  auto pid = workspace::read_pid_file(daemon::pid_path(project()));
  ASSERT_TRUE(pid);
  auto stopped = run({"daemon", "stop", "-p", project().string()});
  EXPECT_NE(stopped.stderr_text.find("Stopping daemon (pid " + std::to_string(*pid) + ")"), std::string::npos)
      << stopped.stderr_text;
  EXPECT_TRUE(eventually([&] { return !workspace::process_exists(*pid); }, std::chrono::seconds(30)));
  EXPECT_FALSE(fs::exists(daemon::pid_path(project())));
}

TEST_F(DaemonProcess, StartStatusLineAndStopWithPrivateFiles) {
  auto none = cvn({"daemon", "status", "-p", project().string()});
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_EQ(none.stderr_text, "Daemon not running for " + project().string() + "\n  Start with: cvn daemon start -p " +
                                  project().string() + "\n");

  auto started = cvn({"daemon", "start", "-p", project().string()});
  auto socket = daemon::socket_path(project());
  EXPECT_EQ(started.exit_code, 0);
  const std::string log = (project() / ".cvn" / "daemon.log").string();
  if (started.stderr_text != "Daemon may still be starting \u2014 check " + log + "\n") {
    EXPECT_EQ(started.stderr_text, "Daemon started (" + socket.string() + ")\nLog: " + log + "\n");
  }
  ASSERT_TRUE(socket_comes_up(socket)) << started.stderr_text;
  EXPECT_EQ(mode_of(home() / ".cvn"), 0700u);
  EXPECT_EQ(mode_of(socket.parent_path()), 0700u);
  EXPECT_EQ(mode_of(socket), 0600u);
  // The log can hold source text and paths: the user's only.
  EXPECT_EQ(mode_of(project() / ".cvn" / "daemon.log"), 0600u);

  auto pid = workspace::read_pid_file(daemon::pid_path(project()));
  ASSERT_TRUE(pid);
  EXPECT_EQ(cvn({"daemon", "status", "-p", project().string()}).stderr_text,
            "Daemon running (pid " + std::to_string(*pid) + ", " + socket.string() + ")\n");
  EXPECT_EQ(cvn({"daemon", "start", "-p", project().string()}).stderr_text,
            "Daemon already running (" + socket.string() + ")\n");
  EXPECT_TRUE(eventually([&] { return fs::exists(daemon::health_path(project())); }, std::chrono::seconds(2)));
  EXPECT_EQ(cvn({"daemon", "line", "-p", project().string()}).stdout_text, "cvn ok v0.9.183");

  // `cvn kill` leaves the daemon alone and says who serves the project.
  EXPECT_EQ(cvn({"kill", "-p", project().string()}).stdout_text,
            "No running MCP or watch processes found for " + project().string() + "\nThe project's daemon (pid " +
                std::to_string(*pid) + ") is serving it: stop it with cvn daemon stop -p " + project().string() + "\n");
  EXPECT_TRUE(workspace::process_exists(*pid));

  // A second daemon for the project gives way to the lock holder.
  auto duplicate = cvn({"daemon", "_serve", "-p", project().string()});
  EXPECT_EQ(duplicate.exit_code, 0);
  EXPECT_EQ(duplicate.stderr_text,
            "Daemon already running for " + project().string() + " — duplicate _serve exiting\n");

  auto stopped = cvn({"daemon", "stop", "-p", project().string()});
  EXPECT_EQ(stopped.stderr_text, "Stopping daemon (pid " + std::to_string(*pid) + ")\n");
  EXPECT_FALSE(workspace::process_exists(*pid));
  EXPECT_FALSE(fs::exists(socket));
  EXPECT_FALSE(fs::exists(daemon::pid_path(project())));
  EXPECT_TRUE(fs::exists(daemon::lock_path(project())));

  auto unknown = cvn({"daemon", "restart"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_NE(unknown.stderr_text.find("Unknown daemon action 'restart'. Use: start | stop | status | line"),
            std::string::npos);
}

// A start or a stop that did not happen is a failure with its reason: a
// daemon that died at start (a broken .cvn.json) is not "still starting",
// and one that outlived its terminate signal was not stopped.
TEST_F(DaemonProcess, AStartOrStopThatDidNotHappenFailsWithItsReason) {
  ASSERT_TRUE(base::write_file_atomically(project() / ".cvn.json", "{\"broken"));
  auto started = cvn({"daemon", "start", "-p", project().string()});
  EXPECT_EQ(started.exit_code, 1) << started.stderr_text;
  EXPECT_NE(started.stderr_text.find("Error: the daemon exited at start (" +
                                     (project() / ".cvn" / "daemon.log").string() + "):"),
            std::string::npos)
      << started.stderr_text;
  EXPECT_NE(started.stderr_text.find("reading " + (project() / ".cvn.json").string()), std::string::npos)
      << started.stderr_text;
  EXPECT_EQ(started.stderr_text.find('\x1b'), std::string::npos) << started.stderr_text;
  EXPECT_TRUE(serving_daemons().empty());
  fs::remove(project() / ".cvn.json");

  // A process of this project's cvn that ignores SIGTERM.
  pid_t stubborn = ::fork();
  if (stubborn == 0) {
    ::signal(SIGTERM, SIG_IGN);
    ::execl("/bin/sh", "cvn", "-c", "sleep 30; :", "cvn", project().c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(stubborn, 0);
  ASSERT_TRUE(eventually([&] { return workspace::is_cvn_process_of(stubborn, project()); }, std::chrono::seconds(5)));
  fs::create_directories(daemon::pid_path(project()).parent_path());
  ASSERT_TRUE(base::write_file_atomically(daemon::pid_path(project()), std::to_string(stubborn)));
  auto stopped = cvn({"daemon", "stop", "-p", project().string()});
  EXPECT_EQ(stopped.exit_code, 1) << stopped.stderr_text;
  EXPECT_NE(stopped.stderr_text.find("Error: the daemon (pid " + std::to_string(stubborn) +
                                     ") did not stop within 5s; its files stay in place"),
            std::string::npos)
      << stopped.stderr_text;
  EXPECT_TRUE(fs::exists(daemon::pid_path(project())));
  ::kill(stubborn, SIGKILL);
  ::waitpid(stubborn, nullptr, 0);
}

TEST_F(DaemonProcess, RunFolderOfAnotherModeIsTightenedAndSymlinkedFolderRefused) {
  fs::create_directories(home() / ".cvn" / "run");
  fs::permissions(home() / ".cvn" / "run", fs::perms(0777));
  ASSERT_TRUE(daemon::ensure_private_folder(home() / ".cvn" / "run"));
  EXPECT_EQ(mode_of(home() / ".cvn" / "run"), 0700u);
  fs::create_symlink("/tmp", dir_.path() / "link");
  EXPECT_FALSE(daemon::ensure_private_folder(dir_.path() / "link"));
}

TEST_F(DaemonProcess, PidFilesNamingAnUnrelatedProcessAreNotSignalled) {
  pid_t stranger = ::fork();
  if (stranger == 0) {
    ::execlp("sleep", "sleep", "30", nullptr);
    ::_exit(127);
  }
  auto text = std::to_string(stranger);
  ASSERT_TRUE(base::write_file_atomically(daemon::pid_path(project()), text));
  ASSERT_TRUE(base::write_file_atomically(project() / ".cvn" / "cvn.pid", "  " + text + "\n"));
  ASSERT_TRUE(base::write_file_atomically(project() / ".cvn" / "watch.pid", text));

  auto stop = cvn({"daemon", "stop", "-p", project().string()});
  EXPECT_EQ(stop.exit_code, 0);
  EXPECT_TRUE(stop.stderr_text.starts_with("No daemon found for " + project().string())) << stop.stderr_text;
  // Nothing of cvn was stopped, and the kill says so; the stale file goes.
  auto kill = cvn({"kill", "-p", project().string()});
  EXPECT_EQ(kill.exit_code, 0);
  EXPECT_EQ(kill.stdout_text, "No running MCP or watch processes found for " + project().string() + "\n");
  EXPECT_FALSE(fs::exists(project() / ".cvn" / "watch.pid"));

  int status = 0;
  EXPECT_EQ(::waitpid(stranger, &status, WNOHANG), 0) << "the unrelated process was signalled";
  ::kill(stranger, SIGKILL);
  ::waitpid(stranger, &status, 0);
}

TEST_F(DaemonProcess, StaleSocketIsRemovedOnlyWhileTheLockIsFreeAndTheLockFileStays) {
  auto socket = daemon::socket_path(project());
  ASSERT_TRUE(daemon::ensure_private_folder(socket.parent_path()));
  {
    // A socket file nobody listens on: bound, then closed without unlinking.
    auto listener = daemon::bind_unix_listener(socket);
    ASSERT_TRUE(listener);
    ::close(*listener);
  }
  ASSERT_FALSE(daemon::socket_alive(socket));
  {
    auto held = daemon::try_lock(daemon::lock_path(project()));
    ASSERT_TRUE(std::holds_alternative<daemon::HeldLock>(held));
    EXPECT_TRUE(std::holds_alternative<daemon::LockHeldElsewhere>(daemon::try_lock(daemon::lock_path(project()))));
    EXPECT_EQ(workspace::clear_stale_daemon_socket(project()), std::nullopt);
    EXPECT_TRUE(fs::exists(socket)) << "a daemon holding the lock may be about to bind";
    EXPECT_TRUE(fs::exists(daemon::lock_path(project())));
  }
  EXPECT_EQ(workspace::clear_stale_daemon_socket(project()), std::nullopt);
  EXPECT_FALSE(fs::exists(socket));
  EXPECT_TRUE(fs::exists(daemon::lock_path(project())));
}

// A client configured with a folder that is not there gets one clear error
// at once: no daemon, no supervisor restarting a server that cannot start,
// and nothing made in the folder's place.
TEST_F(DaemonProcess, ServingAMissingFolderOrAFileFailsAtOnceAndMakesNothing) {
  const fs::path missing = dir_.path() / "gone";
  const fs::path file = dir_.path() / "notes.txt";
  ASSERT_TRUE(base::write_file_atomically(file, "x"));
  struct Case {
    fs::path path;
    std::string reason;
  };
  for (const Case& c : {Case{missing, "no such file or directory"}, Case{file, "not a directory"}}) {
    for (std::vector<std::string> args : {std::vector<std::string>{"mcp", "-p", c.path.string()},
                                          std::vector<std::string>{"mcp", c.path.string(), "--no-watch"}}) {
      auto result = run_cvn({.args = args, .cwd = dir_.path(), .env = {{"HOME", home().string()}}, .stdin_data = ""});
      EXPECT_EQ(result.exit_code, 1) << c.path;
      EXPECT_NE(result.stderr_text.find("cannot serve " + c.path.string() + ": " + c.reason), std::string::npos)
          << result.stderr_text;
      EXPECT_EQ(result.stderr_text.find("restarting"), std::string::npos) << result.stderr_text;
      EXPECT_EQ(result.stdout_text, "");
      EXPECT_FALSE(fs::exists(daemon::socket_path(c.path))) << c.path;
    }
  }
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(*base::read_file(file), "x");
}

TEST_F(DaemonProcess, ThreeLaunchersAtOnceShareOneDaemon) {
  std::vector<Launcher> launchers;
  for (int i = 0; i < 3; ++i) launchers.push_back(start_launcher(project(), dir_.path() / ("err" + std::to_string(i))));
  for (auto& launcher : launchers) {
    EXPECT_TRUE(eventually([&] { return slurp(launcher.errors).find("Proxying to") != std::string::npos; }))
        << slurp(launcher.errors);
  }
  // A daemon started by a launcher that lost the race finds the lock held
  // and ends by itself; until it has, it is still listed.
  EXPECT_TRUE(eventually([&] { return serving_daemons().size() == 1u; })) << serving_daemons().size();
  auto daemon_pid = workspace::read_pid_file(daemon::pid_path(project()));
  ASSERT_TRUE(daemon_pid);
  EXPECT_EQ(serving_daemons(), std::vector<pid_t>{*daemon_pid});
  // All three sessions stay open until their clients close their input.
  for (auto& launcher : launchers) EXPECT_EQ(::waitpid(launcher.pid, nullptr, WNOHANG), 0);
  for (auto& launcher : launchers) {
    ::close(launcher.input);
    EXPECT_EQ(launcher.read_output(), "");
    EXPECT_EQ(launcher.wait(), 0);
  }
  EXPECT_TRUE(workspace::process_exists(*daemon_pid));
}

// The daemon is up before the launcher starts: one that takes longer than
// the launcher's first wait to bind (a loaded machine) sends the launcher to
// its restart supervisor, where the session resumes (the next test). And
// the session is up (an answer came) before the kill: a daemon killed before
// the launcher connected is started again without a notice.
TEST_F(DaemonProcess, DaemonKilledMidSessionGivesTheClientOneNotice) {
  auto started = cvn({"daemon", "start", "-p", project().string()});
  ASSERT_EQ(started.exit_code, 0) << started.stderr_text;
  ASSERT_TRUE(socket_comes_up(daemon::socket_path(project()))) << started.stderr_text;
  auto daemon_pid = workspace::read_pid_file(daemon::pid_path(project()));
  ASSERT_TRUE(daemon_pid);
  auto launcher = start_launcher(project(), dir_.path() / "err");
  const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n";
  ASSERT_EQ(::write(launcher.input, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  EXPECT_EQ(launcher.read_until("\n"), R"({"jsonrpc":"2.0","id":1,"result":{}})" "\n") << slurp(launcher.errors);
  ASSERT_NE(slurp(launcher.errors).find("Proxying to daemon ("), std::string::npos) << slurp(launcher.errors);
  ::kill(*daemon_pid, SIGKILL);
  EXPECT_EQ(launcher.read_output(), workspace::session_ended_notice()) << slurp(launcher.errors);
  // The session did not end as the client asked: the launcher fails.
  EXPECT_EQ(launcher.wait(), 1);
  ::close(launcher.input);
  EXPECT_EQ(workspace::session_ended_notice(),
            R"x({"jsonrpc":"2.0","method":"notifications/message","params":{"data":"Corvane session ended unexpectedly. )x"
            R"x((If you saw this after an idle period, the daemon auto-shut-down — clicking Reconnect should restore it.)",)x"
            R"x("level":"error","logger":"corvane"}})x"
            "\n");
}

// A daemon slower to bind than the launcher's first wait sends the
// launcher to its restart supervisor, whose server proxies to the daemon
// that came up meanwhile. That daemon killed mid-session ends no session:
// the supervisor starts its server again and the next request is answered.
// So the client is told once, that tools resume, and never to reconnect.
TEST_F(DaemonProcess, DaemonKilledUnderTheSupervisorTellsTheClientOnceThatToolsResume) {
  const fs::path woke = dir_.path() / "slow-daemon-woke";
  const fs::path slow = dir_.path() / "slow-cvn";
  ASSERT_TRUE(base::write_file_atomically(
      slow, "#!/bin/sh\nif [ \"$1\" = daemon ]; then sleep 4; : > '" + woke.string() + "'; fi\nexec '" +
                testing_support::cvn_binary() + "' \"$@\"\n"));
  fs::permissions(slow, fs::perms::owner_all);
  auto launcher = start_launcher(project(), dir_.path() / "err", slow);
  const auto ping = [&](int id) {
    const std::string request = fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"ping"}})" "\n", id);
    EXPECT_EQ(::write(launcher.input, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    return launcher.read_until(fmt::format(R"("id":{},)", id));
  };
  EXPECT_EQ(ping(1), R"({"jsonrpc":"2.0","id":1,"result":{}})" "\n") << slurp(launcher.errors);
  ASSERT_NE(slurp(launcher.errors).find("falling back to standalone supervisor"), std::string::npos)
      << slurp(launcher.errors);
  // The slow daemon has stepped aside for the one that serves.
  ASSERT_TRUE(eventually([&] { return fs::exists(woke) && serving_daemons().size() == 1u; },
                         std::chrono::seconds(30)));
  auto daemon_pid = workspace::read_pid_file(daemon::pid_path(project()));
  ASSERT_TRUE(daemon_pid);
  ::kill(*daemon_pid, SIGKILL);
  const std::string notice = workspace::supervisor_notification(
      "warning", "Corvane MCP server exited (code 1) — restarting in 1s (crash #1). Tools will resume automatically.");
  EXPECT_EQ(launcher.read_until("\n"), notice) << slurp(launcher.errors);
  EXPECT_EQ(ping(2), R"({"jsonrpc":"2.0","id":2,"result":{}})" "\n") << slurp(launcher.errors);
  ::close(launcher.input);
  EXPECT_EQ(launcher.read_output(), "");
  EXPECT_EQ(launcher.wait(), 0) << slurp(launcher.errors) << slurp(project() / ".cvn" / "mcp.log");
}

// A daemon on its way out as the client connects (stopped, or ended for
// idleness a moment before) takes the client's first request and hangs up
// without a byte: the request goes to a daemon started again, and the
// session goes on there.
TEST_F(DaemonProcess, DaemonEndingAsTheClientConnectsLosesNoRequest) {
  auto socket = daemon::socket_path(project());
  auto listener = daemon::bind_unix_listener(socket);
  ASSERT_TRUE(listener) << listener.error().one_line();
  std::thread ending = end_on_first_request(*listener, socket);
  auto launcher = start_launcher(project(), dir_.path() / "err");
  ASSERT_TRUE(eventually([&] { return slurp(launcher.errors).find("Proxying to daemon") != std::string::npos; }))
      << slurp(launcher.errors);
  const std::string request =
      R"({"jsonrpc":"2.0","id":7,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
      R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})"
      "\n";
  ASSERT_EQ(::write(launcher.input, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  ending.join();
  std::string answer = launcher.read_until("\"id\":7");
  EXPECT_NE(answer.find("\"result\""), std::string::npos) << answer << slurp(launcher.errors);
  EXPECT_EQ(answer.find("session ended unexpectedly"), std::string::npos) << answer;
  EXPECT_NE(slurp(launcher.errors).find("The daemon ended before answering"), std::string::npos)
      << slurp(launcher.errors);
  EXPECT_EQ(serving_daemons().size(), 1u);
  ::close(launcher.input);
  (void)launcher.read_output();
  EXPECT_EQ(launcher.wait(), 0);
}

// The same, when no daemon can be started again: the request that went
// to the one ending gets its error reply, under its id, before the notice,
// and the launcher fails.
TEST_F(DaemonProcess, RequestToADaemonEndingAsTheClientConnectsIsAnsweredWhenNoneStartsAgain) {
  auto socket = daemon::socket_path(project());
  auto listener = daemon::bind_unix_listener(socket);
  ASSERT_TRUE(listener) << listener.error().one_line();
  std::thread ending = end_on_first_request(*listener, socket);
  auto launcher = start_launcher(project(), dir_.path() / "err", dir_.path() / "no-such-cvn");
  ASSERT_TRUE(eventually([&] { return slurp(launcher.errors).find("Proxying to daemon") != std::string::npos; }))
      << slurp(launcher.errors);
  const std::string request = R"({"jsonrpc":"2.0","id":"seven","method":"tools/list"})" "\n";
  ASSERT_EQ(::write(launcher.input, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  ending.join();
  EXPECT_EQ(launcher.read_output(),
            R"({"jsonrpc":"2.0","id":"seven","error":{"code":-32603,"message":)" +
                nlohmann::json(workspace::daemon_gone_reply_text()).dump() + "}}\n" +
                workspace::session_ended_notice())
      << slurp(launcher.errors);
  EXPECT_EQ(launcher.wait(), 1);
  ::close(launcher.input);
}

// The record of the daemon's graph writes goes with it: left, a server
// beside the graph that leaves the watching to others took it for a writer
// still at work.
TEST_F(DaemonProcess, IdleDaemonShutsDownAndKeepsHealthAndLock) {
  ASSERT_TRUE(base::write_file_atomically(project() / "m.py", "def only_here():\n    return 1\n"));
  // This test's process has a cache root of its own (the daemon's too).
  // The cache root is shared by every test of this process; records other
  // tests' servers left behind are not this daemon's.
  const auto all_write_records = [] {
    std::set<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(std::getenv("CVN_CACHE_ROOT"), ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename() == "graph_writes.json") found.insert(it->path());
    return found;
  };
  const std::set<fs::path> records_before = all_write_records();
  const auto write_records = [&] {
    std::vector<fs::path> mine;
    for (const auto& record : all_write_records())
      if (!records_before.contains(record)) mine.push_back(record);
    return mine;
  };
  auto started = cvn({"daemon", "start", "-p", project().string()}, {{"CV_DAEMON_IDLE_TIMEOUT", "1"}});
  ASSERT_EQ(started.exit_code, 0);
  auto socket = daemon::socket_path(project());
  ASSERT_TRUE(socket_comes_up(socket)) << started.stderr_text;
  EXPECT_TRUE(eventually([&] { return !write_records().empty(); }, std::chrono::seconds(30)));
  // The watchdog looks every 30 seconds.
  EXPECT_TRUE(eventually([&] { return !fs::exists(socket); }, std::chrono::seconds(45)));
  // The socket goes first; the process may still finish a call of its
  // embedding queue (Ollama's retry pauses) before it ends.
  EXPECT_TRUE(eventually([&] { return serving_daemons().empty(); }, std::chrono::seconds(10)));
  EXPECT_FALSE(fs::exists(daemon::pid_path(project())));
  EXPECT_TRUE(fs::exists(daemon::health_path(project())));
  EXPECT_TRUE(fs::exists(daemon::lock_path(project())));
  EXPECT_NE(slurp(project() / ".cvn" / "daemon.log")
                .find("Daemon idle 1s, no live client session — shutting down (respawns on next use)"),
            std::string::npos);
  EXPECT_EQ(write_records(), std::vector<fs::path>{});
}

// Two clients of one project that keep their graphs in different caches
// are each served by a daemon of their own cache: the second must not be
// handed the first one's graph.
TEST_F(DaemonProcess, ClientsOfTwoCachesGetADaemonOfTheirOwnCacheEach) {
  fs::create_directories(project() / "src");
  ASSERT_TRUE(base::write_file_atomically(project() / "src" / "m.py", "def only_here():\n    return 1\n"));
  const std::string session =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05",)"
      R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"code_search","arguments":{"query":"only_here"}}})"
      "\n";
  const std::string own_cache = std::getenv("CVN_CACHE_ROOT") ? std::getenv("CVN_CACHE_ROOT") : "";
  std::vector<std::string> sockets;
  for (const std::string cache : {"cache-a", "cache-b"}) {
    const fs::path cache_root = dir_.path() / cache;
    auto served = run_cvn({.args = {"mcp", "-p", project().string()},
                           .cwd = dir_.path(),
                           .env = {{"HOME", home().string()}, {"CVN_CACHE_ROOT", cache_root.string()}},
                           .unset_env = {"CV_NO_DAEMON"},
                           .stdin_data = session});
    EXPECT_NE(served.stderr_text.find("Proxying to"), std::string::npos) << served.stderr_text;
    EXPECT_NE(served.stdout_text.find("only_here (function) ./src/m.py"), std::string::npos) << served.stdout_text;
    // Each cache holds the graph its own daemon built.
    EXPECT_TRUE(fs::exists(cache_root / "projects")) << cache;
    ::setenv("CVN_CACHE_ROOT", cache_root.c_str(), 1);
    sockets.push_back(daemon::socket_path(project()).string());
  }
  ::setenv("CVN_CACHE_ROOT", own_cache.c_str(), 1);
  EXPECT_NE(sockets[0], sockets[1]);
  EXPECT_TRUE(eventually([&] { return serving_daemons().size() == 2u; })) << serving_daemons().size();
}

TEST(DaemonKey, FirstSixteenHexDigitsOfTheMd5OfThePathText) {
  ::setenv("HOME", "/home/u", 1);
  const std::string cache = std::getenv("CVN_CACHE_ROOT") ? std::getenv("CVN_CACHE_ROOT") : "";
  ::unsetenv("CVN_CACHE_ROOT");
  EXPECT_EQ(daemon::project_key("/srv/project"), "c3d64ed42b61ccc6");
  EXPECT_EQ(daemon::project_key("/srv/project/"), "913c33502c243053");
  EXPECT_EQ(daemon::socket_path("/srv/project"), "/home/u/.cvn/run/c3d64ed42b61ccc6.sock");
  EXPECT_EQ(daemon::lock_path("/srv/project"), "/home/u/.cvn/run/c3d64ed42b61ccc6.lock");
  EXPECT_EQ(daemon::pid_path("/srv/project"), "/home/u/.cvn/run/c3d64ed42b61ccc6.pid");
  EXPECT_EQ(daemon::health_path("/srv/project"), "/home/u/.cvn/run/c3d64ed42b61ccc6.health.json");
  // A cache of its own names another daemon of the same project.
  ::setenv("CVN_CACHE_ROOT", "/srv/cache", 1);
  EXPECT_EQ(daemon::project_key("/srv/project").size(), 16u);
  EXPECT_NE(daemon::project_key("/srv/project"), "c3d64ed42b61ccc6");
  ::setenv("CVN_CACHE_ROOT", cache.c_str(), 1);
}

TEST(PidFiles, OnlyPositiveThirtyOneBitDecimalsAreUsable) {
  EXPECT_EQ(workspace::parse_pid("  4242\n"), 4242);
  EXPECT_EQ(workspace::parse_pid("+7"), 7);
  for (const char* bad : {"", "abc", "-5", "0", "4294967295", "2147483648", "12x", "++1"})
    EXPECT_EQ(workspace::parse_pid(bad), std::nullopt) << bad;
}

TEST(HealthFile, StatusLineByHeartbeatAge) {
  TempDir dir;
  auto file = dir.path() / "h.health.json";
  workspace::DaemonHealth health{.pid = 9, .version = "0.9.183", .cwd = "/p", .started_at = 1000,
                                 .uptime_s = 0, .last_heartbeat_at = 1000};
  ASSERT_TRUE(workspace::write_health_file(file, health));
  EXPECT_EQ(slurp(file),
            "{\n  \"pid\": 9,\n  \"version\": \"0.9.183\",\n  \"cwd\": \"/p\",\n  \"started_at\": 1000,\n"
            "  \"uptime_s\": 0,\n  \"last_heartbeat_at\": 1000,\n  \"last_tool_call_at\": null\n}");
  struct Case {
    std::int64_t age;
    const char* line;
  };
  for (auto [age, line] : {Case{45, "cvn ok v0.9.183"}, Case{-5, "cvn ok v0.9.183"}, Case{46, "cvn stale 46s"},
                           Case{3599, "cvn stale 59m"}, Case{3600, "cvn stale 1h"}, Case{86399, "cvn stale 23h"},
                           Case{86400, "cvn stale 1d"}})
    EXPECT_EQ(workspace::status_summary_at(file, 1000 + age), line) << age;
  dir.write("list.json", "[]");
  EXPECT_TRUE(workspace::status_summary_at(dir.path() / "list.json", 10'000'000).ends_with("d"));
  dir.write("empty.json", "");
  EXPECT_EQ(workspace::status_summary_at(dir.path() / "empty.json", 0), "cvn down");
  EXPECT_EQ(workspace::status_summary_at(dir.path() / "missing.json", 0), "cvn down");
}

TEST(RestartSupervisor, DelaysAndNotificationForm) {
  std::vector<std::uint32_t> delays;
  for (std::uint32_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 40u}) delays.push_back(workspace::restart_delay_seconds(n));
  EXPECT_EQ(delays, (std::vector<std::uint32_t>{0, 1, 2, 4, 8, 16, 30, 30}));
  EXPECT_EQ(workspace::supervisor_notification("warning", "a \"b\""),
            R"({"jsonrpc":"2.0","method":"notifications/message","params":{"level":"warning",)"
            R"("logger":"corvane/supervisor","data":"a \"b\""}})"
            "\n");
}

// The supervisor in a child process with its streams in files. With
// `careless_thread`, a thread that blocks the stop signals but not SIGCHLD
// runs beside it (as the update check's once did), ready to take it.
pid_t start_supervisor(const std::vector<std::string>& child, const fs::path& out, const fs::path& err,
                       const fs::path& pid_file = "/nonexistent/.cvn/cvn.pid", bool careless_thread = false) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // An input that never closes: the supervisor would end with a closed one.
    ::dup2(::open("/dev/null", O_RDONLY), 0);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    if (careless_thread) {
      sigset_t stop, previous;
      sigemptyset(&stop);
      sigaddset(&stop, SIGTERM);
      sigaddset(&stop, SIGINT);
      ::pthread_sigmask(SIG_BLOCK, &stop, &previous);
      std::thread([] {
        for (;;) ::pause();
      }).detach();
      ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    auto result = workspace::run_restart_supervisor({.child_argv = child, .pid_file = pid_file});
    ::_exit(result ? 0 : 1);
  }
  return pid;
}

// The supervisor's end, or none when it did not end within `bound`.
std::optional<int> wait_status(pid_t pid, std::chrono::milliseconds bound) {
  int status = 0;
  if (!eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, bound)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  return status;
}

TEST(RestartSupervisor, RestartsACrashedChildAndEndsOnItsCleanExit) {
  TempDir dir;
  auto marker = dir.path() / "ran-once";
  auto script = "if [ -e '" + marker.string() + "' ]; then exit 0; fi; touch '" + marker.string() + "'; exit 3";
  pid_t supervisor = start_supervisor({"sh", "-c", script}, dir.path() / "out", dir.path() / "err");
  int status = 0;
  ::waitpid(supervisor, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(slurp(dir.path() / "err"), "cvn: MCP server exited (code 3), restarting in 1s… (crash #1)\n");
  EXPECT_EQ(slurp(dir.path() / "out"),
            workspace::supervisor_notification("warning", "Corvane MCP server exited (code 3) — restarting in 1s "
                                                          "(crash #1). Tools will resume automatically."));
}

TEST(RestartSupervisor, StopSignalDuringTheRestartDelayEndsItAtOnce) {
  TempDir dir;
  pid_t supervisor = start_supervisor({"sh", "-c", "kill -9 $$"}, dir.path() / "out", dir.path() / "err");
  // After the second crash the supervisor waits 2 seconds (a third crash
  // as quick would end it).
  ASSERT_TRUE(eventually([&] { return slurp(dir.path() / "err").find("(crash #2)") != std::string::npos; },
                         std::chrono::seconds(10)));
  EXPECT_NE(slurp(dir.path() / "err").find("cvn: MCP server exited (signal), restarting in 2s… (crash #2)"),
            std::string::npos);
  auto sent = std::chrono::steady_clock::now();
  ::kill(supervisor, SIGTERM);
  int status = 0;
  ::waitpid(supervisor, &status, 0);
  // Well before the 2 s delay ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1500));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The child's end reaches the supervisor whatever another thread does with
// SIGCHLD: with a thread that does not block it, the signal went there and
// the supervisor waited for ever beside a zombie.
TEST(RestartSupervisor, SeesItsChildEndWhateverOtherThreadsDo) {
  TempDir dir;
  for (const char* script : {"exit 0", "exit 3"}) {
    SCOPED_TRACE(script);
    pid_t supervisor = start_supervisor({"sh", "-c", std::string(script) + "; true"}, dir.path() / "out",
                                        dir.path() / "err", "/nonexistent/.cvn/cvn.pid", true);
    if (std::string(script) == "exit 3") {
      // Crashed once: seen, announced, restarted (and crashing on, until stopped).
      EXPECT_TRUE(eventually([&] { return slurp(dir.path() / "err").find("(crash #2)") != std::string::npos; },
                             std::chrono::seconds(10)))
          << slurp(dir.path() / "err");
      ::kill(supervisor, SIGTERM);
    }
    auto status = wait_status(supervisor, std::chrono::seconds(10));
    ASSERT_TRUE(status) << "the supervisor never saw its child end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << slurp(dir.path() / "err");
  }
}

// A child ended by a new server of the project (the pid file names that
// one now) is not started again: that would only end the new one in turn.
TEST_F(DaemonProcess, ServerReplacedByANewInstanceIsNotRestarted) {
  fs::create_directories(project() / ".cvn");
  // A live cvn process of the project stands for the new server.
  pid_t other = ::fork();
  if (other == 0) {
    const std::string binary = testing_support::cvn_binary();
    ::execl(binary.c_str(), binary.c_str(), "watch", project().c_str(), nullptr);
    ::_exit(127);
  }
  ASSERT_TRUE(eventually([&] { return workspace::is_cvn_process_of(other, project()); }));
  const fs::path pid_file = project() / ".cvn" / "cvn.pid";
  const std::string script = "echo " + std::to_string(other) + " > '" + pid_file.string() + "'; kill -9 $$";
  pid_t supervisor = start_supervisor({"sh", "-c", script}, dir_.path() / "out", dir_.path() / "err", pid_file);
  auto status = wait_status(supervisor, std::chrono::seconds(10));
  ::kill(other, SIGTERM);
  ::waitpid(other, nullptr, 0);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(slurp(dir_.path() / "err"),
            "cvn: Corvane MCP server was replaced by a new instance for this project (pid " + std::to_string(other) +
                ") — this session ends.\n");
  EXPECT_EQ(slurp(pid_file), std::to_string(other) + "\n") << "the new server's pid file stays";
}

// A process that does not end at SIGTERM is killed only once the writer
// lock is free: the write it is in finishes first.
TEST(StopBetweenWrites, AWriteInProgressFinishesBeforeTheKill) {
  TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / ".cvn");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t writer = ::fork();
  if (writer == 0) {
    ::signal(SIGTERM, SIG_IGN);
    {
      auto lock = workspace::FileLock::acquire_state(root, workspace::kWriterLockName);
      (void)!::write(ready[1], "x", 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      std::ofstream(root / "written") << "whole";
    }
    for (;;) ::pause();
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(workspace::terminate_between_writes(writer, root, std::chrono::milliseconds(200)));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(slurp(root / "written"), "whole");
}

}  // namespace
