// A small project in several languages, indexed for real into a graph in a
// temporary per-user cache, for the index run's tests. The cache root, HOME
// and XDG_CACHE_HOME point into the test's own folder for its whole life,
// so no test touches the real per-user graph location.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend.h"
#include "backend/graph_location.h"
#include "index/auto_index.h"
#include "index/index_pool.h"
#include "support/temp_dir.h"

namespace testing_support {

// Not named ScopedEnv: support/scoped_env.h has one in this namespace, and
// two classes of one name in one test program run each other's code.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value)
      setenv(name_.c_str(), value->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ~ScopedVariable() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

struct IndexRun {
  base::Result<std::uint64_t> written;
  std::string err;
};

class IndexProjectTest : public ::testing::Test {
 protected:
  IndexProjectTest()
      : cache_root_("CVN_CACHE_ROOT", (temp_.path() / "cache").string()),
        home_("HOME", (temp_.path() / "home").string()),
        xdg_("XDG_CACHE_HOME", (temp_.path() / "xdg").string()),
        threshold_("CVN_PROPAGATE_ALERT_THRESHOLD", std::nullopt) {}

  // The project sits below a folder named "build" on purpose: only
  // components below the root may decide what is skipped.
  std::filesystem::path root() const { return temp_.path() / "build" / "proj"; }

  void write(const std::string& relative, const std::string& content) const {
    temp_.write("build/proj/" + relative, content);
  }
  void remove(const std::string& relative) const { std::filesystem::remove(root() / relative); }

  backend::WatchConfig config() const { return backend::WatchConfig{.root = root()}; }

  backend::Backend open() const {
    auto opened = backend::Backend::connect("datalog", root(), config());
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
    return std::move(*opened);
  }

  IndexRun index(const backend::Backend& graph) const {
    ::testing::internal::CaptureStderr();
    auto written = backend::auto_index(graph, config());
    return IndexRun{std::move(written), ::testing::internal::GetCapturedStderr()};
  }

  // One run as a separate process would make it: its own handle.
  IndexRun index() const { return index(open()); }

  // An index run in a child process of its own, as `cvn` would make it.
  // `stalled`: the key of a file whose parse never ends, so that the run
  // cannot finish; the run's state is then saved after every batch.
  pid_t start_index_run(std::string stalled = {}) const {
    pid_t child = fork();
    if (child == 0) {
      if (!stalled.empty()) {
        indexing::set_checkpoint_interval_for_testing(std::chrono::milliseconds(0));
        indexing::set_worker_fault_for_testing([stalled](const indexing::PoolFile& file) {
          while (file.key == stalled) pause();
        });
      }
      auto graph = backend::Backend::connect("datalog", root(), config());
      if (graph) (void)backend::auto_index(*graph, config());
      _exit(0);
    }
    return child;
  }

  static std::set<std::string> graph_files(const backend::Backend& graph) {
    std::set<std::string> files;
    if (auto nodes = graph.all_nodes())
      for (const auto& node : *nodes)
        if (node.node_type == "FILE") files.insert(node.file_path);
    return files;
  }

  static bool has_edge(const backend::Backend& graph, const std::string& source, const std::string& target,
                       const std::string& relation) {
    auto edges = graph.all_edges();
    if (!edges) return false;
    for (const auto& edge : *edges)
      if (edge.source == source && edge.target == target && edge.relation == relation) return true;
    return false;
  }

  std::filesystem::path state_file() const {
    return backend::graph_db_path(root()).parent_path() / "index_state.json";
  }

  // Five source files in four languages, and files the run must leave out:
  // a dependency folder, a build folder, a hidden folder, a folder named in
  // .cvnignore, one named in .gitignore, and a file of no known language.
  void write_fixture() const {
    write("src/util.py", "def helper(x):\n    return x + 1\n");
    write("src/main.py", "from util import helper\n\n\ndef run():\n    return helper(2)\n");
    write("web/app.js",
          "function greet(name) {\n  return 'hi ' + name;\n}\n\nfunction main() {\n  return greet('a');\n}\n");
    write("cmd/tool.go", "package main\n\nfunc Area() int {\n\treturn 1\n}\n");
    write("distance.py", "def far():\n    return 1\n");
    write("dist/bundle.py", "def packed():\n    return 0\n");
    write("node_modules/pkg/index.js", "function dep() {}\n");
    write(".hidden/secret.py", "def hidden():\n    return 0\n");
    write("generated/gen.py", "def gen():\n    return 0\n");
    write(".cvnignore", "# generated code\ngenerated\n");
    write("out/o.py", "def out():\n    return 0\n");
    write(".gitignore", "out/\n");
    write("README.md", "# proj\n");
  }

  TempDir temp_;

 private:
  ScopedVariable cache_root_;
  ScopedVariable home_;
  ScopedVariable xdg_;
  ScopedVariable threshold_;
};

}  // namespace testing_support
