// An index run killed part-way (SIGKILL, as when the machine or the user
// ends it) leaves a store that opens, keeps the previous index state, and
// the next run completes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "index/index_project_fixture.h"
#include "store/datalog_store.h"

namespace {

using testing_support::IndexProjectTest;

class InterruptedIndexTest : public IndexProjectTest {};

TEST_F(InterruptedIndexTest, KilledRunLeavesAStoreThatOpensAndANextRunCompletes) {
  constexpr int kFiles = 600;
  for (int i = 0; i < kFiles; ++i) {
    std::string n = std::to_string(i);
    write("m" + n + ".py", "def f" + n + "(a):\n    return g" + n + "(a)\n\n\ndef g" + n + "(a):\n    return a\n");
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto graph = backend::Backend::connect("datalog", root(), config());
    if (graph) (void)backend::auto_index(*graph, config());
    _exit(0);
  }
  // Kill once the run has begun writing (its structure cache is saved
  // before the first graph write), or after a second at the latest.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!std::filesystem::exists(root() / ".cvn" / "structure.json") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const bool state_before = std::filesystem::exists(state_file());
  RecordProperty("killed_mid_run", WIFSIGNALED(status) && !state_before ? "yes" : "no");

  auto graph = backend::Backend::connect("datalog", root(), config());
  ASSERT_TRUE(graph.has_value()) << graph.error().message();
  ASSERT_TRUE(graph->counts().has_value());

  auto run = index(*graph);
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  auto state = nlohmann::json::parse(base::read_file(state_file()).value_or("{}"));
  EXPECT_EQ(state["file_hashes"].size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(graph_files(*graph).size(), static_cast<std::size_t>(kFiles));
}

// A kill at any point of the first index leaves no edge whose source node
// is not stored: each file's nodes and edges land together, and no edge of
// a file starts at an id the file holds no node of. Files that define one
// class name twice (whose methods and bases belong to each definition) are
// the ones that once left such edges behind.
TEST_F(InterruptedIndexTest, AKillDuringTheFirstIndexLeavesNoEdgeWithoutItsNodes) {
  constexpr int kFiles = 400;
  for (int i = 0; i < kFiles; ++i) {
    std::string n = std::to_string(i);
    write("m" + n + ".py", "class Twice" + n + "(Base):\n    def run(self):\n        return f(1)\n\n\nclass Twice" +
                               n + "(Other):\n    def stop(self):\n        return g(2)\n\n\ndef f" + n +
                               "(a):\n    return a\n");
  }
  for (int delay_ms : {0, 20, 60, 150, 400}) {
    SCOPED_TRACE(delay_ms);
    testing_support::ScopedEnv cache("CVN_CACHE_ROOT", (temp_.path() / ("cache" + std::to_string(delay_ms))).string());
    std::filesystem::remove_all(root() / ".cvn");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto graph = backend::Backend::connect("datalog", root(), config());
      if (graph) (void)backend::auto_index(*graph, config());
      _exit(0);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!std::filesystem::exists(root() / ".cvn" / "structure.json") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    auto graph = backend::Backend::connect("datalog", root(), config());
    ASSERT_TRUE(graph.has_value()) << graph.error().message();
    auto* store = graph->embedded_store();
    ASSERT_NE(store, nullptr);
    auto orphans = store->run_script(
        "?[source, relation] := *code_edge{source, relation}, not *code_node{id: source}", datalog::Mode::ReadOnly);
    ASSERT_TRUE(orphans) << orphans.error().message();
    EXPECT_TRUE(orphans->rows.empty()) << orphans->rows.size() << " edges without their source node, the first from "
                                       << orphans->rows.front()[0].to_text();
  }
}

}  // namespace
