// `cvn watch` as a user runs it: the built binary in a temporary HOME,
// runtime and cache folder. One watcher per project through its pid file
// (a stale file, or one naming a process that is not ours, is replaced);
// SIGTERM ends it cleanly; a second watcher, or one started while the
// project's daemon serves, steps aside with status 0, and so does one
// stopped as soon as it starts, whatever its update check is doing. A
// server started with --no-watch beside it answers from what it writes.
// Every process a test starts is killed at its end.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backend/graph_location.h"
#include "base/atomic_file.h"
#include "base/process.h"
#include "base/text.h"
#include "index/index_state.h"
#include "plan/plan_files.h"
#include "plan/state_writer.h"
#include "support/fake_http_server.h"
#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/run_cvn.h"
#include "support/test_git.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "workspace/daemon_files.h"
#include "workspace/process_signals.h"

namespace {

using testing_support::eventually;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A `cvn <args>` running in the background, its standard error in a file.
class Background {
 public:
  // `open_input`: its standard input is a pipe this object keeps open (a
  // server reading requests), not /dev/null.
  Background(std::vector<std::string> args, const std::map<std::string, std::string>& env, fs::path errors,
             bool open_input = false)
      : errors_(std::move(errors)) {
    start(std::move(args), env, open_input);
  }
  ~Background() {
    if (input_ >= 0) ::close(input_);
    if (!exit_code_ && !released_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Leaves the process running when this object goes (an orphan's keeper).
  void release() { released_ = true; }
  pid_t pid() const { return pid_; }
  std::optional<int> wait_exit(std::chrono::milliseconds bound = 30s) {
    int status = 0;
    if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, bound)) return std::nullopt;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_code_;
  }
  std::string stderr_text() const { return base::read_file(errors_).value_or(""); }

 private:
  // Everything the child needs is made before the fork: the test process
  // has threads (the fake registry's), and between fork and exec a child may
  // call only what is async-signal-safe; setenv or malloc there can wait
  // for ever on a lock another thread held at the fork.
  void start(std::vector<std::string> args, const std::map<std::string, std::string>& env, bool open_input) {
    std::string binary = testing_support::cvn_binary();
    args.insert(args.begin(), binary);
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string_view text(*entry);
      auto equals = text.find('=');
      if (equals != std::string_view::npos) variables[std::string(text.substr(0, equals))] = text.substr(equals + 1);
    }
    for (const char* name : {"FALKORDB_HOST", "REDIS_HOST", "FALKORDB_PORT", "REDIS_PORT", "CV_NO_DAEMON"})
      variables.erase(name);
    variables["CVN_NO_TELEMETRY"] = "1";
    for (const auto& [name, value] : env) variables[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int errors = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int pipe_ends[2] = {-1, -1};
    if (open_input && ::pipe2(pipe_ends, O_CLOEXEC) != 0) pipe_ends[0] = pipe_ends[1] = -1;
    const int input = pipe_ends[0] >= 0 ? pipe_ends[0] : null;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(input, 0);
      ::dup2(null, 1);
      ::dup2(errors, 2);
      ::execve(binary.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(null);
    ::close(errors);
    if (pipe_ends[0] >= 0) ::close(pipe_ends[0]);
    input_ = pipe_ends[1];
  }

  pid_t pid_ = -1;
  int input_ = -1;
  fs::path errors_;
  std::optional<int> exit_code_;
  bool released_ = false;
};

class WatchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(project());
    fs::create_directories(dir_.path() / "run");
    base::write_file_atomically(project() / "a.py", "def f():\n    return 1\n").value();
    // The daemon's socket path is computed in this process too, from the
    // HOME and the graph cache the children have.
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    saved_cache_ = std::getenv("CVN_CACHE_ROOT") ? std::getenv("CVN_CACHE_ROOT") : "";
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("CVN_CACHE_ROOT", env().at("CVN_CACHE_ROOT").c_str(), 1);
  }
  void TearDown() override {
    if (daemon_started_) {
      (void)testing_support::run_cvn({.args = {"daemon", "stop", "-p", project().string()}, .env = env()});
    }
    ::setenv("HOME", saved_home_.c_str(), 1);
    ::setenv("CVN_CACHE_ROOT", saved_cache_.c_str(), 1);
  }

