// `cvn mcp` restarted on a git repository whose files changed while no
// server ran (here a branch switch: a file edited, one deleted, one added,
// a caller moved from one function to another). The first answers are of
// the files on disk, or say which of the files they show are still being
// re-indexed, never the old graph as if current; once the watcher has
// linked them the graph is the one a clean index of the branch gives.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <functional>
#include <thread>

#include "base/atomic_file.h"
#include "base/process.h"
#include "index/graph_rows.h"
#include "index/index_state.h"
#include "index/index_project_fixture.h"
#include "support/eventually.h"
#include "support/pipe_peer.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"
#include "support/test_git.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

class StartupChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!base::program_on_path("git")) GTEST_SKIP() << "git is not installed";
    fs::create_directories(root());
    git({"init", "-q", "-b", "main"});
    put("a.py", "def old_helper(x):\n    return x + 1\n");
    put("b.py", "from a import old_helper\n\n\ndef user():\n    return old_helper(1)\n");
    put("c.py", "def gone():\n    return 0\n");
    // Unchanged by the switch: its call is linked once the name it calls
    // is defined. The others keep the change below a quarter of the files,
    // which a server indexes whole instead.
    put("e.py", "from a import fresh_helper\n\n\ndef later():\n    return fresh_helper(3)\n");
    for (int i = 0; i < 20; ++i) put(fmt::format("pkg/m{}.py", i), fmt::format("def filler_{0}():\n    return {0}\n", i));
    git({"add", "-A"});
    git({"commit", "-q", "-m", "main"});
    git({"checkout", "-q", "-b", "topic"});
    put("a.py", "def old_helper(x):\n    return x + 1\n\n\ndef fresh_helper(y):\n    return y * 3\n");
    put("b.py", "from a import fresh_helper\n\n\ndef user():\n    return fresh_helper(1)\n");
    put("d.py", "from a import fresh_helper\n\n\ndef other():\n    return fresh_helper(2)\n");
    fs::remove(root() / "c.py");
    git({"add", "-A"});
    git({"commit", "-q", "-m", "topic"});
    git({"checkout", "-q", "main"});
  }

  fs::path root() const { return dir.path() / "project"; }
  // The state the servers and watches of the test record (one project
  // under its cache root); empty before the first record.
  fs::path state_file() const {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(cache_root, ignored))
      if (entry.path().filename() == "index_state.json") return entry.path();
    return {};
  }
  // Whether the state's marks hold a write of `key` that ended whole.
  bool marked_written_whole(const std::string& key) const {
    const auto marks = indexing::read_written_marks(state_file()).marked;
    const auto written = marks.find(key);
    return written != marks.end() && written->second.has_value();
  }
  std::map<std::string, std::string> env() const {
    return {{"HOME", (dir.path() / "home").string()}, {"CVN_CACHE_ROOT", cache_root.string()}};
  }
  void put(const std::string& path, const std::string& text) const {
    ASSERT_TRUE(base::write_file_atomically(root() / path, text));
  }
  void git(std::vector<std::string> args) const { testing_support::run_test_git(root(), std::move(args)); }

  // Where each of the two places of status lines ended at some moment. One
  // length over both would not do: the server's standard error grows in
  // front of the log, so an offset into the two joined moves back over the
  // log's earlier runs, and their lines ("Index state snapshot" of the
  // server that indexed main) would read as this server's.
  struct Since {
    std::size_t stderr_at = 0;
    std::size_t log_at = 0;
  };
  std::string log_text() const { return base::read_file(root() / ".cvn" / "mcp.log").value_or(""); }
  Since mark(const mcp_testing::McpChild& server) const { return {server.stderr_text().size(), log_text().size()}; }

  // The lines the server wrote since `from`.
  std::string lines_since(const mcp_testing::McpChild& server, Since from) const {
    const std::string stderr_lines = server.stderr_text();
    const std::string log_lines = log_text();
    return (from.stderr_at < stderr_lines.size() ? stderr_lines.substr(from.stderr_at) : std::string()) +
           (from.log_at < log_lines.size() ? log_lines.substr(from.log_at) : std::string());
  }
  // Both places the server's status lines go; the log holds every run's.
  std::string status_lines(const mcp_testing::McpChild& server) const {
    return server.stderr_text() + log_text();
  }
  std::size_t snapshots(const mcp_testing::McpChild& server) const {
    const std::string lines = status_lines(server);
    std::size_t count = 0;
    for (auto at = lines.find("Index state snapshot"); at != std::string::npos;
         at = lines.find("Index state snapshot", at + 1))
      ++count;
    return count;
  }

  static json call(mcp_testing::McpChild& server, int id, const std::string& tool, const std::string& name) {
    server.send(json{{"jsonrpc", "2.0"},
                     {"id", id},
                     {"method", "tools/call"},
                     {"params", {{"name", tool}, {"arguments", {{"name", name}}}}}}
                    .dump());
    auto line = server.receive(60s);
    EXPECT_TRUE(line.has_value()) << server.stderr_text();
    return line ? json::parse(*line) : json();
  }
  // The answer's text, or its error's message.
  static std::string said(const json& answer) {
    if (answer.contains("error")) return answer.value("/error/message"_json_pointer, "");
    std::string text;
    for (const auto& part : answer.value("/result/content"_json_pointer, json::array()))
      text += part.value("text", "") + "\n";
    return text;
  }

  // Sends the session's initialize and whether the server answered it.
  static bool initialized(mcp_testing::McpChild& server) {
    server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    return server.receive(30s).has_value();
  }

  // Indexes the main branch with a server of its own, to the end of its
  // linking, and stops it.
  void index_main() {
    mcp_testing::McpChild first(root(), env());
    ASSERT_TRUE(initialized(first));
    ASSERT_TRUE(testing_support::eventually([&] { return snapshots(first) > 0; }, 60s)) << status_lines(first);
    EXPECT_NE(said(call(first, 2, "code_callers", "old_helper")).find("user"), std::string::npos);
    first.close_stdin();
    ASSERT_EQ(first.wait_exit(), 0);
  }

  // Indexes main, checks out topic and serves it with one server, its
  // environment added to by `slowed` (the test knobs that stand for a large
  // tree's take-in or resolution). `during` gets the server and
  // where its status lines began; the server is stopped after it, and
  // `lines_to_exit` (when given) gets what it wrote from start to exit.
  void serve_topic(const std::map<std::string, std::string>& slowed,
                   const std::function<void(mcp_testing::McpChild&, Since from)>& during,
                   std::string* lines_to_exit = nullptr) {
    ASSERT_NO_FATAL_FAILURE(index_main());
    git({"checkout", "-q", "topic"});
    auto server_env = env();
    for (const auto& [name, value] : slowed) server_env[name] = value;
    mcp_testing::McpChild server(root(), server_env);
    const Since from = mark(server);
    ASSERT_TRUE(initialized(server));
    during(server, from);
    server.close_stdin();
    ASSERT_EQ(server.wait_exit(), 0);
    if (lines_to_exit != nullptr) *lines_to_exit = lines_since(server, from);
  }

  // Starts a server, waits for its start-up's verdict on the tree (no
  // change, or changes handed to the watcher), and stops it.
  std::string next_start_verdict() {
    mcp_testing::McpChild server(root(), env());
    const Since from = mark(server);
    EXPECT_TRUE(initialized(server));
    std::string verdict;
    EXPECT_TRUE(testing_support::eventually(
        [&] {
          const std::string lines = lines_since(server, from);
          if (lines.find("No changes detected") != std::string::npos) verdict = "no changes";
          if (lines.find("Handing ") != std::string::npos) verdict = "handed over";
          return !verdict.empty();
        },
        60s))
        << status_lines(server);
    server.close_stdin();
    EXPECT_EQ(server.wait_exit(), 0);
    return verdict;
  }

  // `cvn watch` on the project with the server's own HOME and cache root
  // (so that both read one graph), and `extra` settings; its standard
  // error goes to a file. Killed when the value goes.
  struct WatchProcess {
    WatchProcess(const StartupChanges& test, const std::map<std::string, std::string>& extra = {})
        : log_file(test.dir.path() / "watch.txt") {
      std::vector<std::string> words{testing_support::cvn_binary(), "watch", test.root().string()};
      auto overrides = test.env();
      overrides["CV_NO_DAEMON"] = "1";
      for (const auto& [name, value] : extra) overrides[name] = value;
      std::vector<std::string> settings;
      for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view setting(*entry);
        if (!overrides.contains(std::string(setting.substr(0, setting.find('='))))) settings.emplace_back(setting);
      }
      for (const auto& [name, value] : overrides) settings.push_back(name + "=" + value);
      auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> all;
        for (auto& text : texts) all.push_back(text.data());
        all.push_back(nullptr);
        return all;
      };
      std::vector<char*> argv = pointers(words);
      std::vector<char*> envp = pointers(settings);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
      posix_spawn_file_actions_destroy(&actions);
    }
    ~WatchProcess() {
      if (pid > 0) (void)end(SIGKILL);
    }
    WatchProcess(const WatchProcess&) = delete;
    WatchProcess& operator=(const WatchProcess&) = delete;
    std::string log() const { return base::read_file(log_file).value_or(""); }
    // Sends `signal` and returns the wait status.
    int end(int signal) {
      ::kill(pid, signal);
      int status = 0;
      ::waitpid(pid, &status, 0);
      pid = -1;
      return status;
    }
    fs::path log_file;
    pid_t pid = -1;
  };

  static constexpr std::string_view kChecking = "[The graph is being checked against the tree";
  // Whether an answer says it may not show the tree as it is.
  static bool warns(const std::string& text) {
    return text.find(kChecking) != std::string::npos || text.find("re-indexed") != std::string::npos ||
           text.find("still being linked") != std::string::npos;
  }

  testing_support::TempDir dir;
  fs::path cache_root = dir.path() / "cache";
};

