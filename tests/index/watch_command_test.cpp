// `cvn watch` as a user runs it: the real binary on a fixture project, its
// graph read from the per-user location (a temporary HOME and cache root),
// stopped with SIGTERM and SIGINT.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "backend/embedded_graph_store.h"
#include "backend/graph_location.h"
#include "base/process.h"
#include "index/watch_fixture.h"
#include "store/datalog_store.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"
#include "support/test_git.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using watch_testing::eventually;
using watch_testing::graph_files;
using watch_testing::graph_names;

class WatchCommand : public ::testing::Test {
 protected:
  WatchCommand() : root(dir.path() / "project") {
    fs::create_directories(root);
    // The child and this process must agree on the graph's location.
    ::setenv("HOME", (dir.path() / "home").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir.path() / "xdg").c_str(), 1);
    ::setenv("CVN_CACHE_ROOT", (dir.path() / "cache").c_str(), 1);
  }
  ~WatchCommand() override {
    if (child > 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }

  void write(const std::string& relative, const std::string& text) { dir.write("project/" + relative, text); }

  void start_watch() {
    std::string binary = testing_support::cvn_binary();
    std::string root_text = root.string();
    std::vector<char*> argv{binary.data(), const_cast<char*>("watch"), root_text.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string log = (dir.path() / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&child, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // Opens the graph the child writes, once it exists.
  const backend::Backend& graph() {
    if (!backend) {
      fs::path db = backend::graph_db_path(root);
      EXPECT_TRUE(eventually([&] { return fs::exists(db); }));
      auto store = datalog_store::DatalogStore::open(db);
      EXPECT_TRUE(store.has_value());
      backend.emplace(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
    }
    return *backend;
  }

  int stop_watch(int signal) {
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string log_text() const {
    std::ifstream in(dir.path() / "stderr.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testing_support::TempDir dir;
  fs::path root;
  pid_t child = -1;
  std::optional<backend::Backend> backend;
};

TEST_F(WatchCommand, FollowsEditsAddsRenamesAndDeletesUntilStopped) {
  write("src/app.py", "def main():\n    return helper()\n\ndef helper():\n    return 1\n");
  write("build/out.py", "def generated():\n    pass\n");
  write("build/CMakeCache.txt", "");  // CMake's output, not source
  write(".gitignore", "tmp/\n");
  start_watch();
  ASSERT_TRUE(eventually([&] { return graph_files(graph()).contains("./src/app.py"); })) << log_text();
  EXPECT_TRUE(graph_names(graph(), "./src/app.py").contains("helper"));

  write("src/app.py", "def main():\n    return renamed()\n\ndef renamed():\n    return 1\n");
  ASSERT_TRUE(eventually([&] { return graph_names(graph(), "./src/app.py").contains("renamed"); })) << log_text();
  // The edit's new names commit first and the function it lost goes with
  // the rest of its write, a moment later under load: it must go.
  EXPECT_TRUE(eventually([&] { return !graph_names(graph(), "./src/app.py").contains("helper"); })) << log_text();

  write("src/extra.go", "package main\n\nfunc Extra() {}\n");
  write("tmp/scratch.py", "def scratch():\n    pass\n");
  ASSERT_TRUE(eventually([&] { return graph_files(graph()).contains("./src/extra.go"); })) << log_text();

  fs::rename(root / "src/extra.go", root / "src/more.go");
  ASSERT_TRUE(eventually([&] {
    auto files = graph_files(graph());
    return files.contains("./src/more.go") && !files.contains("./src/extra.go");
  })) << log_text();

  fs::remove(root / "src/app.py");
  ASSERT_TRUE(eventually([&] { return !graph_files(graph()).contains("./src/app.py"); })) << log_text();

  EXPECT_EQ(stop_watch(SIGTERM), 0) << log_text();
  EXPECT_EQ(graph_files(graph()), std::set<std::string>{"./src/more.go"});
  // The log names the file the graph is in, not the tree's .cvn folder.
  EXPECT_NE(log_text().find("Graph file: " + backend::graph_db_path(root).string() + "\n"), std::string::npos)
      << log_text();

  // The cache saved on the way out lists exactly the files on disk.
  std::ifstream saved(root / ".cvn/structure.json");
  auto document = nlohmann::json::parse(saved, nullptr, /*allow_exceptions=*/false);
  ASSERT_TRUE(document.is_object());
  std::set<std::string> cached;
  for (const auto& [key, meta] : document["files"].items()) cached.insert(key);
  EXPECT_EQ(cached, std::set<std::string>{"./src/more.go"});
}

// A script of no extension is indexed in the language its `#!` line names
// (through env, with a version, with options), at start and when it is
// written while watching; a file of no extension whose first line names
// no interpreter cvn reads (Perl, plain text, a shell's sourced helper with
// no such line) is left out, and so is an ignored or hidden script. A bare
// call of a function the sourced file defines reaches it; a script deleted
// while watching leaves the graph.
TEST_F(WatchCommand, ScriptsOfNoExtensionAreIndexedByTheirFirstLine) {
  write("bin/deploy", "#!/usr/bin/env bash\n. ./lib/common.sh\nmain() {\n  die oops\n}\nmain\n");
  write("lib/common.sh", "die() {\n  echo \"$1\"; exit 1\n}\n");
  write("bin/tool", "#!/usr/bin/env -S python3.11 -u\ndef hello():\n    pass\n");
  write("bin/report", "#!/usr/bin/perl\nsub hello { }\n");
  write("README", "hello() { :; }\n");
  write("tmp/skipped", "#!/bin/sh\nskipped() { :; }\n");
  write(".hooks/pre", "#!/bin/sh\nhidden() { :; }\n");
  write(".gitignore", "tmp/\n");
  start_watch();
  ASSERT_TRUE(eventually([&] { return graph_files(graph()).contains("./bin/tool"); })) << log_text();
  ASSERT_TRUE(eventually([&] { return graph_files(graph()).contains("./bin/deploy"); })) << log_text();
  EXPECT_TRUE(graph_names(graph(), "./bin/deploy").contains("main"));
  EXPECT_TRUE(graph_names(graph(), "./bin/tool").contains("hello"));
  auto calls = [&] {
    auto rows = graph().embedded_store()->run_script(
        "?[s, t] := *code_edge{source: a, target: b, relation: 'CALLS'}, *code_node{id: a, name: s}, "
        "*code_node{id: b, name: t, file_path: './lib/common.sh'}",
        datalog::Mode::ReadOnly);
    return rows && rows->rows.size() == 1 && rows->rows[0][0] == datalog::Value(std::string("main")) &&
           rows->rows[0][1] == datalog::Value(std::string("die"));
  };
  EXPECT_TRUE(eventually(calls)) << log_text();

  write("bin/later", "#!/bin/sh\nlater() { :; }\n");
  ASSERT_TRUE(eventually([&] { return graph_files(graph()).contains("./bin/later"); })) << log_text();
  EXPECT_TRUE(graph_names(graph(), "./bin/later").contains("later"));
  // Gone, it has no first line to tell: its removal reaches the graph all the same.
  fs::remove(root / "bin/tool");
  ASSERT_TRUE(eventually([&] { return !graph_files(graph()).contains("./bin/tool"); })) << log_text();
  EXPECT_EQ(stop_watch(SIGTERM), 0) << log_text();
  EXPECT_EQ(graph_files(graph()), (std::set<std::string>{"./bin/deploy", "./bin/later", "./lib/common.sh"}));
}

TEST_F(WatchCommand, ARestartAfterSigintIndexesNothingThatIsUpToDate) {
  write("src/a.py", "def a():\n    pass\n");
  start_watch();
  ASSERT_TRUE(eventually([&] { return graph_files(graph()).contains("./src/a.py"); })) << log_text();
  EXPECT_EQ(stop_watch(SIGINT), 0) << log_text();

  start_watch();
  ASSERT_TRUE(eventually([&] { return log_text().find("already indexed") != std::string::npos; })) << log_text();
  EXPECT_NE(log_text().find("All 1 files already indexed, watching for changes..."), std::string::npos);
  EXPECT_EQ(stop_watch(SIGTERM), 0);
}

// The idle run's line counts what was linked across files whoever linked
// it: on a first pass the file linker makes most links as each file is
// written, and a line that counted the idle run's own alone said "0 edges
// created" for a tree whose every call was linked. Its count is the links
// the graph holds; a second watch of the unchanged tree says no caller was
// due.
TEST_F(WatchCommand, TheResolutionLineCountsTheLinksTheGraphHolds) {
  write("pkg/__init__.py", "");
  write("pkg/a.py", "from pkg.b import helper, other\n\ndef main():\n    helper()\n    other()\n    helper()\n");
  write("pkg/b.py", "def helper():\n    return 1\n\ndef other():\n    return helper()\n");
  write("pkg/c.py", "from pkg.b import other\n\ndef run():\n    return other()\n");
  const std::string line = "Cross-file call resolution: ";
  auto resolution_line = [&]() -> std::string {
    const std::string text = log_text();
    const std::size_t at = text.find(line);
    if (at == std::string::npos || text.find('\n', at) == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
  };
  start_watch();
  ASSERT_TRUE(eventually([&] { return !resolution_line().empty(); }, std::chrono::seconds(120))) << log_text();
  const std::string first = resolution_line();
  ASSERT_EQ(stop_watch(SIGTERM), 0) << log_text();

  auto stored = graph().embedded_store()->run_script(
      "?[count(s)] := *code_edge{source: s, target: t, relation: 'CALLS'}, *code_node{id: s, file_path: a}, "
      "*code_node{id: t, file_path: b}, a != b",
      datalog::Mode::ReadOnly);
  ASSERT_TRUE(stored) << stored.error().message();
  ASSERT_EQ(stored->rows.size(), 1u);
  EXPECT_EQ(stored->rows[0][0], datalog::Value(std::int64_t{3})) << "main to helper and other, run to other";
  // (How many the file linker made hangs on the order the workers wrote
  // the files in: a caller written before its callee is linked by the idle
  // run.)
  EXPECT_TRUE(first.starts_with(line + "3 edges created")) << first;

  start_watch();
  ASSERT_TRUE(eventually([&] { return !resolution_line().empty(); }, std::chrono::seconds(120))) << log_text();
  EXPECT_EQ(resolution_line(), line + "0 edges created (no caller was due: their links were made before)");
  EXPECT_EQ(stop_watch(SIGTERM), 0);
}

// A checkout that shortens a function, taken in by a watcher started just
// before it: the new version stops constructing a class it still names as
// its return type. Its relinking writes that type use again, and the old
// version's call of the constructor must go with it, not stay at a line
// past the new body's end.
TEST_F(WatchCommand, ACheckoutThatDropsAConstructorCallDropsItsLink) {
  if (!base::program_on_path("git")) GTEST_SKIP() << "git is not installed";
  using testing_support::run_test_git;
  write("src/thing.ts", "export class Thing {\n  constructor(public n: number) {}\n}\n");
  write("src/other.ts",
        "import { Thing } from './thing';\n\nexport function seed(): number {\n  return 1;\n}\n\n"
        "export function fresh(): Thing {\n  return new Thing(2);\n}\n");
  const std::string head = "import { Thing } from './thing';\nimport { seed, fresh } from './other';\n\n";
  write("src/make.ts", head + "export function make(): Thing {\n  const n = seed();\n  const made = new Thing(n);\n"
                              "  return made;\n}\n");
  run_test_git(root, {"init", "-q", "-b", "main"});
  run_test_git(root, {"add", "-A"});
  run_test_git(root, {"commit", "-q", "-m", "long"});
  run_test_git(root, {"checkout", "-q", "-b", "short"});
  write("src/make.ts", head + "export function make(): Thing {\n  return fresh();\n}\n");
  run_test_git(root, {"commit", "-q", "-am", "short"});
  run_test_git(root, {"checkout", "-q", "main"});
  write(".git/info/exclude", ".cvn/\n");

  auto calls_from_make = [&]() {
    std::set<std::pair<std::string, std::int64_t>> calls;
    auto rows = graph().embedded_store()->run_script(
        "?[name, line] := *code_edge{source: s, target: t, relation: 'CALLS', call_line: line}, "
        "*code_node{id: s, name: 'make'}, *code_node{id: t, name}",
        datalog::Mode::ReadOnly);
    if (rows)
      for (const auto& row : rows->rows)
        if (row.size() == 2 && row[0].is_string() && row[1].is_int()) calls.emplace(row[0].as_string(), row[1].as_int());
    return calls;
  };
  const std::set<std::pair<std::string, std::int64_t>> long_calls{{"seed", 5}, {"Thing", 6}};
  start_watch();
  ASSERT_TRUE(eventually([&] { return calls_from_make() == long_calls; }, std::chrono::seconds(120))) << log_text();
  ASSERT_EQ(stop_watch(SIGINT), 0) << log_text();

  start_watch();
  run_test_git(root, {"checkout", "-q", "short"});
  const std::set<std::pair<std::string, std::int64_t>> short_calls{{"fresh", 5}};
  EXPECT_TRUE(eventually([&] { return calls_from_make().contains({"fresh", 5}); }, std::chrono::seconds(120)))
      << log_text();
  // The relinking that wrote the new call is the one that had to drop the
  // old ones; a later idle run would not look at them again.
  EXPECT_TRUE(eventually([&] { return calls_from_make() == short_calls; }, std::chrono::seconds(20))) << log_text();
  ASSERT_EQ(stop_watch(SIGTERM), 0) << log_text();
  EXPECT_EQ(calls_from_make(), short_calls);
}

TEST_F(WatchCommand, ARootThatIsNoFolderIsAClearError) {
  write("single.py", "x = 1\n");
  struct Case {
    fs::path root;
    const char* message;
  };
  for (const Case& c : {Case{root / "nowhere", "no such file or directory"}, Case{root / "single.py", "not a directory"}}) {
    auto run = testing_support::run_cvn(testing_support::CvnRun{
        .args = {"watch", c.root.string()},
        .env = {{"HOME", (dir.path() / "home").string()}, {"CVN_CACHE_ROOT", (dir.path() / "cache").string()}}});
    EXPECT_NE(run.exit_code, 0) << c.root;
    EXPECT_NE(run.stderr_text.find(c.message), std::string::npos) << run.stderr_text;
  }
}

}  // namespace