  fs::path home() const { return dir_.path() / "h"; }
  fs::path project() const { return dir_.path() / "p"; }
  fs::path pid_file() const { return project() / ".cvn" / "watch.pid"; }
  std::map<std::string, std::string> env() const {
    std::map<std::string, std::string> values = {{"HOME", home().string()},
                                                 {"XDG_RUNTIME_DIR", (dir_.path() / "run").string()},
                                                 {"XDG_CACHE_HOME", (dir_.path() / "cache").string()},
                                                 {"CVN_CACHE_ROOT", (dir_.path() / "cache-root").string()},
                                                 {"CVN_NO_TELEMETRY", "1"}};
    if (!registry_.empty()) values["CVN_NPM_REGISTRY"] = registry_;
    return values;
  }
  base::ProcessOutput run(std::vector<std::string> args) {
    return testing_support::run_cvn({.args = std::move(args),
                                     .env = env(),
                                     .unset_env = {"FALKORDB_HOST", "REDIS_HOST", "FALKORDB_PORT", "REDIS_PORT"}});
  }
  std::unique_ptr<Background> start_watch(const std::string& name) {
    auto watch = std::make_unique<Background>(std::vector<std::string>{"watch", project().string()}, env(),
                                              dir_.path() / (name + ".err"));
    // Running once its own pid is recorded.
    bool recorded = eventually([&] { return workspace::read_pid_file(pid_file()) == watch->pid(); }, 20s);
    EXPECT_TRUE(recorded) << watch->stderr_text();
    return watch;
  }
  static void expect_stepped_aside_for_watcher(const base::ProcessOutput& out, pid_t pid) {
    EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
    EXPECT_NE(out.stderr_text.find("cvn watch is already running for this project (pid " + std::to_string(pid) +
                                   ").\nRun 'cvn kill -p .' to stop it first.\n"),
              std::string::npos)
        << out.stderr_text;
  }

  // Starts the project's daemon and waits until its socket answers.
  void start_daemon() {
    auto started = run({"daemon", "start", "-p", project().string()});
    ASSERT_EQ(started.exit_code, 0) << started.stderr_text;
    daemon_started_ = true;
    auto socket = workspace::daemon::socket_path(fs::canonical(project()));
    ASSERT_TRUE(eventually([&] { return workspace::daemon::socket_alive(socket); }, 20s)) << started.stderr_text;
  }