// The change detection made slow here stands for a large tree's: calls
// answered meanwhile say the graph is being checked; then, while the
// watcher takes the changed files in and links their calls, every answer
// that does not yet show the branch says so; once it does, none does.
TEST_F(StartupChanges, EveryAnswerThatDoesNotShowTheSwitchedBranchYetSaysSo) {
  ASSERT_NO_FATAL_FAILURE(index_main());
  git({"checkout", "-q", "topic"});
  auto slow = env();
  slow["CVN_SLOW_CHANGE_CHECK_MS"] = "4000";
  mcp_testing::McpChild server(root(), slow);
  ASSERT_TRUE(initialized(server));

  const std::string first = said(call(server, 2, "code_callers", "old_helper"));
  EXPECT_NE(first.find(kChecking), std::string::npos) << first;
  EXPECT_NE(first.find("files looked at)"), std::string::npos) << first;
  // A name the branch adds is not found yet: the failure says why it may be.
  const std::string missing = said(call(server, 3, "code_get", "fresh_helper"));
  if (missing.find("return y * 3") == std::string::npos) {
    EXPECT_TRUE(warns(missing)) << missing;
  }

  int id = 10;
  bool right = false;
  std::vector<std::string> silent;
  const auto until = std::chrono::steady_clock::now() + 90s;
  while (!right && std::chrono::steady_clock::now() < until) {
    const std::string callers = said(call(server, ++id, "code_callers", "fresh_helper"));
    const std::string moved = said(call(server, ++id, "code_callers", "old_helper"));
    const bool shows_branch = callers.find("user") != std::string::npos &&
                              callers.find("other") != std::string::npos &&
                              callers.find("later") != std::string::npos && moved.find("user") == std::string::npos;
    if (!shows_branch) {
      if (!warns(callers) && !warns(moved)) silent.push_back(callers + "\n--\n" + moved);
    } else {
      right = !warns(callers) && !warns(moved);
    }
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(right) << status_lines(server);
  EXPECT_EQ(silent, std::vector<std::string>{}) << status_lines(server);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

TEST_F(StartupChanges, AnUnchangedTreeIsAnsweredWithANoticeOnlyWhileItIsChecked) {
  ASSERT_NO_FATAL_FAILURE(index_main());
  auto slow = env();
  slow["CVN_SLOW_CHANGE_CHECK_MS"] = "3000";
  mcp_testing::McpChild server(root(), slow);
  ASSERT_TRUE(initialized(server));
  const std::string during = said(call(server, 2, "code_get", "old_helper"));
  EXPECT_NE(during.find("return x + 1"), std::string::npos) << during;
  EXPECT_NE(during.find(kChecking), std::string::npos) << during;

  int id = 10;
  std::string after;
  ASSERT_TRUE(testing_support::eventually(
      [&] {
        after = said(call(server, ++id, "code_get", "old_helper"));
        return after.find(kChecking) == std::string::npos;
      },
      60s, 100ms))
      << after << status_lines(server);
  EXPECT_NE(after.find("return x + 1"), std::string::npos) << after;
  EXPECT_FALSE(warns(after)) << after;
  EXPECT_FALSE(warns(said(call(server, ++id, "code_callers", "old_helper"))));
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

TEST_F(StartupChanges, ARestartAfterABranchSwitchAnswersTheFilesOnDiskAndEndsWithTheGraphOfACleanIndex) {
  ASSERT_NO_FATAL_FAILURE(index_main());
  git({"checkout", "-q", "topic"});

  mcp_testing::McpChild server(root(), env());
  const std::size_t snapshots_before = snapshots(server);
  ASSERT_TRUE(initialized(server));

  // Asked at once: the new function as the disk has it, or, on a machine
  // too slow to take the file in within the start's second, an answer that
  // says files are still being re-indexed (or the graph still checked).
  const std::string fresh = said(call(server, 2, "code_get", "fresh_helper"));
  if (fresh.find("return y * 3") == std::string::npos) {
    EXPECT_TRUE(fresh.find("files that changed while no server ran are still being re-indexed") != std::string::npos ||
                fresh.find(kChecking) != std::string::npos)
        << fresh;
  } else {
    EXPECT_NE(fresh.find("./a.py"), std::string::npos) << fresh;
  }
  // The caller the branch moved away is listed only with the notice that
  // its file is not taken in yet.
  const std::string moved = said(call(server, 3, "code_callers", "old_helper"));
  if (moved.find("user") != std::string::npos) {
    EXPECT_NE(moved.find("[Being re-indexed: ./b.py"), std::string::npos) << moved;
  }

  // The files' calls into one another are linked a moment later.
  int id = 10;
  std::string callers;
  ASSERT_TRUE(testing_support::eventually(
      [&] {
        callers = said(call(server, ++id, "code_callers", "fresh_helper"));
        return callers.find("user") != std::string::npos && callers.find("other") != std::string::npos &&
               callers.find("later") != std::string::npos;
      },
      60s, 200ms))
      << callers << status_lines(server);
  EXPECT_EQ(callers.find("Being re-indexed"), std::string::npos) << callers;
  const std::string after = said(call(server, ++id, "code_callers", "old_helper"));
  EXPECT_EQ(after.find("user"), std::string::npos) << after;
  EXPECT_NE(said(call(server, ++id, "code_get", "fresh_helper")).find("return y * 3"), std::string::npos);
  const std::string missing = said(call(server, ++id, "code_get", "gone"));
  EXPECT_NE(missing.find("'gone' not found"), std::string::npos) << missing;
  EXPECT_EQ(missing.find("re-indexed"), std::string::npos) << missing;

  // Once the watcher has linked across files and recorded the state.
  ASSERT_TRUE(testing_support::eventually([&] { return snapshots(server) > snapshots_before; }, 60s))
      << status_lines(server);
  server.close_stdin();
  ASSERT_EQ(server.wait_exit(), 0);

  const testing_support::ScopedVariable cache("CVN_CACHE_ROOT", cache_root.string());
  const backend::WatchConfig config{.root = root()};
  auto graph = backend::Backend::connect("datalog", root(), config);
  ASSERT_TRUE(graph.has_value()) << graph.error().message();
  const testing_support::GraphRows got = testing_support::rows_of(*graph);
  const testing_support::GraphRows want = testing_support::clean_index_of(root(), dir.path() / "clean");
  EXPECT_EQ(testing_support::differences(got, want), "");
  EXPECT_EQ(testing_support::dangling_edges(got), "");

  // The next start finds nothing left to do.
  mcp_testing::McpChild again(root(), env());
  ASSERT_TRUE(initialized(again));
  EXPECT_TRUE(testing_support::eventually(
      [&] { return status_lines(again).find("No changes detected") != std::string::npos; }, 60s))
      << status_lines(again);
  again.close_stdin();
  EXPECT_EQ(again.wait_exit(), 0);
}

// A server stopped while it still writes the files the switch changed
// (slow here, as hundreds of them on a large tree are): the watcher waits
// for the files in its workers before it records the index state (were it
// recorded sooner, the files not yet written keep their earlier record),
// so the next start finds them changed again rather than "No changes"
// over the old branch's graph.
TEST_F(StartupChanges, AServerStoppedBeforeItWroteTheSwitchedFilesLeavesThemToTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(serve_topic({{"CVN_SLOW_TAKE_IN_MS", "20000"}}, [&](mcp_testing::McpChild& server, Since from) {
    ASSERT_TRUE(testing_support::eventually(
        [&] { return lines_since(server, from).find("while nothing watched") != std::string::npos; }, 60s))
        << status_lines(server);
    // Past the watcher's idle wait: a state recorded now would be early.
    std::this_thread::sleep_for(6s);
    const std::string so_far = lines_since(server, from);
    EXPECT_TRUE(so_far.find("Index state") == std::string::npos ||
                so_far.find("not written yet and keep their earlier record") != std::string::npos)
        << status_lines(server);
  }));
  EXPECT_EQ(next_start_verdict(), "handed over");
}

// Once the files are written and linked, the state is recorded again with
// them, and the next start has nothing left to do.
TEST_F(StartupChanges, TheStateIsRecordedAgainOnceTheSwitchedFilesAreWritten) {
  ASSERT_NO_FATAL_FAILURE(serve_topic({{"CVN_SLOW_TAKE_IN_MS", "7000"}}, [&](mcp_testing::McpChild& server, Since from) {
    ASSERT_TRUE(testing_support::eventually(
        [&] { return lines_since(server, from).find("Index state snapshot") != std::string::npos; }, 90s))
        << status_lines(server);
    EXPECT_NE(said(call(server, 2, "code_get", "fresh_helper")).find("return y * 3"), std::string::npos);
  }));
  EXPECT_EQ(next_start_verdict(), "no changes");
}

// `cvn watch` run after a server recorded the state: the files it writes
// once its own first snapshot is taken are recorded as it links them, so
// the next server has nothing to index again and answers with them.
TEST_F(StartupChanges, FilesAWatchWroteAfterItsSnapshotAreCurrentForTheNextServer) {
  ASSERT_NO_FATAL_FAILURE(index_main());
  WatchProcess watch(*this);
  ASSERT_GT(watch.pid, 0);
  auto watch_log = [&] { return watch.log(); };

  ASSERT_TRUE(testing_support::eventually([&] { return watch_log().find("Index state snapshot") != std::string::npos; }, 60s))
      << watch_log();
  put("a.py", "def old_helper(x):\n    return x + 1\n\n\ndef fresh_helper(y):\n    return y * 3\n");
  put("b.py", "from a import fresh_helper\n\n\ndef user():\n    return fresh_helper(1)\n");
  ASSERT_TRUE(testing_support::eventually(
      [&] { return watch_log().find("Index state records 2 files written since") != std::string::npos; }, 60s))
      << watch_log();
  const int status = watch.end(SIGINT);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << watch_log();

  EXPECT_EQ(next_start_verdict(), "no changes") << watch_log();
  mcp_testing::McpChild server(root(), env());
  ASSERT_TRUE(initialized(server));
  const std::string callers = said(call(server, 2, "code_callers", "fresh_helper"));
  EXPECT_NE(callers.find("user"), std::string::npos) << callers;
  EXPECT_NE(callers.find("later"), std::string::npos) << callers;
  EXPECT_EQ(said(call(server, 3, "code_callers", "old_helper")).find("user"), std::string::npos);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// A watch killed after writing an edit whose linking it still held back
// (as a session ended right after an edit burst leaves it): the unchanged
// e.py's call of the function the edit adds is due. The restart finds the
// tree as the graph has it and links nothing itself: the watcher starts
// at once and makes the due link in its first pass, beside the calls (on
// the Linux tree the start's own linking of a dozen bursts' callers held
// the watcher and the read of the graph's copies for 23 s). Once that
// pass has recorded the state, the next start has nothing left at all.
TEST_F(StartupChanges, LinksAKilledWatchLeftDueAreMadeByTheRestartedServersWatcher) {
  ASSERT_NO_FATAL_FAILURE(index_main());
  {
    WatchProcess watch(*this, {{"CVN_SLOW_RELINKING_MS", "600000"}});
    ASSERT_GT(watch.pid, 0);
    ASSERT_TRUE(testing_support::eventually(
        [&] { return watch.log().find("Index state snapshot") != std::string::npos; }, 60s))
        << watch.log();
    put("a.py", "def old_helper(x):\n    return x + 1\n\n\ndef fresh_helper(y):\n    return y * 3\n");
    ASSERT_TRUE(testing_support::eventually([&] { return marked_written_whole("./a.py"); }, 60s)) << watch.log();
    (void)watch.end(SIGKILL);
  }

  mcp_testing::McpChild server(root(), env());
  const std::size_t log_at = log_text().size();
  ASSERT_TRUE(initialized(server));
  // Until then an answer without the caller says why.
  std::string callers;
  std::vector<std::string> silent;
  int id = 1;
  ASSERT_TRUE(testing_support::eventually(
      [&] {
        callers = said(call(server, ++id, "code_callers", "fresh_helper"));
        if (callers.find("later") != std::string::npos) return true;
        if (!warns(callers)) silent.push_back(callers);
        return false;
      },
      60s, 100ms))
      << callers << status_lines(server);
  EXPECT_EQ(silent, std::vector<std::string>{}) << status_lines(server);
  const std::string lines = log_text().substr(log_at);
  const std::size_t checked = lines.find("No changes detected");
  const std::size_t watching = lines.find("Watching ");
  ASSERT_NE(checked, std::string::npos) << lines;
  ASSERT_NE(watching, std::string::npos) << lines;
  EXPECT_NE(lines.find("their callers are linked by the watcher"), std::string::npos) << lines;
  // Nothing linked between the check and the watcher's start.
  const std::string start_up = lines.substr(checked, watching - checked);
  EXPECT_EQ(start_up.find("Cross-file call resolution"), std::string::npos) << lines;
  EXPECT_EQ(start_up.find("relinking"), std::string::npos) << lines;
  ASSERT_TRUE(testing_support::eventually([&] { return log_text().substr(log_at).find("Index state snapshot") !=
                                                       std::string::npos; },
                                          60s))
      << status_lines(server);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);

  mcp_testing::McpChild next(root(), env());
  const std::size_t next_at = log_text().size();
  ASSERT_TRUE(initialized(next));
  ASSERT_TRUE(testing_support::eventually(
      [&] { return log_text().substr(next_at).find("Watching ") != std::string::npos; }, 60s))
      << status_lines(next);
  const std::string next_lines = log_text().substr(next_at);
  EXPECT_NE(next_lines.find("No changes detected"), std::string::npos) << next_lines;
  EXPECT_EQ(next_lines.find("linked by the watcher"), std::string::npos) << next_lines;
  EXPECT_NE(said(call(next, 2, "code_callers", "fresh_helper")).find("later"), std::string::npos);
  next.close_stdin();
  EXPECT_EQ(next.wait_exit(), 0);
}

// An edit put back while the watcher takes in the files written since its
// snapshot (held here between its reading of the marks and its reading of
// the counts, where on the Linux tree a write landed): the watcher is
// killed once it has recorded them. The next start finds the tree as
// recorded and must not take the put-back's write for lost links: it
// relinked every call across files (4.5 minutes on the Linux tree).
TEST_F(StartupChanges, AnEditPutBackWhileAWatchTakesItsWritesInCostsNoRelinkingAfterAKill) {
  ASSERT_NO_FATAL_FAILURE(index_main());
  const std::string b_on_main = "from a import old_helper\n\n\ndef user():\n    return old_helper(1)\n";
  WatchProcess watch(*this, {{"CVN_SLOW_WRITTEN_TAKE_IN_MS", "600000"}});
  ASSERT_GT(watch.pid, 0);
  ASSERT_TRUE(testing_support::eventually([&] { return watch.log().find("Index state snapshot") != std::string::npos; }, 60s))
      << watch.log();
  // More calls than the branch's: its edges go once it is put back.
  put("b.py", b_on_main + "\n\ndef more():\n    return old_helper(2) + old_helper(3) + old_helper(4)\n");
  ASSERT_TRUE(testing_support::eventually(
      [&] { return watch.log().find("take-in held after its reading of the marks") != std::string::npos; }, 60s))
      << watch.log();
  put("b.py", b_on_main);
  ASSERT_TRUE(testing_support::eventually(
      [&] { return watch.log().find("Index state records 1 files written since") != std::string::npos; }, 60s))
      << watch.log();
  // The hold let go at the put-back's first mark, before its rows: killed
  // in the middle of them (a slow write on a loaded machine), the next
  // start handed the file over and was asked before it had it again. Its
  // write whole first (the next take-in is held, so the state stays short
  // of it).
  ASSERT_TRUE(testing_support::eventually([&] { return marked_written_whole("./b.py"); }, 60s)) << watch.log();
  (void)watch.end(SIGKILL);

  mcp_testing::McpChild server(root(), env());
  const Since from = mark(server);
  ASSERT_TRUE(initialized(server));
  ASSERT_TRUE(testing_support::eventually(
      [&] {
        const std::string lines = lines_since(server, from);
        return lines.find("No changes detected") != std::string::npos || lines.find("Handing ") != std::string::npos;
      },
      60s))
      << status_lines(server);
  const std::string callers = said(call(server, 2, "code_callers", "old_helper"));
  EXPECT_NE(callers.find("user"), std::string::npos) << callers;
  EXPECT_EQ(callers.find("more"), std::string::npos) << callers;
  const std::string lines = lines_since(server, from);
  EXPECT_EQ(lines.find("linking every call and base across files again"), std::string::npos) << lines << watch.log();
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  EXPECT_EQ(next_start_verdict(), "no changes");
}

// An edit whose job the watcher has taken but not written when it takes
// its snapshot (held here; on a large tree a long parse or a queue of
// other files), and the watcher killed then. The snapshot recorded the
// disk's digest of the file, so the next start found nothing changed and
// the graph kept the file's old contents until it changed again.
TEST_F(StartupChanges, AnEditNotYetWrittenWhenAWatchTakesItsSnapshotIsTakenInAfterAKill) {
  ASSERT_NO_FATAL_FAILURE(index_main());
  const fs::path gate = dir.path() / "snapshot-gate";
  WatchProcess watch(*this, {{"CVN_SNAPSHOT_GATE", gate.string()}, {"CVN_HOLD_JOBS_OF", "./b.py"}});
  ASSERT_GT(watch.pid, 0);
  ASSERT_TRUE(testing_support::eventually([&] { return watch.log().find("snapshot held until") != std::string::npos; }, 60s))
      << watch.log();
  put("b.py", "from a import old_helper\n\n\ndef user():\n    return old_helper(1)\n\n\ndef more():\n    return old_helper(2)\n");
  ASSERT_TRUE(testing_support::eventually([&] { return watch.log().find("Job of ./b.py held") != std::string::npos; }, 60s))
      << watch.log();
  ASSERT_TRUE(base::write_file_atomically(gate, ""));
  ASSERT_TRUE(testing_support::eventually([&] { return watch.log().find("Index state snapshot:") != std::string::npos; }, 60s))
      << watch.log();
  (void)watch.end(SIGKILL);

  mcp_testing::McpChild server(root(), env());
  const Since from = mark(server);
  ASSERT_TRUE(initialized(server));
  int id = 1;
  EXPECT_TRUE(testing_support::eventually(
      [&] { return said(call(server, ++id, "code_callers", "old_helper")).find("more") != std::string::npos; }, 60s,
      200ms))
      << status_lines(server) << watch.log();
  EXPECT_NE(lines_since(server, from).find("Handing 1 changed files"), std::string::npos) << status_lines(server);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// A server that wrote the switched files and was stopped before it
// recorded the state, then the first branch checked out again: the tree is
// as the state last recorded it, but the graph holds the other branch's
// files, and the next start takes them for changed.
TEST_F(StartupChanges, FilesWrittenButNotRecordedAreFoundAgainWhenTheTreeGoesBackToTheRecordedBranch) {
  std::string lines;
  // The state is held back past the test (a large tree's resolution holds
  // it for minutes): the server is stopped before it records it.
  ASSERT_NO_FATAL_FAILURE(serve_topic({{"CVN_SLOW_INDEX_STATE_MS", "600000"}}, [&](mcp_testing::McpChild& server, Since) {
    int id = 1;
    ASSERT_TRUE(testing_support::eventually(
        [&] { return said(call(server, ++id, "code_get", "fresh_helper")).find("return y * 3") != std::string::npos; },
        60s, 50ms))
        << status_lines(server);
  }, &lines));
  EXPECT_EQ(lines.find("Index state"), std::string::npos) << lines;
  git({"checkout", "-q", "main"});
  EXPECT_EQ(next_start_verdict(), "handed over");
}

// The structure cache is saved now and then, the index state as each file
// is written: a server stopped right behind its writes (a refactoring
// tool's, then the session's end) leaves a cache that still names the
// text before them. With that text put back while no server ran, the
// next start finds the files changed against the graph; the cache's older
// digest must not pass them for unchanged, or the graph kept the other
// text for good and every start found them changed again.
TEST_F(StartupChanges, FilesPutBackToTheTextAnOlderStructureCacheNamesAreTakenIn) {
  ASSERT_NO_FATAL_FAILURE(index_main());
  const fs::path cache_file = root() / ".cvn" / "structure.json";
  const std::optional<std::string> saved_on_main = base::read_file(cache_file).value_or("");
  ASSERT_FALSE(saved_on_main->empty());
  // The put-back files keep the times the cache saw (a checkout within the
  // same second, a tool that restores times).
  std::map<std::string, fs::file_time_type> times;
  for (const char* file : {"a.py", "b.py"}) times[file] = fs::last_write_time(root() / file);
  git({"checkout", "-q", "topic"});
  {
    mcp_testing::McpChild server(root(), env());
    ASSERT_TRUE(initialized(server));
    int id = 1;
    ASSERT_TRUE(testing_support::eventually(
        [&] { return said(call(server, ++id, "code_get", "fresh_helper")).find("return y * 3") != std::string::npos; },
        60s, 50ms))
        << status_lines(server);
    ASSERT_TRUE(testing_support::eventually([&] { return snapshots(server) > 1; }, 60s)) << status_lines(server);
    server.close_stdin();
    ASSERT_EQ(server.wait_exit(), 0);
  }
  ASSERT_TRUE(base::write_file_atomically(cache_file, *saved_on_main));
  git({"checkout", "-q", "main"});
  for (const auto& [file, time] : times) fs::last_write_time(root() / file, time);

  mcp_testing::McpChild server(root(), env());
  ASSERT_TRUE(initialized(server));
  int id = 1;
  EXPECT_TRUE(testing_support::eventually(
      [&] { return said(call(server, ++id, "code_callers", "old_helper")).find("user") != std::string::npos; }, 30s,
      200ms))
      << said(call(server, ++id, "code_callers", "old_helper")) << status_lines(server);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  EXPECT_EQ(next_start_verdict(), "no changes");
}

// A file written right after a restart, while the tree is still checked
// against the last index (made slow here, as a large tree's is): the check
// has walked past it, and the watcher's first pass (made slow too, as the
// Linux sources' is) would find it only after seconds more. What the
// server's watch saw since the start is taken in as soon as the watcher
// is up, so the new function shows while that pass has not even begun.
TEST_F(StartupChanges, AFileWrittenWhileTheTreeIsCheckedShowsBeforeTheWatchersFirstPass) {
  ASSERT_NO_FATAL_FAILURE(index_main());
  put("a.py", "def old_helper(x):\n    return x + 2\n");
  auto slow = env();
  slow["CVN_SLOW_CHANGE_CHECK_MS"] = "5000";
  slow["CVN_SLOW_FIRST_PASS_MS"] = "600000";
  mcp_testing::McpChild server(root(), slow);
  const Since from = mark(server);
  ASSERT_TRUE(initialized(server));
  const std::string checking = said(call(server, 2, "code_get", "old_helper"));
  ASSERT_NE(checking.find(kChecking), std::string::npos) << checking;
  put("fresh.py", "def fresh_edit(y):\n    return y * 7\n");

  int id = 10;
  std::string fresh;
  EXPECT_TRUE(testing_support::eventually(
      [&] {
        fresh = said(call(server, ++id, "code_get", "fresh_edit"));
        return fresh.find("return y * 7") != std::string::npos;
      },
      60s, 100ms))
      << fresh << status_lines(server);
  // What the early watch saw goes to the loop as well, which finds it
  // taken in already when the check's own take-in had it.
  EXPECT_TRUE(testing_support::eventually(
      [&] { return lines_since(server, from).find("files written since the start-up began") != std::string::npos; },
      60s))
      << status_lines(server);
  const std::string lines = lines_since(server, from);
  EXPECT_EQ(lines.find("already indexed, watching for changes"), std::string::npos) << lines;
  // The file changed while no server ran is taken in too.
  EXPECT_NE(said(call(server, ++id, "code_get", "old_helper")).find("return x + 2"), std::string::npos);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// A file written while the change check still reads the tree (made to
// last here, as half a minute on a large tree's cold page cache) is in the
// graph before the check ends, its own calls linked. A server killed then,
// mid-check, leaves it for the next start to take in again: that start
// ends with the graph of a clean index, and the one after it finds
// nothing to do and no links to make again.
TEST_F(StartupChanges, AFileWrittenWhileTheTreeIsCheckedIsTakenInBeforeTheCheckEnds) {
  ASSERT_NO_FATAL_FAILURE(index_main());
  put("a.py", "def old_helper(x):\n    return x + 2\n");
  auto slow = env();
  slow["CVN_SLOW_CHANGE_CHECK_MS"] = "600000";
  {
    mcp_testing::McpChild server(root(), slow);
    const Since from = mark(server);
    ASSERT_TRUE(initialized(server));
    ASSERT_NE(said(call(server, 2, "code_get", "old_helper")).find(kChecking), std::string::npos);
    put("fresh.py", "from pkg.m3 import filler_3\n\n\ndef fresh_edit(y):\n    return filler_3() * y\n");

    int id = 10;
    std::string fresh;
    std::string callers;
    EXPECT_TRUE(testing_support::eventually(
        [&] {
          fresh = said(call(server, ++id, "code_get", "fresh_edit"));
          callers = said(call(server, ++id, "code_callers", "filler_3"));
          return fresh.find("return filler_3() * y") != std::string::npos &&
                 callers.find("fresh_edit") != std::string::npos;
        },
        60s, 100ms))
        << fresh << callers << status_lines(server);
    // Still checking: nothing but the take-in beside the check wrote it.
    EXPECT_NE(fresh.find(kChecking), std::string::npos) << fresh;
    EXPECT_NE(lines_since(server, from).find("Taking in ./fresh.py, written during the change check"),
              std::string::npos)
        << status_lines(server);
    ::kill(server.pid(), SIGKILL);
    ASSERT_TRUE(server.wait_exit().has_value());
  }

  mcp_testing::McpChild server(root(), env());
  const Since restarted = mark(server);
  ASSERT_TRUE(initialized(server));
  ASSERT_TRUE(testing_support::eventually(
      [&] { return lines_since(server, restarted).find("Index state snapshot") != std::string::npos; }, 60s))
      << status_lines(server);
  EXPECT_NE(said(call(server, 2, "code_get", "old_helper")).find("return x + 2"), std::string::npos);
  EXPECT_NE(said(call(server, 3, "code_callers", "filler_3")).find("fresh_edit"), std::string::npos);
  server.close_stdin();
  ASSERT_EQ(server.wait_exit(), 0);
  {
    const testing_support::ScopedVariable cache("CVN_CACHE_ROOT", cache_root.string());
    const backend::WatchConfig config{.root = root()};
    auto graph = backend::Backend::connect("datalog", root(), config);
    ASSERT_TRUE(graph.has_value()) << graph.error().message();
    const testing_support::GraphRows got = testing_support::rows_of(*graph);
    const testing_support::GraphRows want = testing_support::clean_index_of(root(), dir.path() / "clean");
    EXPECT_EQ(testing_support::differences(got, want), "");
    EXPECT_EQ(testing_support::dangling_edges(got), "");
  }
  mcp_testing::McpChild again(root(), env());
  const Since from = mark(again);
  ASSERT_TRUE(initialized(again));
  EXPECT_TRUE(testing_support::eventually(
      [&] { return lines_since(again, from).find("Structure cache ready") != std::string::npos; }, 60s))
      << status_lines(again);
  const std::string lines = lines_since(again, from);
  EXPECT_NE(lines.find("No changes detected"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("linking every call"), std::string::npos) << lines;
  again.close_stdin();
  EXPECT_EQ(again.wait_exit(), 0);
}

// A file removed while the check reads a tree that had not changed: the
// check, which read the file list before, counts it as changed rather than
// finding nothing changed and then the graph smaller than the state
// records (the take-in removed the file's nodes), which it took for lost
// links and relinked every call across files for.
TEST_F(StartupChanges, AFileRemovedWhileAnUnchangedTreeIsCheckedIsNoLossOfLinks) {
  ASSERT_NO_FATAL_FAILURE(index_main());
  auto slow = env();
  slow["CVN_SLOW_CHANGE_CHECK_MS"] = "8000";
  mcp_testing::McpChild server(root(), slow);
  const Since from = mark(server);
  ASSERT_TRUE(initialized(server));
  ASSERT_NE(said(call(server, 2, "code_get", "gone")).find(kChecking), std::string::npos);
  fs::remove(root() / "c.py");
  ASSERT_TRUE(testing_support::eventually(
      [&] { return lines_since(server, from).find("Index state snapshot") != std::string::npos; }, 90s))
      << status_lines(server);
  const std::string lines = lines_since(server, from);
  EXPECT_NE(lines.find("taken in before its end"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("No changes detected"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("linking every call"), std::string::npos) << lines;
  const std::string missing = said(call(server, 3, "code_get", "gone"));
  EXPECT_NE(missing.find("'gone' not found"), std::string::npos) << missing;
  server.close_stdin();
  ASSERT_EQ(server.wait_exit(), 0);

  const testing_support::ScopedVariable cache("CVN_CACHE_ROOT", cache_root.string());
  const backend::WatchConfig config{.root = root()};
  auto graph = backend::Backend::connect("datalog", root(), config);
  ASSERT_TRUE(graph.has_value()) << graph.error().message();
  const testing_support::GraphRows got = testing_support::rows_of(*graph);
  const testing_support::GraphRows want = testing_support::clean_index_of(root(), dir.path() / "clean");
  EXPECT_EQ(testing_support::differences(got, want), "");
}

// After a switch with no kept copy file for the store as it is, the
// server reads its node list whole from the store (made slow here, as a
// large tree's takes tens of seconds). A name the switch adds and the store
// does not hold yet is answered at once, saying why, rather than after
// that read.
TEST_F(StartupChanges, ANameTheStoreLacksIsAnsweredAtOnceWhileTheNodeListIsStillRead) {
  ASSERT_NO_FATAL_FAILURE(index_main());
  git({"checkout", "-q", "topic"});
  for (const auto& entry : fs::recursive_directory_iterator(cache_root))
    if (entry.path().filename() == "navigation.copy") fs::remove(entry.path());
  auto slow = env();
  slow["CVN_SLOW_NODE_LIST_MS"] = "30000";
  slow["CVN_SLOW_TAKE_IN_MS"] = "30000";
  mcp_testing::McpChild server(root(), slow);
  ASSERT_TRUE(initialized(server));
  const std::string missing = said(call(server, 2, "code_get", "fresh_helper"));
  EXPECT_NE(missing.find("No symbol is named 'fresh_helper' in the stored graph"), std::string::npos) << missing;
  EXPECT_TRUE(warns(missing)) << missing;
  // A name the store holds is answered from it meanwhile.
  const std::string held = said(call(server, 3, "code_get", "old_helper"));
  EXPECT_NE(held.find("return x + 1"), std::string::npos) << held;
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// A server whose kept copy file was written before the store last changed
// (an earlier server took a switch in, and was stopped before it wrote the
// file again) builds its copies from the store. After a switch back, it
// reads them once the switched files are taken in (made slow here, as a
// large switch's take-in is) and linked: read beside the take-in, the node
// list was read, patched as files came in and read again with the call
// graph, two whole lists at once on top of the take-in. Calls answer from
// the store meanwhile, and from the copies, right, once they are in.
TEST_F(StartupChanges, CopiesFromTheStoreAreReadOnceTheSwitchedFilesAreTakenInAndLinked) {
  auto kept_copy = [&] {
    for (const auto& entry : fs::recursive_directory_iterator(cache_root))
      if (entry.path().filename() == "navigation.copy") return entry.path();
    return fs::path();
  };
  // A server run until its state is recorded (and, when asked, its copies
  // written for the store as it then is).
  auto serve_until_recorded = [&](bool copies_written) {
    mcp_testing::McpChild server(root(), env());
    const Since from = mark(server);
    ASSERT_TRUE(initialized(server));
    ASSERT_TRUE(testing_support::eventually(
        [&] {
          const std::string lines = lines_since(server, from);
          return lines.find("Index state snapshot") != std::string::npos &&
                 (!copies_written || lines.find("kept copies of the graph written") != std::string::npos);
        },
        60s))
        << status_lines(server);
    server.close_stdin();
    ASSERT_EQ(server.wait_exit(), 0);
  };
  ASSERT_NO_FATAL_FAILURE(serve_until_recorded(true));
  const fs::path file = kept_copy();
  ASSERT_FALSE(file.empty());
  const fs::path written_for_main = file.string() + ".main";
  fs::copy_file(file, written_for_main);
  git({"checkout", "-q", "topic"});
  ASSERT_NO_FATAL_FAILURE(serve_until_recorded(false));
  git({"checkout", "-q", "main"});
  fs::rename(written_for_main, file);

  auto slow = env();
  slow["CVN_SLOW_TAKE_IN_MS"] = "1500";
  mcp_testing::McpChild server(root(), slow);
  const Since from = mark(server);
  ASSERT_TRUE(initialized(server));
  // A name the store holds is answered from it while the files come in.
  const std::string held = said(call(server, 2, "code_get", "old_helper"));
  EXPECT_NE(held.find("return x + 1"), std::string::npos) << held;

  ASSERT_TRUE(testing_support::eventually(
      [&] { return lines_since(server, from).find("call graph built whole") != std::string::npos; }, 60s))
      << status_lines(server);
  const std::string lines = lines_since(server, from);
  const std::size_t built = lines.find("call graph built whole");
  for (const std::string_view taken_in : {"Indexed a.py", "Indexed b.py", "Indexed c.py", "Removed d.py"}) {
    const std::size_t at = lines.find(taken_in);
    EXPECT_TRUE(at != std::string::npos && at < built) << taken_in << "\n" << lines;
  }
  EXPECT_EQ(lines.substr(0, built).find("node list patched"), std::string::npos) << lines;
  EXPECT_NE(lines.find("copies of the graph wait for the 4 files changed while no server ran"), std::string::npos)
      << lines;

  int id = 10;
  std::string callers;
  EXPECT_TRUE(testing_support::eventually(
      [&] {
        callers = said(call(server, ++id, "code_callers", "old_helper"));
        return callers.find("user") != std::string::npos && !warns(callers);
      },
      30s))
      << callers;
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