  testing_support::TempDir dir_;
  std::string saved_home_;
  std::string saved_cache_;
  bool daemon_started_ = false;
  std::string registry_;  // the update check's registry; the suite's closed port when empty
};

// True once the process has taken charge of its stop signals: its main
// thread blocks SIGINT and SIGTERM, or it waits for them. The kernel lifts
// the block of the awaited signals for the time of a sigtimedwait, so the
// status shows them unblocked while the watcher sits in its wait loop; its
// pid file, written after the block, says it got there.
bool blocks_stop_signals(pid_t pid, const fs::path& pid_file) {
  auto status = base::read_file(fs::path("/proc") / std::to_string(pid) / "status").value_or("");
  auto at = status.find("\nSigBlk:\t");
  if (at == std::string::npos) return false;
  const unsigned long long mask = std::stoull(status.substr(at + 9, 16), nullptr, 16);
  const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
  return (mask & wanted) == wanted || workspace::read_pid_file(pid_file) == pid;
}

// Where a process is, for a failure message: its name, state and blocked
// signals as the kernel shows them.
std::string process_state(pid_t pid) {
  auto status = base::read_file(fs::path("/proc") / std::to_string(pid) / "status");
  if (!status) return "(no status for pid " + std::to_string(pid) + ")\n";
  std::string lines;
  for (auto line : base::split_lines(*status))
    if (line.starts_with("Name:") || line.starts_with("State:") || line.starts_with("SigBlk:"))
      lines += std::string(line) + "\n";
  return lines;
}

TEST_F(WatchCommand, SigtermEndsWithStatusZeroAndRemovesThePidFile) {
  auto watch = start_watch("watch");
  ASSERT_EQ(::kill(watch->pid(), SIGTERM), 0);
  EXPECT_EQ(watch->wait_exit(), 0) << watch->stderr_text();
  EXPECT_FALSE(fs::exists(pid_file()));
  EXPECT_NE(watch->stderr_text().find("Graph watcher starting..."), std::string::npos) << watch->stderr_text();
  // The project is registered under its canonical path.
  auto registry = base::read_file(home() / ".config" / "cvn" / "projects.json").value_or("");
  EXPECT_NE(registry.find(fs::canonical(project()).string()), std::string::npos) << registry;
}

TEST_F(WatchCommand, SettlesDispatchedSubPlansWhileItRuns) {
  // One agent still runs (this test process), one is gone without an exit
  // file: the watcher's first pass strands the second and keeps passing
  // until the first writes its exit status.
  plan::Plan p;
  p.id = "0000beef";
  for (const char* name : {"running", "vanished"}) {
    plan::SubPlan sub = plan::SubPlan::create(p.id, name, "", {}, {});
    sub.status = plan::SubPlanStatus::Dispatched;
    sub.dispatch_pid = std::string_view(name) == "running" ? static_cast<std::uint32_t>(::getpid()) : 0x3fffff0u;
    sub.dispatch_log = (dir_.path() / fmt::format("logs/{}.log", name)).string();
    p.sub_plans.push_back(sub);
  }
  ASSERT_TRUE(plan::save_plan(project(), p));
  auto watch = start_watch("watch");
  auto status_of = [&](size_t i) {
    auto loaded = plan::load_plan(project(), p.id);
    return loaded && *loaded ? (**loaded).sub_plans[i].status : plan::SubPlanStatus::Pending;
  };
  EXPECT_TRUE(eventually([&] { return status_of(1) == plan::SubPlanStatus::Failed; }, 20s)) << watch->stderr_text();
  EXPECT_EQ(status_of(0), plan::SubPlanStatus::Dispatched);
  base::write_file_atomically(dir_.path() / "logs/running.exit", "0").value();
  EXPECT_TRUE(eventually([&] { return status_of(0) == plan::SubPlanStatus::Completed; }, 20s)) << watch->stderr_text();
  auto state = base::read_file(state_writer::state_path(project())).value_or("");
  EXPECT_NE(state.find("\"stranded\""), std::string::npos) << state;
  ::kill(watch->pid(), SIGTERM);
  EXPECT_EQ(watch->wait_exit(), 0) << watch->stderr_text();
}

// A project removed while `cvn watch` runs (its graph's cache folder with
// it, as a test's folder goes): the watcher ends with a clear line instead
// of watching nothing for ever, and makes neither folder again.
TEST_F(WatchCommand, EndsWhenItsProjectFolderIsRemovedAndMakesNothingAgain) {
  auto watch = start_watch("watch");
  const fs::path cache = env().at("CVN_CACHE_ROOT");
  // Watching once its first pass has recorded the index state.
  const fs::path state = indexing::index_state_file_path(backend::graph_db_path(project()), project());
  ASSERT_TRUE(eventually([&] { return fs::exists(state); }, 30s)) << watch->stderr_text();
  // Removed as `rm -rf` does it, which the watcher may beat to a folder by a
  // file it writes there while the folder still stands: removed again then.
  auto remove_tree = [](const fs::path& folder) {
    std::error_code ec;
    return eventually([&] { return fs::remove_all(folder, ec), !fs::exists(folder); }, 30s);
  };
  ASSERT_TRUE(remove_tree(project()));
  ASSERT_TRUE(remove_tree(cache));
  EXPECT_EQ(watch->wait_exit(60s), 0) << watch->stderr_text();
  EXPECT_NE(watch->stderr_text().find("The project folder " + project().string() +
                                      " is gone \u2014 stopping cvn watch.\n"),
            std::string::npos)
      << watch->stderr_text();
  EXPECT_FALSE(fs::exists(project()));
  EXPECT_FALSE(fs::exists(cache));
}

TEST_F(WatchCommand, SecondWatcherOfTheProjectStepsAside) {
  auto first = start_watch("first");
  // Both command forms reach the same check.
  expect_stepped_aside_for_watcher(run({"watch", project().string()}), first->pid());
  expect_stepped_aside_for_watcher(run({"-p", project().string()}), first->pid());
  EXPECT_EQ(workspace::read_pid_file(pid_file()), first->pid()) << "the running watcher keeps its pid file";
  ::kill(first->pid(), SIGTERM);
  EXPECT_EQ(first->wait_exit(), 0);
}

// The server keeps copies of the graph (node list, call graph, tables,
// file list) that only its own writes used to refresh: with the watcher in
// another process, a new file reached the store and code_query, while
// code_search, code_get, code_callers and code_files answered as at the
// server's first call. The watcher's record of its writes lets the server
// bring in the files written alone; without it (an older watcher's, or one
// it cannot write) the server reads the graph whole, with the same answers.
enum class Record { kept, missing };

class ServerLeftToTheWatcher : public WatchCommand, public ::testing::WithParamInterface<Record> {};

TEST_P(ServerLeftToTheWatcher, AnswersFromWhatTheWatcherWrites) {
  const fs::path record = backend::graph_db_path(project()).parent_path() / "graph_writes.json";
  // A folder in its place: the watcher cannot write its record there.
  if (GetParam() == Record::missing) fs::create_directories(record);
  auto watch = start_watch("watch");
  auto server_env = env();
  server_env["CV_COMPRESS"] = "none";
  mcp_testing::McpChild server(project(), server_env, {"--no-watch"},
                               {.stderr_path = dir_.path() / "server.err"});
  mcp_testing::open_session(server);
  int id = 10;
  auto stored = [&](const std::string& name) {
    return eventually([&] {
      return mcp_testing::call_text(server, ++id, "code_query",
                                    R"({"query": "?[f] := *code_node{name: ')" + name + R"(', file_path: f}"})")
                 .find("./") != std::string::npos;
    }, 60s);
  };
  ASSERT_TRUE(stored("f")) << watch->stderr_text();
  if (GetParam() == Record::kept) {
    ASSERT_TRUE(eventually([&] { return fs::is_regular_file(record); }, 30s));
  }
  // The copies are made now, from the graph as the watcher first wrote it.
  ASSERT_NE(mcp_testing::call_text(server, ++id, "code_search", R"({"query": "f"})").find("./a.py"),
            std::string::npos);
  ASSERT_NE(mcp_testing::call_text(server, ++id, "code_files", "{}").find("a.py"), std::string::npos);
  // The server logs how it followed the watcher in its own log file.
  const fs::path log = project() / ".cvn" / "mcp.log";
  const std::size_t logged_before = base::read_file(log).value_or("").size();

  base::write_file_atomically(project() / "b.py", "from a import f\n\n\ndef caller_of_f():\n    return f()\n")
      .value();
  ASSERT_TRUE(stored("caller_of_f")) << watch->stderr_text();
  // Both files edited again: the function's body, and a second caller.
  base::write_file_atomically(project() / "a.py", "def f():\n    return 2\n").value();
  base::write_file_atomically(project() / "b.py", "from a import f\n\n\ndef caller_of_f():\n    return f()\n\n\n"
                                                  "def second_user_of_f():\n    return f()\n")
      .value();
  ASSERT_TRUE(stored("second_user_of_f")) << watch->stderr_text();
  EXPECT_NE(mcp_testing::call_text(server, ++id, "code_search", R"({"query": "caller_of_f"})").find("./b.py"),
            std::string::npos);
  EXPECT_NE(mcp_testing::call_text(server, ++id, "code_get", R"({"name": "caller_of_f"})").find("return f()"),
            std::string::npos);
  // The edited function as it is now, its old body gone (a.py may be
  // taken in after b.py).
  std::string edited;
  EXPECT_TRUE(eventually([&] {
    edited = mcp_testing::call_text(server, ++id, "code_get", R"({"name": "f"})");
    return edited.find("return 2") != std::string::npos;
  }, 30s)) << edited;
  EXPECT_EQ(edited.find("return 1"), std::string::npos) << edited;
  EXPECT_TRUE(eventually([&] {
    const std::string callers = mcp_testing::call_text(server, ++id, "code_callers", R"({"name": "f"})");
    return callers.find("caller_of_f") != std::string::npos && callers.find("second_user_of_f") != std::string::npos;
  }, 30s)) << mcp_testing::call_text(server, ++id, "code_callers", R"({"name": "f"})");
  // The file list is the watcher's structure file, saved after its writes.
  const std::string files = mcp_testing::call_until_found(server, ++id, "code_files", "{}", "b.py", 30s);
  EXPECT_NE(files.find("b.py"), std::string::npos) << files;

  // How the server followed: a call that lands between a write and its
  // record reads the graph whole, so only the way that must show is said.
  const std::string logged = base::read_file(log).value_or("").substr(logged_before);
  const char* by_file = "outside writes followed file by file";
  if (GetParam() == Record::kept) {
    EXPECT_NE(logged.find(by_file), std::string::npos) << logged;
  } else {
    EXPECT_EQ(logged.find(by_file), std::string::npos) << logged;
    EXPECT_NE(logged.find("outside writes followed whole"), std::string::npos) << logged;
  }

  // What the copies patched from the watcher's writes answer is what a
  // server reading the store whole answers (the session's footer aside).
  const std::vector<std::pair<std::string, std::string>> asked = {
      {"code_search", R"({"query": "f"})"},
      {"code_search", R"({"query": "user_of_f"})"},
      {"code_get", R"({"name": "f"})"},
      {"code_get", R"({"name": "second_user_of_f"})"},
      {"code_callers", R"({"name": "f"})"},
      {"code_files", "{}"}};
  auto answers = [&](mcp_testing::McpChild& child) {
    std::string all;
    for (const auto& [tool, arguments] : asked) {
      const std::string text = mcp_testing::call_text(child, ++id, tool, arguments);
      for (std::string_view line : base::split_lines(text))
        if (!line.starts_with("[session:")) all += std::string(line) + "\n";
      all += "----\n";
    }
    return all;
  };
  const std::string followed = answers(server);
  server.close_stdin();
  ASSERT_TRUE(server.wait_exit());
  mcp_testing::McpChild fresh(project(), server_env, {"--no-watch"}, {.stderr_path = dir_.path() / "fresh.err"});
  mcp_testing::open_session(fresh);
  EXPECT_EQ(answers(fresh), followed);
  ::kill(watch->pid(), SIGTERM);
  EXPECT_EQ(watch->wait_exit(), 0) << watch->stderr_text();
  if (GetParam() == Record::kept) {
    EXPECT_FALSE(fs::exists(record)) << "the record goes with its writer";
  }
}

INSTANTIATE_TEST_SUITE_P(WatchCommand, ServerLeftToTheWatcher, ::testing::Values(Record::kept, Record::missing),
                         [](const auto& info) { return info.param == Record::kept ? "Kept" : "Missing"; });

// cvn's own files were untracked changes of the user's checkout: `git add
// -A` took its logs and pid files into the user's commit, and from then on
// every line logged made git refuse the next branch switch.
TEST_F(WatchCommand, KeepsItsStateFolderOutOfTheUsersCommits) {
  const fs::path root = project();
  testing_support::run_test_git(root, {"init", "-q"});
  auto watch = start_watch("watch");
  ASSERT_TRUE(fs::exists(root / ".cvn" / "watch.pid"));
  // After its pid file the watcher makes the project's configuration in
  // the tree (.cvn.json, .cvnignore), each through a temporary sibling: a
  // `git add -A` beside that lists the sibling and finds it renamed ("unable
  // to stat '.cvn.json.tmp...'"), as it would beside any editor's save. The
  // line below follows both writes.
  ASSERT_TRUE(eventually([&] { return watch->stderr_text().find("Graph watcher starting") != std::string::npos; }, 20s))
      << watch->stderr_text();
  testing_support::run_test_git(root, {"add", "-A"});
  auto listed = base::run_process({.argv = {"git", "diff", "--cached", "--name-only"}, .cwd = root});
  ASSERT_TRUE(listed && listed->success());
  const std::string staged = listed->stdout_text;
  EXPECT_NE(staged.find("a.py"), std::string::npos) << staged;
  EXPECT_EQ(staged.find(".cvn/"), std::string::npos) << staged;
  ::kill(watch->pid(), SIGTERM);
  EXPECT_EQ(watch->wait_exit(), 0) << watch->stderr_text();
}

// A linked worktree the user adds inside the project (`git worktree add
// wt`) is another checkout of the same files: taken in, every file and
// function was there twice and lookups answered from the other checkout.
// The other folders that hold a `.git` of their own, a submodule and a
// nested repository, are the project's and stay in.
TEST_F(WatchCommand, ALinkedWorktreeInsideTheProjectIsLeftOut) {
  const fs::path root = project();
  const fs::path lib = dir_.path() / "lib";
  base::write_file_atomically(lib / "lib.py", "def g():\n    return 2\n").value();
  for (const fs::path& repository : {lib, root}) {
    testing_support::run_test_git(repository, {"init", "-q"});
    testing_support::run_test_git(repository, {"add", "-A"});
    testing_support::run_test_git(repository, {"commit", "-qm", "one"});
  }
  testing_support::run_test_git(root, {"worktree", "add", "-q", "wt"});
  testing_support::run_test_git(root,
                                {"-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.string(), "sub"});
  base::write_file_atomically(root / "nested" / "n.py", "def h():\n    return 3\n").value();
  testing_support::run_test_git(root / "nested", {"init", "-q"});
  auto server_env = env();
  server_env["CV_COMPRESS"] = "none";
  mcp_testing::McpChild server(root, server_env, {}, {.stderr_path = dir_.path() / "server.err"});
  mcp_testing::open_session(server);
  const fs::path state = indexing::index_state_file_path(backend::graph_db_path(root), root);
  ASSERT_TRUE(eventually([&] { return fs::exists(state); }, 60s)) << server.stderr_text();
  const std::string files = mcp_testing::call_until_found(
      server, 10, "code_query", R"({"query": "?[f] := *code_node{file_path: f}"})", "./sub/lib.py");
  for (const char* kept : {"./a.py", "./nested/n.py", "./sub/lib.py"}) EXPECT_NE(files.find(kept), std::string::npos) << files;
  EXPECT_EQ(files.find("./wt/"), std::string::npos) << files;
  const std::string found = mcp_testing::call_text(server, 11, "code_search", R"({"query": "f"})");
  EXPECT_NE(found.find("./a.py"), std::string::npos) << found;
  EXPECT_EQ(found.find("./wt/"), std::string::npos) << found;
  const std::string listed = mcp_testing::call_text(server, 12, "code_files", "{}");
  EXPECT_NE(listed.find("a.py"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("wt/"), std::string::npos) << listed;
}

// Added while the watcher runs, the worktree is not taken in, nor is a file
// written there later; removed with `git worktree remove`, it leaves
// nothing behind. Git makes the folder before it writes the `.git` that
// marks it, and may take an empty folder the watcher already follows: the
// second, which is the first at its worst, is what this test does.
TEST_F(WatchCommand, ALinkedWorktreeAddedWhileItWatchesIsNotTakenIn) {
  const fs::path root = project();
  testing_support::run_test_git(root, {"init", "-q"});
  testing_support::run_test_git(root, {"add", "-A"});
  testing_support::run_test_git(root, {"commit", "-qm", "one"});
  auto watch = start_watch("watch");
  auto server_env = env();
  server_env["CV_COMPRESS"] = "none";
  mcp_testing::McpChild server(root, server_env, {"--no-watch"}, {.stderr_path = dir_.path() / "server.err"});
  mcp_testing::open_session(server);
  int id = 10;
  const std::string all_files = R"({"query": "?[f] := *code_node{file_path: f}"})";
  // The files of the graph once the watcher has stored `marker`.
  auto files_once_stored = [&](const std::string& marker) {
    return mcp_testing::call_until_found(server, ++id, "code_query", all_files, "./" + marker, 60s);
  };
  ASSERT_NE(files_once_stored("a.py").find("./a.py"), std::string::npos) << watch->stderr_text();
  // The folder followed, and empty again.
  base::write_file_atomically(root / "wt" / "first.py", "def first():\n    return 3\n").value();
  ASSERT_NE(files_once_stored("wt/first.py").find("./wt/first.py"), std::string::npos) << watch->stderr_text();
  fs::remove(root / "wt" / "first.py");
  ASSERT_TRUE(eventually([&] {
    return mcp_testing::call_text(server, ++id, "code_query", all_files).find("./wt/") == std::string::npos;
  }, 60s)) << watch->stderr_text();

  testing_support::run_test_git(root, {"worktree", "add", "-q", "wt"});
  base::write_file_atomically(root / "wt" / "later.py", "def later():\n    return 4\n").value();
  base::write_file_atomically(root / "b.py", "def b():\n    return 5\n").value();
  std::string files = files_once_stored("b.py");
  EXPECT_NE(files.find("./b.py"), std::string::npos) << files << watch->stderr_text();
  EXPECT_EQ(files.find("./wt/"), std::string::npos) << files;

  testing_support::run_test_git(root, {"worktree", "remove", "--force", "wt"});
  base::write_file_atomically(root / "c.py", "def c():\n    return 6\n").value();
  files = files_once_stored("c.py");
  EXPECT_NE(files.find("./c.py"), std::string::npos) << files << watch->stderr_text();
  EXPECT_EQ(files.find("./wt/"), std::string::npos) << files;
  ::kill(watch->pid(), SIGTERM);
  EXPECT_EQ(watch->wait_exit(), 0) << watch->stderr_text();
}

// A hand-edited configuration of the wrong shape stops the watcher before
// it indexes anything, and its message says which file, which field and
// where: "reading the project configuration" alone leaves the user to guess.
TEST_F(WatchCommand, AConfigurationOfTheWrongTypesIsNamedWithItsFault) {
  const struct {
    std::string text;
    std::string fault;
  } cases[] = {
      {R"({"name":"p","exclude_paths":"vendor"})", "invalid type: string \"vendor\", expected a sequence"},
      {R"({"name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"name":"p","redis_port":"6381"})", "expected u16"},
      {R"({"name":"p",)", "line 1"},
  };
  for (const auto& c : cases) {
    base::write_file_atomically(project() / ".cvn.json", c.text).value();
    auto out = run({"watch", project().string()});
    EXPECT_EQ(out.exit_code, 1) << c.text;
    EXPECT_NE(out.stderr_text.find((project() / ".cvn.json").string()), std::string::npos) << out.stderr_text;
    EXPECT_NE(out.stderr_text.find(c.fault), std::string::npos) << c.text << "\n" << out.stderr_text;
    EXPECT_FALSE(fs::exists(pid_file())) << c.text;
    EXPECT_EQ(base::read_file(project() / ".cvn.json").value(), c.text) << "the user's file is left as it was";
  }
}

TEST_F(WatchCommand, StalePidFileIsReplaced) {
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  // A dead process, and a live one that is not a cvn watcher (a reused id).
  for (pid_t stale : {dead, ::getpid()}) {
    SCOPED_TRACE(stale);
    fs::create_directories(pid_file().parent_path());
    base::write_file_atomically(pid_file(), "+" + std::to_string(stale) + "\n").value();
    auto watch = start_watch("watch");
    ::kill(watch->pid(), SIGTERM);
    EXPECT_EQ(watch->wait_exit(), 0) << watch->stderr_text();
    EXPECT_EQ(watch->stderr_text().find("already running"), std::string::npos) << watch->stderr_text();
  }
}

TEST_F(WatchCommand, StepsAsideWhileTheProjectDaemonServes) {
  start_daemon();

  // Named by a relative path from inside the project: found through the
  // canonical form all the same.
  auto out = testing_support::run_cvn({.args = {"watch", "."}, .cwd = project(), .env = env()});
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_EQ(out.stderr_text,
            "cvn mcp is already running for this project and handles indexing automatically.\n"
            "No need to run cvn watch separately.\n");
  EXPECT_FALSE(fs::exists(pid_file()));
}

// An MCP server run without a daemon indexes and watches the project
// itself and answers on no socket: a watcher beside it would index the
// same graph, and each would undo links across files the other made. The
// watcher gives way to it, whether the server was there first or came
// after.
TEST_F(WatchCommand, StepsAsideForAnMcpServerRunWithoutADaemon) {
  const fs::path root = fs::canonical(project());
  auto env_without_daemon = env();
  env_without_daemon["CV_NO_DAEMON"] = "1";
  // The launcher runs the server as a child of its own, which records
  // itself in the pid file.
  auto serve = [&](const std::string& name) {
    auto server = std::make_unique<Background>(std::vector<std::string>{"mcp", root.string()}, env_without_daemon,
                                               dir_.path() / (name + ".err"), /*open_input=*/true);
    EXPECT_TRUE(eventually([&] { return workspace::read_live_pid(root).alive; }, 30s))
        << server->stderr_text();
    return server;
  };
  {
    auto server = serve("first-server");
    auto out = testing_support::run_cvn({.args = {"watch", root.string()}, .env = env_without_daemon});
    EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
    EXPECT_EQ(out.stderr_text,
              "cvn mcp is already running for this project and handles indexing automatically.\n"
              "No need to run cvn watch separately.\n");
    EXPECT_FALSE(fs::exists(pid_file()));
    ::kill(server->pid(), SIGTERM);
    EXPECT_TRUE(server->wait_exit(60s)) << server->stderr_text();
    EXPECT_TRUE(eventually([&] { return !workspace::read_live_pid(root).alive; }, 30s));
  }
  auto watch = start_watch("watch");
  auto server = serve("second-server");
  EXPECT_EQ(watch->wait_exit(30s), 0) << watch->stderr_text();
  EXPECT_NE(watch->stderr_text().find("cvn mcp started for this project \u2014 it handles indexing now. Stopping cvn "
                                      "watch.\n"),
            std::string::npos)
      << watch->stderr_text();
  ::kill(server->pid(), SIGTERM);
  EXPECT_TRUE(server->wait_exit(60s)) << server->stderr_text();
  EXPECT_TRUE(eventually([&] { return !workspace::read_live_pid(root).alive; }, 30s)) << "the server outlived the test";
}

// Each road that ends a watcher early, fifty times over, while its update
// check reads a registry stand-in's slow answer: status 0, never a signal.
TEST_F(WatchCommand, StoppedAtOnceOrSteppingAsideEndsWithStatusZeroEveryTime) {
  testing_support::FakeHttpServer registry;
  registry.on("GET", "/@corvane/cli/latest", testing_support::FakeReply{.body = R"({"version":"0.9.183"})",
                                                                        .trickle = 30ms});
  registry_ = registry.url();
  constexpr int kRuns = 50;
  for (int round = 0; round < kRuns; ++round) {
    SCOPED_TRACE("stopped at once, run " + std::to_string(round));
    Background watch({"watch", project().string()}, env(), dir_.path() / "at-once.err");
    // A condition, not a time: a loaded machine may take long to get there.
    ASSERT_TRUE(eventually([&] { return blocks_stop_signals(watch.pid(), pid_file()); }, 60s))
        << process_state(watch.pid()) << watch.stderr_text();
    ::kill(watch.pid(), SIGTERM);
    ASSERT_EQ(watch.wait_exit(), 0) << watch.stderr_text();
  }
  {
    auto first = start_watch("first");
    for (int round = 0; round < kRuns; ++round) {
      SCOPED_TRACE("second watcher, run " + std::to_string(round));
      auto out = run({"watch", project().string()});
      ASSERT_EQ(out.term_signal, 0) << out.stderr_text;
      expect_stepped_aside_for_watcher(out, first->pid());
    }
    ::kill(first->pid(), SIGTERM);
    EXPECT_EQ(first->wait_exit(), 0);
  }
  start_daemon();
  for (int round = 0; round < kRuns; ++round) {
    SCOPED_TRACE("while the daemon serves, run " + std::to_string(round));
    auto out = run({"watch", project().string()});
    ASSERT_EQ(out.term_signal, 0) << out.stderr_text;
    ASSERT_EQ(out.exit_code, 0) << out.stderr_text;
    ASSERT_NE(out.stderr_text.find("No need to run cvn watch separately."), std::string::npos) << out.stderr_text;
  }
}

TEST_F(WatchCommand, EndsWhenItsParentGoes) {
  // A go-between starts the watcher, waits until it runs and leaves, so
  // the watcher is handed to init.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t between = ::fork();
  if (between == 0) {
    Background watch({"watch", project().string()}, env(), dir_.path() / "orphan.err");
    eventually([&] { return workspace::read_pid_file(pid_file()) == watch.pid(); }, 20s);
    pid_t pid = watch.pid();
    (void)!::write(report[1], &pid, sizeof pid);
    watch.release();
    ::_exit(0);
  }
  ::close(report[1]);
  pid_t watcher = 0;
  ASSERT_EQ(::read(report[0], &watcher, sizeof watcher), static_cast<ssize_t>(sizeof watcher));
  ::close(report[0]);
  ::waitpid(between, nullptr, 0);
  auto status = base::read_file(fs::path("/proc") / std::to_string(watcher) / "status").value_or("");
  if (status.find("\nPPid:\t1\n") == std::string::npos) {
    ::kill(watcher, SIGKILL);
    GTEST_SKIP() << "orphans are not handed to init here";
  }
  bool ended = eventually([&] { return !workspace::process_exists(watcher); }, 10s);
  if (!ended) ::kill(watcher, SIGKILL);
  EXPECT_TRUE(ended);
  EXPECT_NE(base::read_file(dir_.path() / "orphan.err").value_or("").find(
                "Parent process exited — stopping cvn watch.\n"),
            std::string::npos);
}

}  // namespace
